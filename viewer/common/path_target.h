// Where an output name leads: the file that a render replaces, or the
// device, FIFO or descriptor that it writes into.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kxv::viewer {

enum class PathKind {
  kAbsent,       // nothing there yet: a new regular file
  kRegular,      // a regular file, replaced as a whole
  kWrittenInto,  // a device, FIFO, socket or a file of /proc: opened and written
  kDescriptor,   // one of this process's descriptors (/dev/stdout, /dev/fd/N)
};

struct PathTarget {
  PathKind kind = PathKind::kAbsent;
  // The name with every symbolic link followed, in a folder with no
  // symbolic link in its path; for kDescriptor, the name as given.
  std::string path;
  struct stat st {};    // kRegular and kWrittenInto
  int descriptor = -1;  // kDescriptor
};

// Follows `name` through its symbolic links. Throws Error for a folder
// that is missing or not a folder, a directory, a loop of links, and a
// new name in a folder of the system that takes no files.
PathTarget ResolvePathTarget(const std::string& name);

// Throws Error, "'x' is read-only; remove it or choose another name", when
// the regular file `target` (named `name` by the user) has no write
// permission for anyone, or none for this user.
void ThrowIfReadOnly(const std::string& name, const PathTarget& target);

// What kind of thing a mode stands for: "a directory", "a FIFO", ...
const char* KindOfFile(mode_t mode);

}  // namespace kxv::viewer

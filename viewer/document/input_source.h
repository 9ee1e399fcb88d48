// An input as the user named it, made into a file the filter can read:
// a regular file stays where it is; standard input ("-"), and a regular
// file whose size the system does not report (those under /proc and /sys
// say 0 or one page), are first copied to a private temporary file. The
// copy is unlinked at once and reached through its descriptor, so that
// nothing of it is left even when kxview is killed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxv::viewer {

// The name kxview shows for standard input.
inline constexpr const char* kStandardInputName = "(standard input)";

class InputSource {
 public:
  // `name` is a path, or "-" for standard input, which is copied once and
  // shared by every source of that name. Throws Error when standard input
  // or the file cannot be copied, or holds 4 GiB or more (the filter
  // counts byte positions in 32 bits). A file that cannot be opened is
  // left to the reader's own checks and messages.
  explicit InputSource(const std::string& name);
  ~InputSource();
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  // The name as given ("-" for standard input).
  const std::string& name() const { return name_; }
  // The name to show: the path, or kStandardInputName.
  std::string shown() const;
  // The path to open; the temporary copy's while there is one.
  const std::string& path() const { return path_; }
  bool is_standard_input() const { return name_ == "-"; }

 private:
  std::string name_;
  std::string path_;
  int fd_ = -1;  // the copy of a file, owned
};

// Whether an open regular file's reported size cannot be trusted: it is
// on a file system whose files are made as they are read.
bool SizeUnreported(int fd);

// The bytes standard input held; copies it first if no source has yet.
// Throws Error as InputSource does.
uint64_t StandardInputSize();

}  // namespace kxv::viewer

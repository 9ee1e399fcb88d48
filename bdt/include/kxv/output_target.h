// Where the bytes of an output go: a file by name, created or truncated;
// a descriptor the caller opened, written from where it stands and left
// open; or a string in memory, which the output replaces. Every sink
// writes its bytes through OutputFile (bdt/output/output_file.h), whatever
// the target is.
#pragma once

#include <string>

namespace kxv::bdt {

class OutputTarget {
 public:
  enum class Kind { kNone, kFile, kDescriptor, kMemory };

  // No target: an output given none has nowhere to go.
  OutputTarget() = default;
  static OutputTarget File(std::string path);
  // `name` stands for the descriptor in messages ("/dev/stdout").
  static OutputTarget Descriptor(int fd, std::string name);
  // `bytes` must outlive every output written to it; each output that
  // opens the target empties it first.
  static OutputTarget Memory(std::string* bytes);

  Kind kind() const { return kind_; }
  bool empty() const { return kind_ == Kind::kNone; }
  // The path of a file, the given name of a descriptor, "memory".
  const std::string& name() const { return name_; }
  int descriptor() const { return fd_; }
  std::string* bytes() const { return bytes_; }

  // Takes back an output that came to nothing: a file is removed, memory
  // emptied; a descriptor cannot take back what it was given.
  void Discard() const;

 private:
  Kind kind_ = Kind::kNone;
  std::string name_;
  int fd_ = -1;
  std::string* bytes_ = nullptr;
};

}  // namespace kxv::bdt

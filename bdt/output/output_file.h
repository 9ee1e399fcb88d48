// The one way the bytes of an output leave a sink: written to its target
// (bdt/include/kxv/output_target.h), a file or a descriptor through a large
// buffer, memory as they come. Every failure becomes a message for the
// user that names the target, says what went wrong and what to do; the
// first one is kept.
#pragma once

#include <cstddef>
#include <string>

#include "bdt/include/kxv/output_target.h"

namespace kxv::bdt {

class OutputFile {
 public:
  OutputFile() = default;
  // Writes out what is buffered, as Close does, but keeps no message.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or truncates a file, takes a descriptor as it stands, or
  // empties memory. False, with a message, when the file cannot be made or
  // the target is none.
  bool Open(const OutputTarget& target);
  bool Open(const std::string& path) { return Open(OutputTarget::File(path)); }
  // False once any write has failed; later writes are dropped.
  bool Write(const void* data, std::size_t size);
  // Writes out what is buffered and closes a file (a descriptor stays
  // open). False, with a message, when anything written since Open did
  // not reach the target.
  bool Close();

  bool is_open() const { return open_; }
  // The target's name, for messages.
  const std::string& path() const { return target_.name(); }
  // The first failure, empty while there was none.
  const std::string& error() const { return error_; }

 private:
  // Hands bytes to the target: the one write of every sink.
  bool Deliver(const char* data, std::size_t size);
  bool Flush();
  void FailWrite(int err);

  OutputTarget target_;
  bool open_ = false;
  int fd_ = -1;  // of a file or a descriptor
  bool own_fd_ = false;
  std::string buffer_;  // of a file or a descriptor
  std::string error_;
};

// The message for a file that cannot be created.
std::string CannotCreateMessage(const std::string& path, int err);
// The message for a file that could not be written completely.
std::string CannotWriteMessage(const std::string& path, int err);

}  // namespace kxv::bdt

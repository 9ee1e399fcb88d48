// One output file written through a large buffer. Every failure becomes a
// message for the user that names the file, says what went wrong and what
// to do; the first one is kept.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace kxv::bdt {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or truncates `path`. False, with a message, when it cannot be.
  bool Open(const std::string& path);
  // False once any write has failed; later writes are dropped.
  bool Write(const void* data, std::size_t size);
  // Writes out what is buffered and closes the file. False, with a
  // message, when anything written since Open did not reach the file.
  bool Close();

  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  // The first failure, empty while there was none.
  const std::string& error() const { return error_; }

 private:
  void FailWrite(int err);

  std::FILE* file_ = nullptr;
  std::string path_;
  std::string error_;
};

// The message for a file that cannot be created.
std::string CannotCreateMessage(const std::string& path, int err);
// The message for a file that could not be written completely.
std::string CannotWriteMessage(const std::string& path, int err);

}  // namespace kxv::bdt

#include "bdt/output/output_file.h"

#include <cerrno>
#include <cstring>

namespace kxv::bdt {

namespace {

constexpr std::size_t kBufferBytes = 1 << 20;

std::string Advice(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "Check that the folder exists.";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Choose a folder you may write to.";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Free some space or choose another place for the output.";
    case EISDIR:
      return "Give the name of a file, not of a folder.";
    default:
      return "Check the folder and the disk, then try again.";
  }
}

}  // namespace

std::string CannotCreateMessage(const std::string& path, int err) {
  return "cannot create '" + path + "': " + std::strerror(err) + ". " +
         Advice(err);
}

std::string CannotWriteMessage(const std::string& path, int err) {
  return "could not write '" + path + "' completely: " + std::strerror(err) +
         ". " + Advice(err);
}

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool OutputFile::Open(const std::string& path) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    error_ = CannotCreateMessage(path, errno);
    return false;
  }
  std::setvbuf(file_, nullptr, _IOFBF, kBufferBytes);
  return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (file_ == nullptr || !error_.empty()) return false;
  if (size == 0) return true;
  if (std::fwrite(data, 1, size, file_) != size) {
    FailWrite(errno);
    return false;
  }
  return true;
}

bool OutputFile::Close() {
  if (file_ == nullptr) return error_.empty();
  if (std::fflush(file_) != 0 && error_.empty()) FailWrite(errno);
  if (std::fclose(file_) != 0 && error_.empty()) FailWrite(errno);
  file_ = nullptr;
  return error_.empty();
}

void OutputFile::FailWrite(int err) {
  if (error_.empty()) error_ = CannotWriteMessage(path_, err != 0 ? err : EIO);
}

}  // namespace kxv::bdt

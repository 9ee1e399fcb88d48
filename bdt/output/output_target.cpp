/*
 * Builds the kinds of target that output can go to, and discards what was written where that can
 * be undone.
 */
#include "bdt/include/kxv/output_target.h"

#include <cstdio>
#include <utility>

namespace kxv::bdt {

OutputTarget OutputTarget::File(std::string path) {
  OutputTarget t;
  t.kind_ = Kind::kFile;
  t.name_ = std::move(path);
  return t;
}

OutputTarget OutputTarget::Descriptor(int fd, std::string name) {
  OutputTarget t;
  t.kind_ = Kind::kDescriptor;
  t.fd_ = fd;
  t.name_ = std::move(name);
  return t;
}

// The string is borrowed, so it must outlive the target and its copies.
OutputTarget OutputTarget::Memory(std::string* bytes) {
  OutputTarget t;
  t.kind_ = Kind::kMemory;
  t.bytes_ = bytes;
  t.name_ = "memory";
  return t;
}

void OutputTarget::Discard() const {
  switch (kind_) {
    case Kind::kFile:
      std::remove(name_.c_str());
      break;
    case Kind::kMemory:
      bytes_->clear();
      break;
    // Bytes sent to a descriptor cannot be taken back.
    case Kind::kNone:
    case Kind::kDescriptor:
      break;
  }
}

}  // namespace kxv::bdt

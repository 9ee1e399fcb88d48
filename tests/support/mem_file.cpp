/*
 * Puts a table of plain function pointers in front of objects in memory. The constructor enters
 * each object in one static map under its number, and the static Read and Seek find it again by
 * that number, since no object pointer reaches them. The destructor takes the entry out, after
 * which calls on the number answer as for an unknown file.
 */
#include "tests/support/mem_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace kxv::test {
namespace {

std::map<uint16_t, MemFile*>& Registry() {
  static std::map<uint16_t, MemFile*> files;
  return files;
}

uint16_t NextNumber() {
  static uint16_t next = 1;
  // Keeps away from 0, which means "no file" to the filter.
  if (next == 0) next = 1;
  return next++;
}

}  // namespace

MemFile::MemFile(std::string bytes) : number_(NextNumber()), bytes_(std::move(bytes)) {
  io_.Read = &MemFile::Read;
  io_.Seek = &MemFile::Seek;
  Registry()[number_] = this;
}

MemFile::~MemFile() { Registry().erase(number_); }

uint32_t MemFile::Read(uint16_t file, uint32_t count, void* buffer) {
  auto it = Registry().find(file);
  if (it == Registry().end()) return 0;
  MemFile& f = *it->second;
  uint32_t size = static_cast<uint32_t>(f.bytes_.size());
  uint32_t honest = f.pos_ >= size ? 0 : std::min(count, size - f.pos_);
  uint32_t answer = honest;
  if (f.override_) {
    answer = f.override_(f.pos_, count, honest);
    // With 10 bytes left, 4 asked and an override answering 9, only 4 are copied and the position
    // moves by 4, while 9 is reported.
    honest = std::min(std::min(answer, honest), count);
  }
  if (honest) std::memcpy(buffer, f.bytes_.data() + f.pos_, honest);
  f.calls_.push_back({'R', file, count, answer});
  f.pos_ += honest;
  return answer;
}

int32_t MemFile::Seek(uint16_t file, uint32_t position, int32_t) {
  auto it = Registry().find(file);
  if (it == Registry().end()) return -1;
  it->second->pos_ = position;
  it->second->calls_.push_back({'S', file, position, 0});
  return 0;
}

}  // namespace kxv::test

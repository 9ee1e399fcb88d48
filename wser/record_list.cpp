// Lists of fixed-size records: one contiguous block of records, indexed
// directly, and one presence bit per index, so that an index never written
// answers null even below the highest one written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "host/kxvwser.h"
#include "wser/wser_host.h"

struct WserList {
  explicit WserList(uint32_t size) : record_size(size) {}

  uint32_t record_size;
  std::size_t count = 0;  // indexes covered: one past the highest written
  std::vector<unsigned char> records;
  std::vector<uint64_t> present;
};

namespace {

constexpr std::size_t kWordBits = 64;

// Grows `v` to at least `size` elements, at least doubling its capacity
// when it must move, so that writing index after index costs amortised
// constant time and at most twice the space it needs.
template <typename T>
void GrowTo(std::vector<T>& v, std::size_t size) {
  if (size <= v.size()) return;
  if (size > v.capacity()) v.reserve(std::max(size, 2 * v.capacity()));
  v.resize(size);
}

bool IsPresent(const WserList& list, std::size_t index) {
  return index < list.count &&
         ((list.present[index / kWordBits] >> (index % kWordBits)) & 1u) != 0;
}

}  // namespace

namespace kxv::wser {

std::size_t ListStorageBytes(HList list) {
  if (list == nullptr) return 0;
  return list->records.capacity() + list->present.capacity() * sizeof(uint64_t);
}

}  // namespace kxv::wser

extern "C" {

HList GetSList(uint32_t record_size, HSess /*session*/) {
  if (record_size == 0) return nullptr;
  return new (std::nothrow) WserList(record_size);
}

void LISTClear(HList list) {
  if (list == nullptr) return;
  list->count = 0;
  std::vector<unsigned char>().swap(list->records);
  std::vector<uint64_t>().swap(list->present);
}

int32_t LISTUpdateEntry(HList list, uint32_t index, const char* /*name*/,
                        const void* record, uint32_t size) {
  if (list == nullptr || (record == nullptr && size != 0)) return 0;
  const std::size_t rsize = list->record_size;
  const std::size_t needed = static_cast<std::size_t>(index) + 1;
  if (needed > std::numeric_limits<std::size_t>::max() / rsize) return 0;
  try {
    if (needed > list->count) {
      // The records first: when they cannot be had, no marks are grown for
      // nothing.
      GrowTo(list->records, needed * rsize);
      GrowTo(list->present, (needed + kWordBits - 1) / kWordBits);
      list->count = needed;
    }
  } catch (const std::exception&) {
    // bad_alloc or length_error: the list stays as it was.
    return 0;
  }
  unsigned char* slot = list->records.data() + index * rsize;
  const std::size_t copied = std::min<std::size_t>(size, rsize);
  if (copied != 0) std::memcpy(slot, record, copied);
  std::memset(slot + copied, 0, rsize - copied);
  list->present[index / kWordBits] |= uint64_t{1} << (index % kWordBits);
  return 1;
}

void* LISTGet(HList list, uint32_t index) {
  if (list == nullptr || !IsPresent(*list, index)) return nullptr;
  return list->records.data() + static_cast<std::size_t>(index) * list->record_size;
}

void DeleteSList(HList list) { delete list; }

}  // extern "C"

// Lists of fixed-size records: one contiguous block of records, indexed
// directly, and one presence bit per index, so that an index never written
// answers null even below the highest one written.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "host/kxvwser.h"
#include "wser/session_lists.h"
#include "wser/wser_host.h"

namespace {

constexpr std::size_t kWordBits = 64;

// A block that grows by realloc, which leaves the old block intact when it
// fails: memory failure must come back as an answer, not as an exception,
// and not as the abort some allocators give a throwing new.
struct Block {
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { std::free(data); }

  // At least `bytes` of capacity, at least doubling when it must move, so
  // that writing index after index costs amortised constant time and at
  // most twice the space it needs. Bytes past the old capacity are
  // undefined. False, with the block unchanged, when memory is short.
  // Never more than `most` bytes: false when `bytes` is more.
  bool Reserve(std::size_t bytes, std::size_t most) {
    if (bytes <= capacity) return true;
    if (bytes > most) return false;
    const std::size_t grown = std::min(
        most, capacity > std::numeric_limits<std::size_t>::max() / 2 ? bytes
                                                                      : std::max(bytes, 2 * capacity));
    void* moved = std::realloc(data, grown);
    if (moved == nullptr) return false;
    data = static_cast<unsigned char*>(moved);
    capacity = grown;
    return true;
  }

  void Release() {
    std::free(data);
    data = nullptr;
    capacity = 0;
  }

  unsigned char* data = nullptr;
  std::size_t capacity = 0;
};

}  // namespace

struct WserList {
  explicit WserList(uint32_t size) : record_size(size) {}

  uint32_t record_size;
  std::size_t count = 0;  // indexes covered: one past the highest written
  // Only records marked present are ever read, and each is written whole,
  // so the record block is never cleared; the marks are cleared as they
  // are grown.
  Block records;
  Block present;  // uint64_t words, one bit per index below `count`
};

namespace {

std::atomic<std::size_t> g_storage_limit{0};

uint64_t* Words(const WserList& list) {
  return reinterpret_cast<uint64_t*>(list.present.data);
}

std::size_t WordsFor(std::size_t count) { return (count + kWordBits - 1) / kWordBits; }

bool IsPresent(const WserList& list, std::size_t index) {
  return index < list.count &&
         ((Words(list)[index / kWordBits] >> (index % kWordBits)) & 1u) != 0;
}

// Makes room for indexes below `needed`. False, with the list unchanged
// in what it answers, when memory is short.
bool Cover(WserList& list, std::size_t needed) {
  if (needed <= list.count) return true;
  const std::size_t rsize = list.record_size;
  if (needed > std::numeric_limits<std::size_t>::max() / rsize) return false;
  const std::size_t old_words = WordsFor(list.count);
  const std::size_t new_words = WordsFor(needed);
  const std::size_t limit = g_storage_limit.load(std::memory_order_relaxed);
  const std::size_t mark_bytes = new_words * sizeof(uint64_t);
  const std::size_t most = limit == 0 ? std::numeric_limits<std::size_t>::max() : limit;
  // The records may take what the marks leave of the limit: a bit for each
  // record the limit holds, twice over, as the marks grow by doubling.
  const std::size_t marks_room =
      limit == 0 ? 0
                 : std::max({mark_bytes, list.present.capacity,
                             2 * (limit / rsize / kWordBits + 1) * sizeof(uint64_t)});
  if (marks_room > most || !list.records.Reserve(needed * rsize, most - marks_room) ||
      !list.present.Reserve(mark_bytes, most - list.records.capacity)) {
    return false;
  }
  std::memset(Words(list) + old_words, 0, (new_words - old_words) * sizeof(uint64_t));
  list.count = needed;
  return true;
}

}  // namespace

namespace kxv::wser {

void SetListStorageLimit(std::size_t bytes) {
  g_storage_limit.store(bytes, std::memory_order_relaxed);
}

std::size_t ListStorageBytes(HList list) {
  if (list == nullptr) return 0;
  return list->records.capacity + list->present.capacity;
}

}  // namespace kxv::wser

extern "C" {

HList GetSList(uint32_t record_size, HSess session) {
  if (record_size == 0) return nullptr;
  HList list = new (std::nothrow) WserList(record_size);
  kxv::wser::RememberSessionList(session, list);
  return list;
}

void LISTClear(HList list) {
  if (list == nullptr) return;
  list->count = 0;
  list->records.Release();
  list->present.Release();
}

int32_t LISTUpdateEntry(HList list, uint32_t index, const char* /*name*/,
                        const void* record, uint32_t size) {
  if (list == nullptr || (record == nullptr && size != 0)) return 0;
  if (!Cover(*list, static_cast<std::size_t>(index) + 1)) return 0;
  const std::size_t rsize = list->record_size;
  unsigned char* slot = list->records.data + index * rsize;
  const std::size_t copied = std::min<std::size_t>(size, rsize);
  if (copied != 0) std::memcpy(slot, record, copied);
  std::memset(slot + copied, 0, rsize - copied);
  Words(*list)[index / kWordBits] |= uint64_t{1} << (index % kWordBits);
  return 1;
}

void* LISTGet(HList list, uint32_t index) {
  if (list == nullptr || !IsPresent(*list, index)) return nullptr;
  return list->records.data + static_cast<std::size_t>(index) * list->record_size;
}

void DeleteSList(HList list) {
  kxv::wser::ForgetSessionList(list);
  delete list;
}

}  // extern "C"

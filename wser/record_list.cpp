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
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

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
    const std::size_t grown = std::min(most, capacity > std::numeric_limits<std::size_t>::max() / 2
                                                 ? bytes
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
  HSess session = nullptr;  // the context that knows this list, if any
  std::size_t count = 0;    // indexes covered: one past the highest written
  // Only records marked present are ever read, and each is written whole,
  // so the record block is never cleared; the marks are cleared as they
  // are grown.
  Block records;
  Block present;  // uint64_t words, one bit per index below `count`

  // A list that reads a shared store keeps its own block empty: what it
  // writes that differs from the store is kept apart, by index, as it is
  // little (the records of a page or two that a search moved).
  std::shared_ptr<const kxv::wser::ListRecords> shared;
  std::vector<kxv::wser::IndexRange> visible;  // ascending; empty: every index
  std::unordered_map<uint32_t, std::unique_ptr<unsigned char[]>> apart;
  bool refused = false;  // an update of its own block failed for want of room
};

struct kxv::wser::ListRecords {
  explicit ListRecords(uint32_t size) : list(size) {}
  WserList list;  // never written once made
};

namespace {

std::atomic<std::size_t> g_storage_limit{0};

uint64_t* Words(const WserList& list) { return reinterpret_cast<uint64_t*>(list.present.data); }

std::size_t WordsFor(std::size_t count) { return (count + kWordBits - 1) / kWordBits; }

bool IsPresent(const WserList& list, std::size_t index) {
  return index < list.count && ((Words(list)[index / kWordBits] >> (index % kWordBits)) & 1u) != 0;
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

bool IsVisible(const WserList& list, uint32_t index) {
  if (list.visible.empty()) return true;
  const auto after =
      std::upper_bound(list.visible.begin(), list.visible.end(), index,
                       [](uint32_t i, const kxv::wser::IndexRange& r) { return i < r.first; });
  return after != list.visible.begin() && index < std::prev(after)->end;
}

// The shared store's record at `index` as `list` sees it, or null.
const unsigned char* SharedRecord(const WserList& list, uint32_t index) {
  const WserList& store = list.shared->list;
  if (!IsVisible(list, index) || !IsPresent(store, index)) return nullptr;
  return store.records.data + static_cast<std::size_t>(index) * store.record_size;
}

int32_t UpdateApart(WserList& list, uint32_t index, const void* record, uint32_t size) {
  const std::size_t rsize = list.record_size;
  std::unique_ptr<unsigned char[]> slot(new (std::nothrow) unsigned char[rsize]);
  if (slot == nullptr) return 0;
  const std::size_t copied = std::min<std::size_t>(size, rsize);
  if (copied != 0) std::memcpy(slot.get(), record, copied);
  std::memset(slot.get() + copied, 0, rsize - copied);
  const unsigned char* stored = SharedRecord(list, index);
  if (stored != nullptr && std::memcmp(stored, slot.get(), rsize) == 0) {
    list.apart.erase(index);
    return 1;
  }
  const auto it = list.apart.find(index);
  if (it != list.apart.end()) {
    it->second = std::move(slot);
    return 1;
  }
  const std::size_t limit = g_storage_limit.load(std::memory_order_relaxed);
  if (limit != 0 && (list.apart.size() + 1) > limit / rsize) return 0;
  try {
    list.apart.emplace(index, std::move(slot));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

}  // namespace

namespace kxv::wser {

std::shared_ptr<const ListRecords> FreezeListRecords(HList list) {
  if (list == nullptr) return nullptr;
  auto store = std::make_shared<ListRecords>(list->record_size);
  WserList& to = store->list;
  to.count = std::exchange(list->count, 0);
  std::swap(to.records.data, list->records.data);
  std::swap(to.records.capacity, list->records.capacity);
  std::swap(to.present.data, list->present.data);
  std::swap(to.present.capacity, list->present.capacity);
  std::shared_ptr<const ListRecords> frozen = std::move(store);
  ShareListRecords(list, frozen);
  return frozen;
}

void ShareListRecords(HList list, std::shared_ptr<const ListRecords> records,
                      std::vector<IndexRange> visible) {
  if (list == nullptr) return;
  LISTClear(list);
  if (records == nullptr || records->list.record_size != list->record_size) return;
  std::sort(visible.begin(), visible.end(),
            [](const IndexRange& a, const IndexRange& b) { return a.first < b.first; });
  list->shared = std::move(records);
  list->visible = std::move(visible);
}

void SetListStorageLimit(std::size_t bytes) {
  g_storage_limit.store(bytes, std::memory_order_relaxed);
}

void DetachFromSession(HList list) { list->session = nullptr; }

bool ListRefusedRecord(HList list) { return list != nullptr && list->refused; }

std::size_t ListCount(HList list) { return list == nullptr ? 0 : list->count; }

std::size_t ListStorageBytes(HList list) {
  if (list == nullptr) return 0;
  return list->records.capacity + list->present.capacity + list->apart.size() * list->record_size;
}

}  // namespace kxv::wser

extern "C" {

HList GetSList(uint32_t record_size, HSess session) {
  if (record_size == 0) return nullptr;
  HList list = new (std::nothrow) WserList(record_size);
  if (list != nullptr && session != nullptr && kxv::wser::AddSessionList(session, list)) {
    list->session = session;
  }
  return list;
}

void LISTClear(HList list) {
  if (list == nullptr) return;
  list->shared.reset();
  list->visible.clear();
  list->apart.clear();
  list->count = 0;
  list->records.Release();
  list->present.Release();
}

int32_t LISTUpdateEntry(HList list, uint32_t index, const char* /*name*/, const void* record,
                        uint32_t size) {
  if (list == nullptr || (record == nullptr && size != 0)) return 0;
  if (list->shared != nullptr) return UpdateApart(*list, index, record, size);
  if (!Cover(*list, static_cast<std::size_t>(index) + 1)) {
    list->refused = true;
    return 0;
  }
  const std::size_t rsize = list->record_size;
  unsigned char* slot = list->records.data + index * rsize;
  const std::size_t copied = std::min<std::size_t>(size, rsize);
  if (copied != 0) std::memcpy(slot, record, copied);
  std::memset(slot + copied, 0, rsize - copied);
  Words(*list)[index / kWordBits] |= uint64_t{1} << (index % kWordBits);
  return 1;
}

void* LISTGet(HList list, uint32_t index) {
  if (list == nullptr) return nullptr;
  if (list->shared != nullptr) {
    const auto it = list->apart.find(index);
    if (it != list->apart.end()) return it->second.get();
    // The filter only copies a record out of what LISTGet answers.
    return const_cast<unsigned char*>(SharedRecord(*list, index));
  }
  if (!IsPresent(*list, index)) return nullptr;
  return list->records.data + static_cast<std::size_t>(index) * list->record_size;
}

void DeleteSList(HList list) {
  if (list != nullptr && list->session != nullptr) {
    kxv::wser::RemoveSessionList(list->session, list);
  }
  delete list;
}

}  // extern "C"

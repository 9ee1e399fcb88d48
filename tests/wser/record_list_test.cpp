/*
 * Checks the lists of fixed-size records behind GetSList: records are written by index with
 * LISTUpdateEntry, read back with LISTGet, and an index never written reads as null. The first
 * group of tests covers lists that hold their own records, including growth, clearing, odd sizes
 * and failed allocations. The second covers FreezeListRecords, which moves a list's records into a
 * store, and ShareListRecords, which lets other lists read that store while their own writes stay
 * apart. The storage limit is set outside any one list, so the tests that use it set it back to 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "host/kxvwser.h"
#include "wser/wser_host.h"

// Under AddressSanitizer an allocation past its limit aborts the program
// by default; the tests below need it to fail as it does without, with
// bad_alloc.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace kxv::wser {
namespace {

// The fields fill 4 + 2 + 2 + 4 = 12 bytes without padding, which lets ExpectStored compare whole
// records with memcmp. A field that left a gap would bring undefined bytes into that comparison.
struct Record {
  uint32_t pos;
  uint16_t a;
  uint16_t b;
  int32_t c;
};

// Lets a unique_ptr own a list, so that it is deleted even when an ASSERT leaves the test early.
struct ListDeleter {
  void operator()(WserList* list) const { DeleteSList(list); }
};
using List = std::unique_ptr<WserList, ListDeleter>;

List MakeList(uint32_t record_size = sizeof(Record)) {
  return List(GetSList(record_size, nullptr));
}

// Every field follows from pos, so a record found at the wrong index shows: Make(10) is {10, 11,
// 12, -10}. The two 16-bit fields wrap for large values, but pos still tells the records apart.
Record Make(uint32_t pos) {
  return {pos, static_cast<uint16_t>(pos + 1), static_cast<uint16_t>(pos + 2),
          -static_cast<int32_t>(pos)};
}

// The ASSERT keeps memcmp from a null pointer, but it returns from this helper only; the calling
// test goes on.
void ExpectStored(HList list, uint32_t index, const Record& expected) {
  const void* got = LISTGet(list, index);
  ASSERT_NE(got, nullptr) << "index " << index;
  EXPECT_EQ(std::memcmp(got, &expected, sizeof expected), 0) << "index " << index;
}

// Answers 1 when the record was stored and 0 when it was not.
int32_t Put(HList list, uint32_t index, const Record& r) {
  return LISTUpdateEntry(list, index, "", &r, sizeof r);
}

TEST(RecordListTest, ZeroRecordSizeGivesNoList) { EXPECT_EQ(GetSList(0, nullptr), nullptr); }

TEST(RecordListTest, NewListIsEmpty) {
  List list = MakeList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(LISTGet(list.get(), 0), nullptr);
  EXPECT_EQ(LISTGet(list.get(), 1), nullptr);
}

TEST(RecordListTest, NeverWrittenIndexesAnswerNullBelowAndAboveTheHighest) {
  List list = MakeList();
  ASSERT_EQ(Put(list.get(), 0, Make(10)), 1);
  ASSERT_EQ(Put(list.get(), 5, Make(50)), 1);
  ExpectStored(list.get(), 0, Make(10));
  ExpectStored(list.get(), 5, Make(50));
  // Indexes 1 to 4 lie below the highest one written, so a bounds check alone could not tell that
  // they are absent; the list has to remember which indexes were written.
  for (uint32_t absent : {1u, 2u, 3u, 4u, 6u, 64u, 0xFFFFFFFFu}) {
    EXPECT_EQ(LISTGet(list.get(), absent), nullptr) << "index " << absent;
  }
}

TEST(RecordListTest, GrowsAndKeepsEveryRecord) {
  List list = MakeList();
  constexpr uint32_t kCount = 5000;  // many reallocations, across bit words
  for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(Put(list.get(), i, Make(i)), 1);
  for (uint32_t i = 0; i < kCount; ++i) ExpectStored(list.get(), i, Make(i));
  EXPECT_EQ(LISTGet(list.get(), kCount), nullptr);
}

TEST(RecordListTest, CountIsOnePastTheHighestIndexWritten) {
  List list = MakeList();
  EXPECT_EQ(ListCount(list.get()), 0u);
  EXPECT_EQ(ListCount(nullptr), 0u);
  ASSERT_EQ(Put(list.get(), 0, Make(1)), 1);
  EXPECT_EQ(ListCount(list.get()), 1u);
  ASSERT_EQ(Put(list.get(), 9, Make(2)), 1);
  EXPECT_EQ(ListCount(list.get()), 10u);
  // Filling a gap below the highest index leaves the count at 10, although only three records have
  // been written.
  ASSERT_EQ(Put(list.get(), 4, Make(3)), 1);
  EXPECT_EQ(ListCount(list.get()), 10u);
  LISTClear(list.get());
  EXPECT_EQ(ListCount(list.get()), 0u);
}

TEST(RecordListTest, WritingBackwardsFillsIn) {
  List list = MakeList();
  // The test comes before the decrement, so the body runs for 199 down to 0 and the unsigned
  // counter never enters it wrapped. The first write sets the extent and the others fill in below
  // it.
  for (uint32_t i = 200; i-- > 0;) ASSERT_EQ(Put(list.get(), i, Make(i)), 1);
  for (uint32_t i = 0; i < 200; ++i) ExpectStored(list.get(), i, Make(i));
}

TEST(RecordListTest, OverwriteReplacesTheRecord) {
  List list = MakeList();
  ASSERT_EQ(Put(list.get(), 3, Make(1)), 1);
  ASSERT_EQ(Put(list.get(), 3, Make(2)), 1);
  ExpectStored(list.get(), 3, Make(2));
}

TEST(RecordListTest, StoresACopy) {
  List list = MakeList();
  Record r = Make(7);
  ASSERT_EQ(Put(list.get(), 0, r), 1);
  r.pos = 99;
  ExpectStored(list.get(), 0, Make(7));
}

TEST(RecordListTest, ClearEmptiesAndTheListIsUsableAgain) {
  List list = MakeList();
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(Put(list.get(), i, Make(i)), 1);
  LISTClear(list.get());
  for (uint32_t i : {0u, 1u, 50u, 99u}) EXPECT_EQ(LISTGet(list.get(), i), nullptr) << i;
  // Writing index 2 takes in 0 and 1 again, which held records before the clear; they must read as
  // absent, not as their old contents.
  ASSERT_EQ(Put(list.get(), 2, Make(22)), 1);
  ExpectStored(list.get(), 2, Make(22));
  EXPECT_EQ(LISTGet(list.get(), 0), nullptr);
  EXPECT_EQ(LISTGet(list.get(), 1), nullptr);
}

TEST(RecordListTest, SizeOtherThanTheListsCopiesTheSmallerAndZeroFills) {
  struct Case {
    const char* name;
    uint32_t size;
    // The smaller of size and the list's 12 bytes. With size 5, bytes 0 to 4 come from the source
    // and 5 to 11 must be zero; size 0 with a valid pointer still stores a record, all zeros.
    uint32_t copied;
  };
  const Case cases[] = {
      {"same size", 12, 12},
      {"shorter record", 5, 5},
      {"longer record", 16, 12},
      {"empty record", 0, 0},
  };
  unsigned char source[16];
  // The values 0xA0 to 0xAF are all different and none is zero, so a shifted copy or a zero in
  // place of a copied byte is seen.
  for (unsigned i = 0; i < sizeof source; ++i) source[i] = static_cast<unsigned char>(0xA0 + i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list = MakeList(12);
    // A full record first, so that zero-filling is seen over old bytes.
    unsigned char full[12];
    std::memset(full, 0xFF, sizeof full);
    ASSERT_EQ(LISTUpdateEntry(list.get(), 0, "", full, sizeof full), 1);
    ASSERT_EQ(LISTUpdateEntry(list.get(), 0, "", source, c.size), 1);
    const auto* got = static_cast<const unsigned char*>(LISTGet(list.get(), 0));
    ASSERT_NE(got, nullptr);
    for (uint32_t i = 0; i < 12; ++i) {
      EXPECT_EQ(got[i], i < c.copied ? source[i] : 0) << "byte " << i;
    }
  }
}

TEST(RecordListTest, NullArgumentsAreRefused) {
  List list = MakeList();
  EXPECT_EQ(LISTUpdateEntry(nullptr, 0, "", nullptr, 0), 0);
  // A null record with a size is refused and must not mark the index as written, which the next
  // line checks.
  EXPECT_EQ(LISTUpdateEntry(list.get(), 0, "", nullptr, 4), 0);
  EXPECT_EQ(LISTGet(list.get(), 0), nullptr);
  EXPECT_EQ(LISTGet(nullptr, 0), nullptr);
  // Neither call returns anything to compare; getting past them without a crash is the check.
  LISTClear(nullptr);
  DeleteSList(nullptr);
}

TEST(RecordListTest, RecordTooLargeToStoreAnswersZero) {
  // 4 GiB records: index 0xFFFFFFFF would need 2^64 bytes.
  List list = MakeList(0xFFFFFFFFu);
  const Record r = Make(1);
  // Put passes only 12 bytes, and a shorter record is normally accepted, so the 0 comes from the
  // room the index would need.
  EXPECT_EQ(Put(list.get(), 0xFFFFFFFFu, r), 0);
  EXPECT_EQ(LISTGet(list.get(), 0xFFFFFFFFu), nullptr);
}

TEST(RecordListTest, FailedGrowthLeavesTheListAsItWas) {
  // A request that no allocator can satisfy, after a stored record.
  List list = MakeList(1u << 20);
  unsigned char record[1u << 4] = {7};
  ASSERT_EQ(LISTUpdateEntry(list.get(), 0, "", record, sizeof record), 1);
  // Nearly 2^32 records of 2^20 bytes come to about 2^52 bytes. The update must answer 0 and keep
  // the old storage, so that the record at index 0 can still be read.
  EXPECT_EQ(LISTUpdateEntry(list.get(), 0xFFFFFFF0u, "", record, sizeof record), 0);
  const auto* got = static_cast<const unsigned char*>(LISTGet(list.get(), 0));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got[0], 7);
  EXPECT_EQ(LISTGet(list.get(), 0xFFFFFFF0u), nullptr);
}

TEST(RecordListTest, SparseMillionCostsAboutAMillionRecords) {
  constexpr uint32_t kIndex = 1'000'000;
  List list = MakeList();
  ASSERT_EQ(Put(list.get(), kIndex, Make(kIndex)), 1);
  ExpectStored(list.get(), kIndex, Make(kIndex));
  EXPECT_EQ(LISTGet(list.get(), kIndex - 1), nullptr);
  EXPECT_EQ(LISTGet(list.get(), 0), nullptr);
  // Storage runs from index 0, so one write at 1,000,000 needs room for 1,000,001 records,
  // 12,000,012 bytes. The upper bound leaves as much again for growth and for the marks.
  const std::size_t records = std::size_t{kIndex + 1} * sizeof(Record);
  EXPECT_GE(ListStorageBytes(list.get()), records);
  EXPECT_LE(ListStorageBytes(list.get()), 2 * records);
}

TEST(RecordListTest, GrowingOneByOneStaysWithinTwiceTheRecords) {
  constexpr uint32_t kCount = 100'000;
  List list = MakeList();
  for (uint32_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(Put(list.get(), i, Make(i)), 1);
    const std::size_t records = std::size_t{i + 1} * sizeof(Record);
    // Allows one bit for each index, in 64-bit words, plus a word to spare. After the first record
    // that is 12 + 8 bytes, so at most 40 may be in use; after 100 records the marks count as two
    // words.
    const std::size_t marks = (std::size_t{i + 1} / 64 + 1) * sizeof(uint64_t);
    ASSERT_LE(ListStorageBytes(list.get()), 2 * (records + marks)) << "after index " << i;
  }
  LISTClear(list.get());
  // Clearing must give the memory back, not just forget the records.
  EXPECT_EQ(ListStorageBytes(list.get()), 0u);
}

TEST(RecordListTest, AStorageLimitFailsTheUpdatesBeyondIt) {
  const std::size_t record = sizeof(Record);
  const struct {
    const char* name;
    std::size_t limit;
    uint32_t stored;  // records stored when 10,000 are written in turn
  } cases[] = {
      {"no limit", 0, 10'000},
      {"room for all", 10'000 * record + 2048, 10'000},
      {"room for about 1,000", 1'000 * record + 200, 1'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetListStorageLimit(c.limit);
    List list = MakeList();
    uint32_t stored = 0;
    // The loop goes on after a failure. Since the writes run in order and fail from some index on,
    // the number stored is also the first absent index, which the checks below rely on.
    for (uint32_t i = 0; i < 10'000; ++i) stored += Put(list.get(), i, Make(i)) == 1 ? 1 : 0;
    SetListStorageLimit(0);
    if (c.limit != 0) {
      EXPECT_LE(ListStorageBytes(list.get()), c.limit);
    }
    // The marks take a little of the limit too.
    EXPECT_GE(stored, c.stored - c.stored / 50);
    // For 1,000 expected records the count may fall to 980 but not pass 1,000; for 10,000 it may
    // fall to 9,800.
    EXPECT_LE(stored, c.stored);
    // What was stored before the limit stays as it was.
    for (uint32_t i = 0; i < stored; ++i) ExpectStored(list.get(), i, Make(i));
    EXPECT_EQ(LISTGet(list.get(), stored), nullptr);
  }
}

// A list of `count` records, frozen: its records moved into a store.
struct Frozen {
  // EXPECT is used because a fatal assertion, which returns from its function, does not compile in
  // a constructor.
  explicit Frozen(uint32_t count) : owner(MakeList()) {
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(Put(owner.get(), i, Make(i)), 1);
    store = FreezeListRecords(owner.get());
  }
  List owner;
  std::shared_ptr<const ListRecords> store;
};

TEST(SharedRecordsTest, AFrozenListReadsItsRecordsAndHoldsNoneItself) {
  Frozen f(100);
  ASSERT_NE(f.store, nullptr);
  for (uint32_t i = 0; i < 100; ++i) ExpectStored(f.owner.get(), i, Make(i));
  EXPECT_EQ(LISTGet(f.owner.get(), 100), nullptr);
  // The figure counts only what a list holds itself; records it reads from a store are not
  // included.
  EXPECT_EQ(ListStorageBytes(f.owner.get()), 0u);
  EXPECT_EQ(FreezeListRecords(nullptr), nullptr);
}

TEST(SharedRecordsTest, AnIndexAnswersWhatTheListSeesOfTheStore) {
  struct Case {
    const char* name;
    // Ranges include their start but not their end: {10, 20} shows 10 to 19. No ranges at all
    // means the whole store, and a range reaching past the store shows only the records that
    // exist.
    std::vector<IndexRange> visible;
    std::vector<uint32_t> present;
    std::vector<uint32_t> absent;
  };
  const Case cases[] = {
      {"every index", {}, {0, 1, 63, 64, 199}, {200, 1000}},
      {"one range", {{10, 20}}, {10, 15, 19}, {0, 9, 20, 199}},
      {"ranges out of order", {{150, 151}, {0, 2}}, {0, 1, 150}, {2, 149, 151}},
      {"a range past the records", {{190, 400}}, {190, 199}, {189, 200, 399}},
  };
  Frozen f(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List list = MakeList();
    ASSERT_EQ(Put(list.get(), 5, Make(12345)), 1);  // dropped by the sharing
    ShareListRecords(list.get(), f.store, c.visible);
    for (uint32_t i : c.present) ExpectStored(list.get(), i, Make(i));
    for (uint32_t i : c.absent) EXPECT_EQ(LISTGet(list.get(), i), nullptr) << "index " << i;
  }
}

TEST(SharedRecordsTest, WritesStayWithTheListThatMadeThem) {
  Frozen f(50);
  List a = MakeList();
  List b = MakeList();
  ShareListRecords(a.get(), f.store);
  ShareListRecords(b.get(), f.store, {{0, 10}});
  // This write hides the store's record 5 from list a only; b and the owner must go on reading the
  // original.
  ASSERT_EQ(Put(a.get(), 5, Make(500)), 1);
  ASSERT_EQ(Put(b.get(), 30, Make(3000)), 1);  // outside what b sees of the store
  ExpectStored(a.get(), 5, Make(500));
  ExpectStored(b.get(), 5, Make(5));
  ExpectStored(f.owner.get(), 5, Make(5));
  ExpectStored(b.get(), 30, Make(3000));
  ExpectStored(a.get(), 30, Make(30));
  // Just the one differing record is held apart, 12 bytes.
  EXPECT_EQ(ListStorageBytes(a.get()), sizeof(Record));
  // Writing back what the store holds leaves nothing of the list's own.
  ASSERT_EQ(Put(a.get(), 5, Make(5)), 1);
  ExpectStored(a.get(), 5, Make(5));
  EXPECT_EQ(ListStorageBytes(a.get()), 0u);
  // A write past the store's records is kept and read back.
  ASSERT_EQ(Put(a.get(), 70, Make(70)), 1);
  ExpectStored(a.get(), 70, Make(70));
  EXPECT_EQ(LISTGet(f.owner.get(), 70), nullptr);
}

TEST(SharedRecordsTest, ClearDropsTheStoreForThatListAlone) {
  Frozen f(20);
  List a = MakeList();
  ShareListRecords(a.get(), f.store);
  LISTClear(a.get());
  EXPECT_EQ(LISTGet(a.get(), 0), nullptr);
  ASSERT_EQ(Put(a.get(), 1, Make(11)), 1);
  ExpectStored(a.get(), 1, Make(11));
  // Index 2 is in the store, so a null here shows that the list no longer falls back on it after
  // the clear.
  EXPECT_EQ(LISTGet(a.get(), 2), nullptr);
  ExpectStored(f.owner.get(), 1, Make(1));
}

TEST(SharedRecordsTest, TheStoreLivesAsLongAsAListReadsIt) {
  List a = MakeList();
  {
    // The owner list and this reference to the store both go at the closing brace, so the reads
    // afterwards depend on the share that list a holds.
    Frozen f(30);
    ShareListRecords(a.get(), f.store);
  }
  for (uint32_t i = 0; i < 30; ++i) ExpectStored(a.get(), i, Make(i));
}

TEST(SharedRecordsTest, AStoreOfAnotherRecordSizeIsNotShared) {
  Frozen f(10);
  List other = MakeList(sizeof(Record) + 4);
  // The call reports nothing, so the refusal shows only in the list staying empty. Records of 12
  // bytes read as 16 would run into their neighbours.
  ShareListRecords(other.get(), f.store);
  EXPECT_EQ(LISTGet(other.get(), 0), nullptr);
}

TEST(SharedRecordsTest, AStorageLimitFailsTheWritesKeptApartBeyondIt) {
  Frozen f(10);
  List a = MakeList();
  ShareListRecords(a.get(), f.store);
  // Room for three records kept apart, 36 bytes. Each Make(i + 100) differs from the store's
  // record, so indexes 0 to 2 are taken and 3 to 9 fail.
  SetListStorageLimit(3 * sizeof(Record));
  uint32_t stored = 0;
  for (uint32_t i = 0; i < 10; ++i) stored += Put(a.get(), i, Make(i + 100)) == 1 ? 1 : 0;
  // What equals the store costs nothing and is always taken.
  const int32_t same = Put(a.get(), 9, Make(9));
  SetListStorageLimit(0);
  EXPECT_EQ(stored, 3u);
  EXPECT_EQ(same, 1);
  for (uint32_t i = 0; i < 3; ++i) ExpectStored(a.get(), i, Make(i + 100));
  // A failed write leaves the store's record in view, not a gap.
  for (uint32_t i = 3; i < 10; ++i) ExpectStored(a.get(), i, Make(i));
}

TEST(SharedRecordsTest, ListsOnSeveralThreadsReadOneStore) {
  Frozen f(5000);
  // Each thread adds only to its own element, so the counts need no lock; they are read after the
  // joins.
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      List list = MakeList();
      ShareListRecords(list.get(), f.store);
      // Thread t writes every fourth index from t: thread 1 stores 2,000,005 at index 5. The
      // threads' indexes never overlap, so a write that reached the shared store would show up as
      // a wrong record in the other lists or in the owner.
      for (uint32_t i = t; i < 5000; i += 4) {
        if (Put(list.get(), i, Make(i + 1'000'000 * (t + 1))) != 1) ++wrong[t];
      }
      for (uint32_t i = 0; i < 5000; ++i) {
        const Record expected = i % 4 == t ? Make(i + 1'000'000 * (t + 1)) : Make(i);
        const void* got = LISTGet(list.get(), i);
        if (got == nullptr || std::memcmp(got, &expected, sizeof expected) != 0) ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  for (uint32_t i = 0; i < 5000; ++i) ExpectStored(f.owner.get(), i, Make(i));
}

}  // namespace
}  // namespace kxv::wser

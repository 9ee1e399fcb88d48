// The filter boundary: the operation table's places and default answers,
// the object's start values, its destruction and the factory.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "filter/asc_flt.h"
#include "filter/factory.h"
#include "host/kxvwser.h"
#include "input/allocator.h"
#include "tests/support/filter_fixture.h"
#include "tests/support/mem_file.h"
#include "wser/wser_host.h"

namespace kxv::test {
namespace {

// Under the Itanium C++ ABI a pointer to a virtual member holds 1 + the
// byte offset of its slot in the vtable; slots 0 and 1 are the complete
// and the deleting destructor, so table position p >= 1 is slot p + 1.
template <typename Member>
std::uintptr_t SlotOffsetOf(Member member) {
  // Such a pointer is two words, the slot value and an adjustment of `this`. An ABI with another
  // size stops the build here instead of giving meaningless offsets.
  static_assert(sizeof(Member) == 2 * sizeof(std::uintptr_t));
  std::uintptr_t raw[2];
  // The bytes are copied because the language has no cast from a member pointer to an integer.
  std::memcpy(raw, &member, sizeof raw);
  // Only the first word matters. With 8-byte pointers, GetFilterCode at position 8 is slot 9, so
  // the word holds 73 and the answer is 72.
  return raw[0] - 1;
}

// The expected side of the comparison: position 8 gives (8 + 1) * 8 = 72 with 8-byte pointers.
// Position 0 stands for the two destructor slots and is not computed here.
constexpr std::uintptr_t OffsetOfPosition(int position) {
  return static_cast<std::uintptr_t>(position + 1) * sizeof(void*);
}

// Both offsets are kept because a member of AscFlt with a slightly different signature would hide
// the base's instead of overriding it. If virtual, it would get a new slot, and its offset would
// no longer match.
struct Slot {
  int position;
  const char* name;
  std::uintptr_t base_offset;    // of FltBase's member
  std::uintptr_t ascflt_offset;  // of AscFlt's member (its override or the default)
};

// Takes name and pointers from the same token, so they cannot drift apart. The position is typed
// by hand and is what the test checks against.
#define KXV_SLOT(p, member) \
  Slot { p, #member, SlotOffsetOf(&FltBase::member), SlotOffsetOf(&AscFlt::member) }

// In table order without gaps. A virtual function inserted or moved in FltBase shifts the slots
// behind it, and each shifted row then fails by name.
const Slot kSlots[] = {
    KXV_SLOT(1, Op01),
    KXV_SLOT(2, CvtFile),
    KXV_SLOT(3, Op03),
    KXV_SLOT(4, Op04),
    KXV_SLOT(5, Op05),
    KXV_SLOT(6, Op06),
    KXV_SLOT(7, Op07),
    KXV_SLOT(8, GetFilterCode),
    KXV_SLOT(9, Op09),
    KXV_SLOT(10, Op10),
    KXV_SLOT(11, Op11),
    KXV_SLOT(12, GetPos),
    KXV_SLOT(13, Op13),
    KXV_SLOT(14, Op14),
    KXV_SLOT(15, SetSearchText),
    KXV_SLOT(16, Op16),
    KXV_SLOT(17, Op17),
    KXV_SLOT(18, Op18),
    KXV_SLOT(19, Op19),
    KXV_SLOT(20, Op20),
    KXV_SLOT(21, Op21),
    KXV_SLOT(22, Op22),
    KXV_SLOT(23, Op23),
    KXV_SLOT(24, Op24),
    KXV_SLOT(25, Op25),
    KXV_SLOT(26, Op26),
    KXV_SLOT(27, OpenFile),
    KXV_SLOT(28, Op28),
    KXV_SLOT(29, SetFile),
    KXV_SLOT(30, Op30),
    KXV_SLOT(31, ScnFile),
    KXV_SLOT(32, Op32),
    KXV_SLOT(33, Op33),
    KXV_SLOT(34, Op34),
    KXV_SLOT(35, Search),
    KXV_SLOT(36, Op36),
    KXV_SLOT(37, Op37),
    KXV_SLOT(38, SetPointSize),
    KXV_SLOT(39, SetFontId),
    KXV_SLOT(40, SetFontName),
    KXV_SLOT(41, SetCodePage),
    KXV_SLOT(42, SetEmulation),
    KXV_SLOT(43, Op43),
    KXV_SLOT(44, SetMarginLeft),
    KXV_SLOT(45, SetLinesPerInch),
    KXV_SLOT(46, SetLinesPerPage),
    KXV_SLOT(47, Op47),
    KXV_SLOT(48, SetPos),
    KXV_SLOT(49, Op49),
    KXV_SLOT(50, SetMarginTop),
    KXV_SLOT(51, Op51),
    KXV_SLOT(52, Op52),
    KXV_SLOT(53, Op53),
    KXV_SLOT(54, Op54),
    KXV_SLOT(55, Op55),
};
#undef KXV_SLOT

TEST(OperationTable, EveryOperationSitsAtItsPosition) {
  // Guards against a row dropped at the end, which the comparison with the index below could not
  // notice.
  ASSERT_EQ(std::size(kSlots), 55u);
  for (std::size_t i = 0; i < std::size(kSlots); ++i) {
    const Slot& s = kSlots[i];
    SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(s.position));
    // The row's index must agree too, so a skipped or repeated position fails even when its own
    // offset is right.
    EXPECT_EQ(s.position, static_cast<int>(i) + 1);
    EXPECT_EQ(s.base_offset, OffsetOfPosition(s.position));
    EXPECT_EQ(s.ascflt_offset, OffsetOfPosition(s.position));
  }
}

// One call of the table through FltBase*, and the answer it must give;
// an operation without a result is called and answers 0 here.
struct DefaultCase {
  int position;
  // Narrower results widen to uint32_t, so an answer of 0xFFFF is compared as 65535 and not as -1.
  std::function<uint32_t(FltBase&)> call;
  uint32_t answer;
};

// Leaves out the named operations except GetFilterCode, and position 14, which answers through
// pointers and has a test of its own. For operations without a result the comma expression makes
// the call and then supplies the 0.
std::vector<DefaultCase> UnnamedDefaults() {
  return {
      {1, [](FltBase& f) { return f.Op01(); }, 1},
      {3, [](FltBase& f) { return f.Op03(); }, 1},
      {4, [](FltBase& f) { return f.Op04(7); }, 1},
      {5, [](FltBase& f) { return f.Op05(1, 2, 3); }, 1},
      {6, [](FltBase& f) { return f.Op06(); }, 1},
      {7, [](FltBase& f) { return f.Op07(); }, 1},
      {8, [](FltBase& f) { return f.GetFilterCode(); }, 2},
      {9, [](FltBase& f) { return f.Op09(); }, 0},
      {10, [](FltBase& f) { return f.Op10(); }, 0},
      {11, [](FltBase& f) { return f.Op11(); }, 0},
      {13, [](FltBase& f) { return f.Op13(); }, 0},
      {16, [](FltBase& f) { return f.Op16(5), 0u; }, 0},
      {17, [](FltBase& f) { return f.Op17(5), 0u; }, 0},
      {18, [](FltBase& f) { return f.Op18(5); }, 0},
      {19, [](FltBase& f) { return f.Op19(5); }, 0xFFFF},
      {20, [](FltBase& f) { return f.Op20(); }, 0},
      {21, [](FltBase& f) { return f.Op21(); }, 0},
      {22, [](FltBase& f) { return f.Op22(); }, 0},
      {23, [](FltBase& f) { return f.Op23(); }, 0},
      {24, [](FltBase& f) { return f.Op24(); }, 0},
      {25, [](FltBase& f) { return f.Op25(); }, 0},
      {26, [](FltBase& f) { return f.Op26(5); }, 0xFFFF},
      {28, [](FltBase& f) { return f.Op28(); }, 0},
      {30, [](FltBase& f) { return f.Op30(); }, 1},
      {32, [](FltBase& f) { return f.Op32(); }, 1},
      {33, [](FltBase& f) { return f.Op33(5); }, 1},
      {34, [](FltBase& f) { return f.Op34(1, 2, 3, 4); }, 0},
      {36, [](FltBase& f) { return f.Op36(5), 0u; }, 0},
      {37, [](FltBase& f) { return f.Op37(5), 0u; }, 0},
      {43, [](FltBase& f) { return f.Op43(5), 0u; }, 0},
      {47, [](FltBase& f) { return f.Op47(5), 0u; }, 0},
      {49, [](FltBase& f) { return f.Op49(5), 0u; }, 0},
      {51, [](FltBase& f) { return f.Op51(); }, 1},
      {52, [](FltBase& f) { return f.Op52(1, 2, 3, 4), 0u; }, 0},
      {53, [](FltBase& f) { return f.Op53(1, 2, 3, 4), 0u; }, 0},
      {54, [](FltBase& f) { return f.Op54(5), 0u; }, 0},
      {55, [](FltBase& f) { return f.Op55(5), 0u; }, 0},
  };
}

// The object's bytes, to show that a default changed nothing. The text
// run is left out: the constructor does not set it.
std::vector<unsigned char> StateBytes(const AscFlt& f) {
  // A byte copy of the object itself: pointers are compared as addresses, and a change inside a
  // buffer they point to does not show.
  std::vector<unsigned char> out(sizeof(AscFlt));
  std::memcpy(out.data(), static_cast<const void*>(&f), sizeof(AscFlt));
  // The distance is measured on the live object, since offsetof is only conditionally supported
  // for a class with virtual functions.
  const std::size_t run = reinterpret_cast<const unsigned char*>(f.run_units) -
                          reinterpret_cast<const unsigned char*>(&f);
  // Zeroed in both copies, so the run's bytes compare equal whatever they hold.
  std::memset(out.data() + run, 0, sizeof f.run_units);
  return out;
}

class DefaultsTest : public FilterFixture {};

TEST_F(DefaultsTest, UnnamedPositionsAnswerTheirDefaultFreshAndOpened) {
  // Fresh comes first: no buffers exist then, so a default that relied on an opened file would
  // show here.
  for (bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "opened" : "fresh");
    if (opened) {
      Open("some text\n");
    } else {
      Make("some text\n");
    }
    for (const DefaultCase& c : UnnamedDefaults()) {
      SCOPED_TRACE("position " + std::to_string(c.position));
      // Opening the file or the row before may have left calls or trace entries, so both records
      // are emptied before each operation.
      sink.Clear();
      ClearTrace();
      const auto before = StateBytes(flt());
      // Calling through the base reference goes by way of the vtable, as a host holding only an
      // FltBase would.
      FltBase& base = flt();
      EXPECT_EQ(c.call(base), c.answer);
      EXPECT_EQ(StateBytes(flt()), before) << "the object changed";
      EXPECT_TRUE(sink.calls().empty());
      EXPECT_TRUE(trace.empty());
    }
  }
}

TEST_F(DefaultsTest, PositionFourteenZeroesBothValues) {
  for (bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "opened" : "fresh");
    if (opened) {
      Open("x");
    } else {
      Make("x");
    }
    // Values other than zero, so that an output left unwritten would be seen.
    uint32_t first = 0xDEADBEEF;
    uint32_t second = 0x12345678;
    FltBase& base = flt();
    base.Op14(&first, &second);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
  }
}

TEST_F(DefaultsTest, BaseDefaultsOfTheNamedOperations) {
  // FltBase's own answers, which AscFlt replaces.
  Make("x");
  FltBase& f = flt();
  uint32_t out = 9;
  // The qualified name bypasses the vtable: the base's body runs although the object is an AscFlt.
  // A plain call would reach the override.
  EXPECT_EQ(f.FltBase::CvtFile(), 1);
  // The base answers 0, while the same object answers 2 through the vtable.
  EXPECT_EQ(f.FltBase::GetFilterCode(), 0);
  EXPECT_EQ(f.FltBase::GetPos(3, &out), 0u);
  EXPECT_EQ(f.FltBase::SetSearchText(u"a", 0), 0);
  EXPECT_EQ(f.FltBase::OpenFile(0), 1);
  EXPECT_EQ(f.FltBase::SetFile(3), 0);
  EXPECT_EQ(f.FltBase::ScnFile(), 1);
  EXPECT_EQ(f.FltBase::Search(u"a", 0, 0, 0), 0);
  EXPECT_EQ(f.FltBase::SetPos(1, 0), 1);
  EXPECT_TRUE(sink.calls().empty());
  EXPECT_TRUE(trace.empty());
}

TEST_F(DefaultsTest, GetFilterCodeAndSetFileInEveryState) {
  Make("abc");
  FltBase& fresh = flt();
  EXPECT_EQ(fresh.GetFilterCode(), 2);
  Open("abc");
  FltBase& opened = flt();
  EXPECT_EQ(opened.GetFilterCode(), 2);
  const uint8_t* raw = flt().raw;
  const HList list = flt().page_list;
  // Adding 1000 gives a different number even if the cast to 16 bits wraps around, so the check
  // below cannot pass by chance.
  const uint16_t other = static_cast<uint16_t>(file->file_number() + 1000);
  EXPECT_EQ(opened.SetFile(other), 0);
  EXPECT_EQ(flt().file_number, other);
  // SetFile replaces the number alone: the raw buffer and the page list of the opened file remain
  // in use.
  EXPECT_EQ(flt().raw, raw);
  EXPECT_EQ(flt().page_list, list);
  EXPECT_EQ(opened.GetFilterCode(), 2);
}

TEST_F(DefaultsTest, SetFileNumberReachesTheNextBlockRead) {
  Open("abc");
  // Behind the file's number the next block read finds the bytes still.
  MemFile second("xyz");
  flt().SetFile(second.file_number());
  // The characters already buffered came from the first file. Restarting at byte 1 makes the next
  // character come from a new block read, which goes to the number just set.
  flt().RestartAt(1);
  // An answer of 0 means that a character was read. ASSERT is used because `current` says nothing
  // useful otherwise.
  ASSERT_EQ(flt().GetNextChar(1), 0);
  // Byte 1 of "xyz" is y, while the first file would have given b.
  EXPECT_EQ(flt().current, u'y');
  // Exactly one seek and one read. The size is asserted first because the lines below index into
  // the list.
  ASSERT_EQ(second.calls().size(), 2u);
  EXPECT_EQ(second.calls()[0].kind, 'S');
  EXPECT_EQ(second.calls()[0].file, second.file_number());
  EXPECT_EQ(second.calls()[0].value, 1u);
  EXPECT_EQ(second.calls()[1].kind, 'R');
  // The read asks for a whole block although only two bytes are left; the short count is for the
  // reader to handle.
  EXPECT_EQ(second.calls()[1].value, AscFlt::kBlockBytes);
}

TEST(AscFltObject, ConstructorDefaults) {
  FltIo io{};
  // Made-up addresses that point to nothing: the constructor may store these handles but must not
  // follow them.
  auto* bdt = reinterpret_cast<HBdt>(0x1000);
  auto* sess = reinterpret_cast<HSess>(0x2000);
  AscFlt f(7, bdt, sess, &io);
  EXPECT_EQ(f.pIo, &io);
  EXPECT_EQ(f.hBdt, bdt);
  EXPECT_EQ(f.hSess, sess);
  EXPECT_EQ(f.file_number, 7);
  EXPECT_EQ(f.page_list, nullptr);
  EXPECT_EQ(f.current_page, 0u);
  EXPECT_EQ(f.current, 0);
  EXPECT_EQ(f.current_at, nullptr);
  EXPECT_EQ(f.raw, nullptr);
  EXPECT_EQ(f.decoded, nullptr);
  EXPECT_EQ(f.raw_next, nullptr);
  EXPECT_EQ(f.raw_end, nullptr);
  EXPECT_EQ(f.offsets, nullptr);
  EXPECT_EQ(f.bytes_translated, 0);
  EXPECT_EQ(f.last_read_pos, 0u);
  EXPECT_EQ(f.last_bytes_read, 0);
  EXPECT_EQ(f.search_normalized, nullptr);
  EXPECT_EQ(f.next_unit, nullptr);
  EXPECT_EQ(f.units_left, 0);
  EXPECT_EQ(f.decoded_count, 0);
  EXPECT_EQ(f.bom_length, 0);
  EXPECT_EQ(f.state.position, 0u);
  EXPECT_EQ(f.state.cpi, 0);
  EXPECT_EQ(f.state.point_size, 10);
  EXPECT_EQ(f.state.font_id, 416);
  EXPECT_EQ(f.state.code_page, 0);
  EXPECT_EQ(f.state.line_spacing, 240);
  EXPECT_EQ(f.state.margin_top, 720u);
  EXPECT_EQ(f.state.margin_left, 720u);
  EXPECT_EQ(f.state.emphasis, 0u);
  EXPECT_EQ(f.state.local_font, 7u);
  EXPECT_EQ(f.state.lines_per_page, 60);
  EXPECT_EQ(f.state.line_no, 0);
  EXPECT_EQ(f.state.spacing_numerator, 0);
  EXPECT_EQ(f.state.spacing_denominator, 0);
  EXPECT_EQ(f.state.at_end, 0u);
  EXPECT_EQ(f.run_length, 0);
  EXPECT_EQ(f.run_at, nullptr);
  EXPECT_EQ(f.search_text, nullptr);
  EXPECT_EQ(f.search_length, 0);
  EXPECT_EQ(f.search_flags, 0u);
  EXPECT_EQ(f.document_begun, 0u);
  // Checks every unit of the name and not only the first, so nothing is left behind a terminator.
  for (char16_t unit : f.font_name) EXPECT_EQ(unit, 0);
  EXPECT_EQ(f.search_option, 0u);
}

TEST(AscFltObject, ConstructorCallsNothing) {
  bdt::RecordingSink sink(true);
  HBdt bdt = bdt::CreateContext(&sink);
  std::vector<std::string> trace;
  // The callback keeps a reference to `trace`, so tracing has to be turned off before that vector
  // is destroyed.
  wser::TraceToCallback([&](std::string_view t) { trace.emplace_back(t); });
  MemFile file("abc");
  { AscFlt f(file.file_number(), bdt, nullptr, file.io()); }
  // Comes after the block's closing brace, so the destructor of a filter that was never opened is
  // covered as well.
  wser::TraceOff();
  EXPECT_TRUE(sink.calls().empty());
  EXPECT_TRUE(trace.empty());
  // Neither seek nor read may happen before OpenFile.
  EXPECT_TRUE(file.calls().empty());
  bdt::DestroyContext(bdt);
}

// Heap bytes in use; a lost reader buffer is at least 16384 of them.
std::size_t HeapInUse() { return mallinfo2().uordblks; }
constexpr std::size_t kSmallestBuffer = AscFlt::kBlockBytes;

// Runs `life` on a filter made by GetAscFlt and destroyed through
// position 0; answers the heap bytes that stayed in use afterwards.
std::ptrdiff_t HeapLeftBy(const std::function<void(AscFlt&)>& life) {
  HBdt bdt = bdt::CreateContext(nullptr);
  HSess sess = wser::CreateSession();
  MemFile file(std::string(40000, 'a') + "\n");
  // One life first, so that every lazily made structure of the services
  // exists before the count starts.
  for (int round = 0; round < 2; ++round) {
    // Taken anew in each round; only the second reading is used, when the first life has already
    // warmed everything up.
    const std::size_t before = HeapInUse();
    FltBase* f = GetAscFlt(file.file_number(), bdt, sess, file.io());
    // The cast holds because GetAscFlt makes an AscFlt, and the lives need members that FltBase
    // does not have.
    life(*static_cast<AscFlt*>(f));
    // Deleting through the base pointer depends on the virtual destructor; without it the buffers
    // of AscFlt would not be released.
    delete f;
    if (round == 1) {
      wser::DestroySession(sess);
      bdt::DestroyContext(bdt);
      // Signed, because the session and the context are part of `before` but already released at
      // this point, so the difference can be negative.
      return static_cast<std::ptrdiff_t>(HeapInUse()) - static_cast<std::ptrdiff_t>(before);
    }
  }
  // Not reached, since the second round returns; it gives the function a value on every path.
  return 0;
}

TEST(AscFltObject, DestructorReleasesWhatTheObjectTook) {
  struct Case {
    const char* name;
    std::function<void(AscFlt&)> life;
  };
  const Case cases[] = {
      {"never opened", [](AscFlt&) {}},
      {"opened", [](AscFlt& f) { ASSERT_EQ(f.OpenFile(0), 1); }},
      {"opened, then SetFile 0",
       [](AscFlt& f) {
         // ASSERT returns from this lambda only, so after a failed open the filter is still
         // deleted and measured.
         ASSERT_EQ(f.OpenFile(0), 1);
         // The buffers must be released although the file number is now 0; the destructor cannot
         // take the number as the sign that something was opened.
         f.SetFile(0);
       }},
      {"opened, a page list of 2000 records",
       [](AscFlt& f) {
         ASSERT_EQ(f.OpenFile(0), 1);
         // The object's own page number is the loop counter, because SaveState stores its record
         // for the current page. The list grows to 2000 records, all of which must be released.
         for (f.current_page = 0; f.current_page < 2000; ++f.current_page) f.SaveState();
       }},
      {"opened twice",
       [](AscFlt& f) {
         ASSERT_EQ(f.OpenFile(0), 1);
         // The second open must not lose the buffers of the first, which would stay in use after
         // the delete.
         ASSERT_EQ(f.OpenFile(0), 1);
       }},
      {"a normalised search text", [](AscFlt& f) { f.search_normalized = new char16_t[20000]; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A quarter of a block leaves space for small changes in the heap, while a single lost buffer,
    // at least one block long, exceeds it.
    EXPECT_LT(HeapLeftBy(c.life), static_cast<std::ptrdiff_t>(kSmallestBuffer / 4));
  }
}

TEST(AscFltObject, DestructorTracesNothingAndDrawsNothing) {
  bdt::RecordingSink sink(true);
  HBdt bdt = bdt::CreateContext(&sink);
  HSess sess = wser::CreateSession();
  MemFile file("abc");
  FltBase* f = GetAscFlt(file.file_number(), bdt, sess, file.io());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->OpenFile(0), 1);
  // Opening may have recorded calls, so the sink is emptied; tracing starts only afterwards, which
  // leaves the delete as the one thing observed.
  sink.Clear();
  std::vector<std::string> trace;
  wser::TraceToCallback([&](std::string_view t) { trace.emplace_back(t); });
  delete f;
  wser::TraceOff();
  EXPECT_TRUE(sink.calls().empty());
  EXPECT_TRUE(trace.empty());
  // The session and the context go last, since the filter holds both until it is deleted.
  wser::DestroySession(sess);
  bdt::DestroyContext(bdt);
}

// Global because the hook is a plain function that can carry no state. Each part of the test sets
// both numbers before installing it.
std::size_t g_allocations = 0;
std::size_t g_fail_from = 0;  // allocations from this one on fail

void* CountingAlloc(std::size_t size) {
  ++g_allocations;
  // The count is raised before the comparison, so 1 refuses the very first request and 1000 lets
  // the first 999 through.
  return g_allocations >= g_fail_from ? nullptr : std::malloc(size);
}

TEST(Factory, GetAscFltUnderAFailingAllocator) {
  MemFile file("abc");
  g_allocations = 0;
  g_fail_from = 1;
  kxv::AllocHook previous = kxv::SetAllocHook(&CountingAlloc);
  FltBase* none = GetAscFlt(file.file_number(), nullptr, nullptr, file.io());
  // The previous hook is restored right after the one call, before any check can leave the test,
  // so later tests do not inherit the failing allocator.
  kxv::SetAllocHook(previous);
  // Failure is reported as a null pointer and not as an exception, so callers must test the
  // result.
  EXPECT_EQ(none, nullptr);
  // One request and no second try after the refusal.
  EXPECT_EQ(g_allocations, 1u);

  g_allocations = 0;
  g_fail_from = 1000;
  previous = kxv::SetAllocHook(&CountingAlloc);
  FltBase* made = GetAscFlt(file.file_number(), nullptr, nullptr, file.io());
  kxv::SetAllocHook(previous);
  ASSERT_NE(made, nullptr);
  // Also shows that making the object takes no buffers from this allocator.
  EXPECT_EQ(g_allocations, 1u) << "the object comes from the filter's allocator";
  EXPECT_EQ(made->GetFilterCode(), 2);
  // The delete runs under the previous hook again, so an object may outlive the hook it was made
  // with.
  delete made;
}

// The factory does not refuse the number 0 and stores it as given. A zeroed FltIo is enough here,
// as no file is opened.
TEST(Factory, FileNumberZeroStillMakesAnObject) {
  FltIo io{};
  FltBase* f = GetAscFlt(0, nullptr, nullptr, &io);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(static_cast<AscFlt*>(f)->file_number, 0);
  EXPECT_EQ(f->GetFilterCode(), 2);
  delete f;
}

}  // namespace
}  // namespace kxv::test

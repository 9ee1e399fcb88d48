// OpenFile: the byte-order mark, the first block, the document's state,
// the page list, the fonts, and what happens without a file or memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/kxvwser.h"
#include "input/allocator.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

using namespace std::string_literals;

class OpenFileTest : public FilterFixture {};

// One row is one file's content and the state expected right after OpenFile, then after one fetch.
struct BomCase {
  const char* name;
  std::string bytes;
  uint16_t code_page;  // after OpenFile; the host had set 1252
  uint16_t bom_len;
  bool has_char;   // the first GetNextChar delivers a character
  char16_t first;  // and this is it
  // Seeks and reads by OpenFile: the mark's, the first block's, and one
  // more of each where that block ends inside a character.
  std::size_t calls = 4;
};

TEST_F(OpenFileTest, ByteOrderMarks) {
  // Rows that hold a null byte use the s suffix, since a plain literal would end at its first null
  // when made a std::string. The literals are split before "A" because a hex escape takes every
  // hex digit after it, so \xFE followed by A would read as one number.
  const BomCase cases[] = {
      {"UTF-16LE mark",
       "\xFF\xFE"
       "A\0"s,
       1202, 2, true, u'A'},
      {"UTF-16BE mark", "\xFE\xFF\0A"s, 1200, 2, true, u'A'},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "A",
       1208, 3, true, u'A'},
      {"no mark", "abc", 1252, 0, true, u'a'},
      {"empty file", "", 1252, 0, false, 0},
      {"only FF", "\xFF", 1252, 0, true, 0x00FF},
      {"only FF FE", "\xFF\xFE", 1202, 2, false, 0},
      {"only FE FF", "\xFE\xFF", 1200, 2, false, 0},
      {"EF BB, cut UTF-8 mark", "\xEF\xBB", 1252, 0, true, 0x00EF},
      {"FE FF then half a unit", "\xFE\xFF\0"s, 1200, 2, true, 0xFFFD, 6},
      {"EF BB BF only", "\xEF\xBB\xBF", 1208, 3, false, 0},
  };
  for (const BomCase& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.bytes);
    flt().state.code_page = 1252;
    ASSERT_EQ(flt().OpenFile(0), 1);
    EXPECT_EQ(flt().state.code_page, c.code_page);
    EXPECT_EQ(flt().bom_length, c.bom_len);
    // Reading a block does not move the position, only handing out units does. For the UTF-8 row
    // it is 3 here and becomes 4 once "A" is fetched.
    EXPECT_EQ(flt().state.position, c.bom_len);
    // The mark is read at 0, three bytes; the first block after the mark.
    const auto& calls = file->calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0].kind, 'S');
    EXPECT_EQ(calls[0].value, 0u);
    EXPECT_EQ(calls[1].kind, 'R');
    EXPECT_EQ(calls[1].value, 3u);
    EXPECT_EQ(calls[2].kind, 'S');
    EXPECT_EQ(calls[2].value, c.bom_len);
    EXPECT_EQ(calls[3].kind, 'R');
    EXPECT_EQ(calls[3].value, AscFlt::kBlockBytes);
    // Counted before the fetch below, because a fetch at the end of the file seeks and reads
    // again. In the half-unit row the block read gets one byte, which is no whole unit, so a
    // second seek and read make six calls.
    EXPECT_EQ(calls.size(), c.calls);
    const uint16_t answer = flt().GetNextChar(1);
    // GetNextChar answers 0 when it delivers a unit and 1 at the end, the reverse of OpenFile,
    // which answers 1 for success.
    EXPECT_EQ(answer, c.has_char ? 0 : 1);
    EXPECT_EQ(flt().current, c.first);
    if (!c.has_char) {
      EXPECT_EQ(flt().state.position, c.bom_len) << "FPos stays at the end";
    }
  }
}

TEST_F(OpenFileTest, MarkReadThatAnswersMoreThanAskedMeansNoMark) {
  Make(
      "\xFF\xFE"
      "A\0"s);
  // Only the mark's read asks for three bytes, so it alone gets the false count of 4 and the block
  // read stays honest. The bytes do begin with a UTF-16LE mark, so a code page of 1202 would mean
  // that the count was ignored.
  file->set_read_override(
      [](uint32_t, uint32_t asked, uint32_t honest) { return asked == 3 ? 4u : honest; });
  flt().state.code_page = 1252;
  ASSERT_EQ(flt().OpenFile(0), 1);
  EXPECT_EQ(flt().bom_length, 0);
  EXPECT_EQ(flt().state.code_page, 1252);
}

TEST_F(OpenFileTest, NoFileNumber) {
  Make("abc");
  flt().SetFile(0);
  sink.Clear();
  ClearTrace();
  // The refusal comes before any buffer, list, font or file call, and leaves a trace line but no
  // message to the user.
  EXPECT_EQ(flt().OpenFile(0), 0);
  EXPECT_EQ(trace, std::vector<std::string>{"\n*** Invalid ASCII file"});
  EXPECT_EQ(flt().raw, nullptr);
  EXPECT_EQ(flt().decoded, nullptr);
  EXPECT_EQ(flt().offsets, nullptr);
  EXPECT_EQ(flt().page_list, nullptr);
  EXPECT_TRUE(sink.calls().empty()) << "no font is bound";
  EXPECT_TRUE(file->calls().empty());
  EXPECT_TRUE(messages.empty());

  // A number given afterwards makes the object usable.
  flt().SetFile(file->file_number());
  ASSERT_EQ(flt().OpenFile(0), 1);
  EXPECT_EQ(ReadUnits(), u"abc");
}

TEST_F(OpenFileTest, ResetsTheDocumentStateAndKeepsTheLayout) {
  Make("abc");
  AscFlt& f = flt();
  // Each field that OpenFile resets first gets a value other than its reset value, so that a field
  // left alone shows up below.
  f.current = u'q';
  f.state.emphasis = 1;
  f.state.line_no = 33;
  f.state.spacing_numerator = 5;
  f.state.spacing_denominator = 9;
  f.state.at_end = 1;
  f.run_length = 17;
  f.search_text = u"zz";
  f.search_length = 2;
  f.document_begun = 1;
  f.state.cpi = 17;
  f.state.local_font = 1;
  f.state.lines_per_page = 66;
  f.state.line_spacing = 180;
  f.state.margin_top = 100;
  f.state.margin_left = 200;
  f.current_page = 4;
  ASSERT_EQ(f.OpenFile(0), 1);
  EXPECT_EQ(f.current, 0);
  EXPECT_EQ(f.state.emphasis, 0u);
  EXPECT_EQ(f.state.line_no, 0);
  EXPECT_EQ(f.state.spacing_numerator, 12);
  EXPECT_EQ(f.state.spacing_denominator, 72);
  EXPECT_EQ(f.state.at_end, 0u);
  EXPECT_EQ(f.run_length, 0);
  EXPECT_EQ(f.run_at, f.run_units);
  EXPECT_EQ(f.search_text, nullptr);
  EXPECT_EQ(f.search_length, 0);
  EXPECT_EQ(f.document_begun, 0u);
  // What the host or the printer set stays.
  EXPECT_EQ(f.state.cpi, 17);
  EXPECT_EQ(f.state.local_font, 1u);
  EXPECT_EQ(f.state.lines_per_page, 66);
  EXPECT_EQ(f.state.line_spacing, 180);
  EXPECT_EQ(f.state.margin_top, 100u);
  EXPECT_EQ(f.state.margin_left, 200u);
  // The page number survives although opening empties the page list, so a caller that wants the
  // first page has to go there itself.
  EXPECT_EQ(f.current_page, 4u);
}

TEST_F(OpenFileTest, FirstBlockInHandAndFontsBound) {
  Make("\xEF\xBB\xBFhello");
  sink.Clear();
  ASSERT_EQ(flt().OpenFile(0), 1);
  EXPECT_EQ(flt().units_left, 5);
  EXPECT_EQ(flt().decoded_count, 5);
  // The block's file position counts the mark's three bytes, while the five units and five bytes
  // are those of "hello" alone.
  EXPECT_EQ(flt().last_read_pos, 3u);
  EXPECT_EQ(flt().last_bytes_read, 5);
  EXPECT_EQ(flt().next_unit, flt().decoded);
  EXPECT_EQ(flt().raw_next, nullptr) << "the whole block was translated";
  // The fonts carry code page 1208, which comes from the mark, so they must be bound after the
  // mark is read.
  const std::vector<std::string> fonts = {
      "FNT_MapObj(\"\",1208,0,1,416,0,0,80,0,0,0)",  "FNT_MapObj(\"\",1208,0,2,416,0,0,80,0,0,0)",
      "FNT_MapObj(\"\",1208,0,3,416,0,0,100,0,0,0)", "FNT_MapObj(\"\",1208,0,4,416,0,0,100,0,0,0)",
      "FNT_MapObj(\"\",1208,0,5,416,0,0,120,0,0,0)", "FNT_MapObj(\"\",1208,0,6,416,0,0,120,0,0,0)",
      "FNT_MapObj(\"\",1208,0,7,416,0,0,100,0,0,0)",
  };
  EXPECT_EQ(sink.Texts(), fonts);
}

TEST_F(OpenFileTest, CreatesAnEmptyPageList) {
  Open("abc");
  ASSERT_NE(flt().page_list, nullptr);
  EXPECT_EQ(LISTGet(flt().page_list, 0), nullptr);
}

TEST_F(OpenFileTest, SecondOpenReusesBuffersAndEmptiesTheSameList) {
  Open("abc\ndef");
  AscFlt& f = flt();
  const uint8_t* raw = f.raw;
  const char16_t* decoded = f.decoded;
  const uint32_t* offsets = f.offsets;
  const HList list = f.page_list;
  ASSERT_NE(list, nullptr);
  // SaveState files its record under current_page, so this puts one at index 3 for the second
  // opening to remove.
  f.current_page = 3;
  f.SaveState();
  ASSERT_NE(LISTGet(list, 3), nullptr);
  // Moves the position off 0, so that the check for 0 after the second opening proves a rewind.
  ASSERT_EQ(f.GetNextChar(1), 0);

  ASSERT_EQ(f.OpenFile(0), 1);
  EXPECT_EQ(f.raw, raw);
  EXPECT_EQ(f.decoded, decoded);
  EXPECT_EQ(f.offsets, offsets);
  EXPECT_EQ(f.page_list, list);
  EXPECT_EQ(LISTGet(list, 3), nullptr) << "the list was emptied";
  EXPECT_EQ(f.state.position, 0u);
  EXPECT_EQ(ReadUnits(), u"abc\ndef") << "reading starts over";
}

std::size_t g_allocations = 0;
std::size_t g_failing = 0;  // the allocation that fails, counted from 1

// The count goes up before it is compared: with g_failing at 2, calls 1 and 3 get memory and call
// 2 gets null.
void* FailOne(std::size_t size) {
  return ++g_allocations == g_failing ? nullptr : std::malloc(size);
}

TEST_F(OpenFileTest, BufferAllocationFailureShowsMessage1325) {
  for (std::size_t failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
    // Each round needs a new object, because one that already had buffers would keep them and ask
    // for fewer than three.
    Make("abc");
    messages.clear();
    sink.Clear();
    g_allocations = 0;
    g_failing = failing;
    // The hook is in place for this one call only, so other allocations are not counted and the
    // later OpenFile can succeed.
    const AllocHook previous = SetAllocHook(&FailOne);
    const uint16_t answer = flt().OpenFile(0);
    SetAllocHook(previous);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(g_allocations, 3u) << "all three buffers are asked for";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].number, 1325u);
    EXPECT_FALSE(messages[0].text.empty());
    // The buffers are asked for in the order raw, decoded, offsets. One failure neither stops the
    // later requests nor gives back the buffers already had.
    EXPECT_EQ(flt().raw == nullptr, failing == 1);
    EXPECT_EQ(flt().decoded == nullptr, failing == 2);
    EXPECT_EQ(flt().offsets == nullptr, failing == 3);
    EXPECT_TRUE(file->calls().empty()) << "nothing is read";
    EXPECT_EQ(flt().page_list, nullptr);
    EXPECT_TRUE(sink.calls().empty()) << "no font is bound";
    // The reader has nothing to read into and stands at the end.
    EXPECT_EQ(flt().GetNextChar(1), 1);
    EXPECT_TRUE(file->calls().empty());

    // A later OpenFile keeps the buffers that were had.
    const uint8_t* raw = flt().raw;
    ASSERT_EQ(flt().OpenFile(0), 1);
    // In the first round raw itself was refused, so there is no earlier pointer to compare.
    if (raw != nullptr) {
      EXPECT_EQ(flt().raw, raw);
    }
    EXPECT_EQ(ReadUnits(), u"abc");
    EXPECT_EQ(messages.size(), 1u);
  }
}

}  // namespace
}  // namespace kxv::test

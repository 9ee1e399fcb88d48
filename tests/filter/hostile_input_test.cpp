// Documents and hosts that try to break the filter: floods of control
// codes, enormous lines, broken encodings, extreme settings and file
// functions that fail, lie or give short counts. Each case states its
// outcome: the pages, the text drawn, and a bound on the work done,
// counted in file reads rather than timed.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "bdt/include/kxv/page_sink.h"
#include "bdt/output/recording_sink.h"
#include "host/kxvwser.h"
#include "tests/support/expected_text.h"
#include "tests/support/filter_fixture.h"
#include "wser/wser_host.h"

namespace kxv::test {
namespace {

using namespace std::string_literals;

constexpr uint32_t kBlock = AscFlt::kBlockBytes;

// Keeps only counts and the drawn text, so that a million pages cost no
// more than their text.
class TallySink : public bdt::PageSink {
 public:
  void BeginPage() override { ++pages; }
  void EndPage() override { ++page_ends; }
  void MoveBaseline(int32_t advance) override {
    ++line_moves;
    if (advance != 0) ++nonzero_moves;
  }
  void WriteRun(std::u16string_view units, bool) override { text.append(units); }

  uint64_t pages = 0;
  uint64_t page_ends = 0;
  uint64_t line_moves = 0;
  uint64_t nonzero_moves = 0;
  std::u16string text;
};

struct Outcome {
  uint32_t scanned_pages = 0;
  uint64_t drawn_pages = 0;
  std::u16string drawn;
  std::size_t reads = 0;  // Read calls of the scan and the drawing together
};

std::string Utf16Le(std::u16string_view units) {
  std::string s;
  for (char16_t u : units) {
    s.push_back(static_cast<char>(u & 0xFF));
    s.push_back(static_cast<char>(u >> 8));
  }
  return s;
}

std::string Cycle(std::size_t size) {
  std::string s(size, ' ');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

std::u16string Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// A file of `size` bytes: lines of 79 letters and a line feed.
std::string TextLines(std::size_t size) {
  std::string s = Cycle(size);
  for (std::size_t i = 79; i < size; i += 80) s[i] = '\n';
  return s;
}

std::u16string WithoutLineFeeds(std::string_view s) {
  std::u16string out;
  for (char c : s) {
    if (c != '\n') out.push_back(static_cast<unsigned char>(c));
  }
  return out;
}

class HostileInputTest : public FilterFixture {
 protected:
  ~HostileInputTest() override { bdt::SetSink(bdt, &sink); }

  // Opens `bytes` (in `code_page`, when not 0), scans it, and draws every
  // page in one CvtFile into the tally. The trace stays off: a million
  // pages would write millions of entries.
  Outcome ScanAndDrawAll(std::string bytes, uint16_t code_page,
                         const MemFile::ReadOverride& host = nullptr) {
    wser::TraceOff();
    bdt::SetSink(bdt, &tally);
    Make(std::move(bytes));
    if (host) file->set_read_override(host);
    if (code_page != 0) flt().SetCodePage(code_page);
    EXPECT_EQ(flt().OpenFile(0), 1);
    file->clear_calls();
    Outcome o;
    flt().ScnFile();
    uint32_t one = 0;
    o.scanned_pages = flt().GetPos(0, &one);
    bdt::SetPageEndAnswers(bdt, {}, 1);
    flt().SetPos(0, 0);
    flt().CvtFile();
    o.drawn_pages = tally.pages;
    EXPECT_EQ(tally.page_ends, tally.pages) << "every page begun is ended";
    o.drawn = tally.text;
    for (const auto& call : file->calls()) o.reads += call.kind == 'R';
    return o;
  }

  TallySink tally;
};

// Reads a whole pass over a file of `size` bytes may take: one per block,
// one more for a character cut by a block's end, and the final empty one.
std::size_t PassReads(std::size_t size) { return 2 * (size / kBlock + 1) + 2; }

struct DocCase {
  const char* name;
  std::string bytes;
  uint16_t code_page;  // set before OpenFile; 0: the byte-order mark decides
  uint32_t pages;
  std::u16string drawn;  // every readable character, once, in order
};

TEST_F(HostileInputTest, HostileDocuments) {
  const std::string ten_mb = Cycle(10u << 20);
  const std::vector<DocCase> cases = {
      // Each ESC takes the next one as its command, which is unknown and
      // dropped; the last ESC meets the end of the file.
      {"only ESC bytes", std::string(100001, '\x1b'), 1252, 1, u""},
      // Every form feed but the last ends a page.
      {"a million form feeds", std::string(1000000, '\f'), 1252, 1000000, u""},
      {"a 10 MB line without a line feed", ten_mb, 1252, 1, Widen(ten_mb)},
      // The two bytes of the cut euro sign can never make a character:
      // they are drawn as one U+FFFD after everything before them.
      {"UTF-8 cut in the middle of its last character",
       "\xEF\xBB\xBF"
       "abc\xE2\x82\xAC"
       "\xE2\x82",
       0, 1, u"abc\u20AC\uFFFD"},
      // A lone or reversed surrogate becomes U+FFFD; the pair after them
      // still decodes.
      {"lone and reversed surrogates in UTF-16",
       "\xFF\xFE" + Utf16Le(u"a\xD800"
                            u"b\xDC00\xD800"
                            u"c\xD83D\xDE00"
                            u"d"),
       0, 1, u"a\uFFFDb\uFFFD\uFFFDc\U0001F600d"},
      // The odd last byte is half a unit: one U+FFFD.
      {"an odd byte count in UTF-16",
       "\xFF\xFE"
       "a\0b\0c"s,
       0, 1, u"ab\uFFFD"},
      {"a lead byte at the end of a Shift_JIS file", "ab\x81", 932, 1, u"ab\uFFFD"},
      // The block ends between the two units of the pair; the pair is read
      // whole from the next block.
      {"a surrogate pair cut by the end of a block",
       "\xFF\xFE" + Utf16Le(std::u16string(kBlock / 2 - 1, u'a') + u"\U0001F600z"), 0, 1,
       std::u16string(kBlock / 2 - 1, u'a') + u"\U0001F600z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tally = TallySink();
    const std::size_t size = c.bytes.size();
    const Outcome o = ScanAndDrawAll(c.bytes, c.code_page);
    EXPECT_EQ(o.scanned_pages, c.pages);
    EXPECT_EQ(o.drawn_pages, c.pages);
    EXPECT_EQ(o.drawn.size(), c.drawn.size());
    EXPECT_TRUE(o.drawn == c.drawn) << "the drawn text differs";
    EXPECT_LE(o.reads, 2 * PassReads(size));
    // Whatever the filter decodes, drawing shows exactly the decoded text
    // less what the control codes and escape sequences take.
    std::string_view body(c.bytes);
    body.remove_prefix(flt().bom_length);
    EXPECT_TRUE(o.drawn == DrawnUnits(DecodeWhole(bdt, flt().state.code_page, body).units));
  }
}

// ESC "C" NUL NUL sets zero lines per page: every line feed ends a page,
// and nothing follows the last one.
TEST_F(HostileInputTest, MillionLineFeedPagesKeepAboutOneRecordEach) {
  const uint32_t kPages = 1000000;
  const std::size_t before = mallinfo2().uordblks;
  const Outcome o = ScanAndDrawAll(
      "\x1b"
      "C\0\0"s +
          std::string(kPages, '\n'),
      1252);
  const std::size_t after = mallinfo2().uordblks;
  ASSERT_EQ(o.scanned_pages, kPages);
  EXPECT_EQ(o.drawn_pages, kPages);
  EXPECT_EQ(tally.line_moves, kPages);
  EXPECT_TRUE(o.drawn.empty());
  EXPECT_LE(o.reads, 2 * PassReads(kPages + 3));
  // The list may hold up to twice what it needs while it grows; the file
  // itself (a megabyte) is held by the test.
  const std::size_t record_bytes = std::size_t{kPages} * sizeof(PageState);
  EXPECT_LE(after > before ? after - before : 0, 2 * record_bytes + (2u << 20))
      << "heap in use grew by more than two records per page";
  // Every record is there and the last one starts at the last line feed.
  const auto* last = static_cast<const PageState*>(LISTGet(flt().page_list, kPages - 1));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->FPos, 4 + kPages - 1);
  EXPECT_EQ(LISTGet(flt().page_list, kPages), nullptr);
}

TEST_F(HostileInputTest, LinesPerInch65535GivesNoAdvanceAndNoCrash) {
  // 1440 / 65535 is 0: lines do not move down, and the inch form of ESC
  // "C" divides by that spacing. Any number of lines fits on a page.
  Make(
      "a\nb\x1b"
      "C\0\x02"s +
      "c\nd\n" + std::string(200, '\n') + "e");
  flt().SetLinesPerInch(65535);
  ASSERT_EQ(flt().OpenFile(0), 1);
  EXPECT_EQ(flt().state.line_spacing, 0);
  flt().ScnFile();
  uint32_t one = 0;
  EXPECT_EQ(flt().GetPos(0, &one), 1u);
  EXPECT_GT(flt().state.lines_per_page, 200) << "a zero spacing must not make pages of no lines";
  tally = TallySink();
  bdt::SetSink(bdt, &tally);
  flt().SetPos(0, 0);
  flt().CvtFile();
  EXPECT_EQ(tally.pages, 1u);
  EXPECT_EQ(tally.line_moves, 203u);
  EXPECT_EQ(tally.nonzero_moves, 0u);
  EXPECT_TRUE(tally.text == u"abcde");
}

TEST_F(HostileInputTest, FontNameOfAThousandCharactersKeeps35) {
  std::u16string name;
  for (int i = 0; i < 1000; ++i) name.push_back(static_cast<char16_t>(u'A' + i % 26));
  Open("text");
  flt().SetFontName(name.c_str());
  EXPECT_TRUE(std::u16string(flt().font_name) == name.substr(0, 35));
  EXPECT_EQ(flt().font_name[AscFlt::kFontNameUnits - 1], 0);
  // The field after the name is untouched.
  EXPECT_EQ(flt().search_option, 0u);
  for (uint32_t id = 1; id <= 7; ++id) {
    const bdt::FontBinding* bound = bdt::BoundFont(bdt, id);
    ASSERT_NE(bound, nullptr);
    EXPECT_TRUE(bound->face == name.substr(0, 35)) << "local font id " << id;
  }
}

struct HostCase {
  const char* name;
  std::string bytes;
  uint16_t code_page;
  MemFile::ReadOverride host;
  uint32_t pages;
  std::u16string drawn;
};

TEST_F(HostileInputTest, HostileFileFunctions) {
  const std::string lines = TextLines(40000);  // 500 lines: 9 pages
  const std::string first_block = lines.substr(0, kBlock);
  const std::string euros = "\xEF\xBB\xBF" + []() {
    std::string s;
    for (int i = 0; i < 2000; ++i) s += "\xE2\x82\xAC";
    return s;
  }();
  const std::vector<HostCase> cases = {
      // A read that fails is the end of the file: what came before it is
      // drawn, and nothing spins on the failure.
      {"Read answers 0 from the second block on", lines, 1252,
       [](uint32_t pos, uint32_t, uint32_t honest) { return pos >= kBlock ? 0 : honest; }, 4,
       WithoutLineFeeds(first_block)},
      // More than was asked is an error indication, not data: the end.
      {"Read answers one more than asked for the second block", lines, 1252,
       [](uint32_t pos, uint32_t asked, uint32_t honest) {
         return pos == kBlock ? asked + 1 : honest;
       },
       4, WithoutLineFeeds(first_block)},
      {"Read answers 0xFFFFFFFF for every block", lines, 1252,
       [](uint32_t, uint32_t asked, uint32_t honest) {
         return asked == kBlock ? 0xFFFFFFFFu : honest;
       },
       1, u""},
      // A short count in the middle is not the end: the next read goes on
      // from the first byte not yet delivered.
      {"Read gives fewer bytes than asked in the middle", lines, 1252,
       [](uint32_t pos, uint32_t, uint32_t honest) {
         return pos == kBlock ? std::min<uint32_t>(honest, 1000) : honest;
       },
       9, WithoutLineFeeds(lines)},
      // The same, where the short count ends inside a character.
      {"Read gives fewer bytes than asked, inside a UTF-8 character", euros, 0,
       [](uint32_t pos, uint32_t asked, uint32_t honest) {
         return pos == 3 && asked == kBlock ? std::min<uint32_t>(honest, 1000) : honest;
       },
       1, std::u16string(2000, u'\u20AC')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tally = TallySink();
    const Outcome o = ScanAndDrawAll(c.bytes, c.code_page, c.host);
    EXPECT_EQ(o.scanned_pages, c.pages);
    EXPECT_EQ(o.drawn_pages, c.pages);
    EXPECT_EQ(o.drawn.size(), c.drawn.size());
    EXPECT_TRUE(o.drawn == c.drawn) << "the drawn text differs";
    EXPECT_LE(o.reads, 2 * PassReads(c.bytes.size()) + 2);
  }
}

}  // namespace
}  // namespace kxv::test

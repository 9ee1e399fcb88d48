// The page scan: the records it stores, its brackets and traces, and the
// bulk skip over plain text against the walk unit by unit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "host/kxvwser.h"
#include "host/page_state.h"
#include "host/printer_state.h"
#include "render/scan.h"
#include "tests/support/doc_generator.h"
#include "tests/support/filter_fixture.h"

namespace kxv::test {
namespace {

using namespace std::string_literals;

// Runs ScnFile over small literal files and larger generated ones and inspects what it leaves
// behind. The scan walks the text from the start with drawing off, stores a record for each page
// it counts and ends with the current page equal to that count, which the helpers use as their
// loop bound. The walk can go unit by unit or skip plain text in bulk. Scan runs a document in one
// of these modes and gathers the results in an Outcome, so that two runs can be compared field by
// field.
class ScanTest : public FilterFixture {
 protected:
  // The switch is not part of the filter, so a test that turned it off would otherwise pass that
  // on to the tests after it.
  ~ScanTest() override { SetScanBulkSkip(true); }

  // The stored record of `page`, as the printer state it holds.
  PrinterState Record(uint32_t page) {
    PageState st{};
    const void* r = LISTGet(flt().page_list, page);
    EXPECT_NE(r, nullptr) << "no record of page " << page;
    // Without a record the state stays zeroed and the test goes on, with the failure already noted
    // above.
    if (r != nullptr) std::memcpy(&st, r, sizeof st);
    return FromPageState(st);
  }

  std::vector<uint32_t> RecordPositions() {
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < flt().current_page; ++k) out.push_back(Record(k).position);
    return out;
  }

  // Everything the scan leaves that anyone can see.
  struct Outcome {
    std::vector<std::string> calls;
    std::vector<std::string> trace;
    std::vector<std::vector<uint8_t>> records;
    uint32_t pages, fpos, last_read_pos;
    uint16_t current, left, last_bytes_read;
    std::ptrdiff_t char_at, next_at;
  };

  Outcome Scan(const GeneratedDoc& doc, bool bulk) {
    Make(doc.bytes);
    // Code page 0 in a document means that the filter keeps the one it has.
    if (doc.code_page != 0) flt().SetCodePage(doc.code_page);
    EXPECT_EQ(flt().OpenFile(0), 1);
    // Opening may leave calls and traces too; clearing here limits the outcome to those of the
    // scan.
    sink.Clear();
    ClearTrace();
    SetScanBulkSkip(bulk);
    EXPECT_EQ(flt().ScnFile(), 0);
    Outcome o;
    o.calls = sink.Texts();
    o.trace = trace;
    AscFlt& f = flt();
    for (uint32_t k = 0; k < f.current_page; ++k) {
      const auto* r = static_cast<const uint8_t*>(LISTGet(f.page_list, k));
      // Copies the bytes, so that the records of the first run can still be compared after the
      // second run has made its own filter.
      o.records.emplace_back(r, r + sizeof(PageState));
    }
    o.pages = f.current_page;
    o.fpos = f.state.position;
    o.last_read_pos = f.last_read_pos;
    o.current = f.current;
    o.left = f.units_left;
    o.last_bytes_read = f.last_bytes_read;
    // Kept as offsets into the decoded buffer, because the addresses themselves may differ between
    // two runs.
    o.char_at = f.current_at - f.decoded;
    o.next_at = f.next_unit - f.decoded;
    return o;
  }
};

TEST_F(ScanTest, RecordsStartAtEveryPage) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint32_t> starts;
  };
  const std::string lf60(60, '\n');
  // Starts are byte offsets in the file, marks included. A form feed right after a filled page
  // belongs to that page: 60 line feeds, then a form feed at 60, start the next page at 61. A CR
  // in between undoes this, and the pages start at 60 and 62. Line ends alone after a page end do
  // not make a page, but if text follows, the page starts at the first of those line ends. The
  // block-end cases repeat this where the scan must read on to decide.
  const Case cases[] = {
      {"empty file", "", {0}},
      {"UTF-8 mark only", "\xEF\xBB\xBF", {3}},
      {"UTF-16 mark only", "\xFF\xFE", {2}},
      {"long text without breaks", std::string(40000, 'a'), {0}},
      {"form feed last", "ab\f", {0}},
      {"form feed with text after it", "ab\fcd", {0, 3}},
      {"form feed first", "\fab", {0, 1}},
      {"two form feeds", "a\f\fb", {0, 2, 3}},
      {"filled page, then text", lf60 + "x", {0, 60}},
      {"filled page, then form feed", lf60 + "\fx", {0, 61}},
      {"filled page last in the file", lf60, {0}},
      {"filled page, then a line feed", lf60 + "\n", {0}},
      {"two filled pages", lf60 + lf60, {0, 60}},
      {"form feed, then line ends", "a\f\n\r\n\n", {0}},
      {"form feed, then a blank", "a\f\n ", {0, 2}},
      {"form feed, then an escape sequence",
       "a\f\n\x1B"
       "E",
       {0, 2}},
      {"form feed alone", "\f", {0}},
      {"filled page, CR, form feed", lf60 + "\r\fx", {0, 60, 62}},
      {"after a UTF-8 mark",
       "\xEF\xBB\xBF"
       "a\fb",
       {3, 5}},
      {"form feed across a block end",
       std::string(AscFlt::kBlockBytes - 1, 'a') + "\fb",
       {0, AscFlt::kBlockBytes}},
      {"line ends after a form feed at a block end",
       std::string(AscFlt::kBlockBytes - 1, 'a') + "\f\n\n",
       {0}},
      {"line ends, then text, after a form feed at a block end",
       std::string(AscFlt::kBlockBytes - 1, 'a') + "\f\n\nb\fc",
       {0, AscFlt::kBlockBytes, AscFlt::kBlockBytes + 4}},
      {"line ends across a block end, then text",
       std::string(AscFlt::kBlockBytes - 3, 'a') + "\f\n\n\nb\fc",
       {0, AscFlt::kBlockBytes - 2, AscFlt::kBlockBytes + 3}},
      {"line ends across a block end, then nothing",
       std::string(AscFlt::kBlockBytes - 3, 'a') + "\f\n\n\n\r\n",
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The context keeps the code page of the last marked file for code
    // page 0; a file without a mark is given its own.
    Make(c.bytes);
    flt().SetCodePage(1252);
    ASSERT_EQ(flt().OpenFile(0), 1);
    EXPECT_EQ(flt().ScnFile(), 0);
    EXPECT_EQ(flt().current_page, c.starts.size());
    EXPECT_EQ(RecordPositions(), c.starts);
    // The count is one past the last record, so the list must hold nothing under it.
    EXPECT_EQ(LISTGet(flt().page_list, flt().current_page), nullptr);
    EXPECT_EQ(flt().state.at_end, 1u);
    uint32_t one = 0;
    EXPECT_EQ(flt().GetPos(0, &one), c.starts.size());
  }
}

TEST_F(ScanTest, BracketsTheWalkWithDrawingOff) {
  Open("a\fb");
  sink.Clear();
  ClearTrace();
  flt().ScnFile();
  EXPECT_EQ(sink.Texts(),
            (std::vector<std::string>{"DOC_Imaging(0)", "DOC_Begin()", "PAG_Begin(0)", "PAG_End()",
                                      "PAG_Begin(0)", "PAG_End()", "DOC_End()", "DOC_Imaging(1)"}));
  // The flag of a call shows drawing as it stands once the call is made. DOC_Imaging(1) is left
  // out because it turns drawing back on.
  for (const auto& call : sink.calls()) {
    if (call.text != "DOC_Imaging(1)") {
      EXPECT_FALSE(call.imaging) << call.text;
    }
  }
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front(), "\n AscScnFile - ENTER");
  EXPECT_EQ(trace.back(), "\n ASCScnFile - EXIT");
  EXPECT_EQ(TraceCount("\n- DOC_End"), 1u);
  EXPECT_EQ(TraceCount("\n---- FF "), 1u);
  // No text is drawn or traced, and the run and the document stay alone.
  EXPECT_EQ(TraceCount("\n     TEXT: "), 0u);
  EXPECT_EQ(flt().run_length, 0);
  // The scan sends DOC_Begin but does not mark the document as begun.
  EXPECT_EQ(flt().document_begun, 0u);
}

TEST_F(ScanTest, OnlyLayoutCodesReachTheirHandlers) {
  // The s suffix keeps the embedded NUL. Without it the string would end there, and the codes
  // after it would never be scanned. The literal is split so that the letters b and E are not read
  // as further hexadecimal digits of the escapes.
  Open(
      "a\r\t\b\x0B\x0E\x11\x13\x14\x00"
      "b\x0F\x12\x1B"
      "Ec"s);
  ClearTrace();
  flt().ScnFile();
  for (const char* skipped : {"\n---- CR ", "\n---- HT ", "\n---- BS ", "\n---- VT ", "\n---- SO ",
                              "\n---- DC1  ", "\n---- DC3  ", "\n---- DC4  ", "\n---- NUL  "}) {
    EXPECT_EQ(TraceCount(skipped), 0u) << skipped;
  }
  // These three change pitch or emphasis, which later records depend on, so the scan has to carry
  // them out.
  EXPECT_EQ(TraceCount("\n---- SI "), 1u);
  EXPECT_EQ(TraceCount("\n---- DC2  "), 1u);
  EXPECT_EQ(TraceCount("\n---- ESCE "), 1u);
}

TEST_F(ScanTest, StateSetOnAPageReachesTheRecordsOfLaterPages) {
  // A record holds the state at the start of its page. The \x0F on page 0 sets pitch 17, which
  // first shows in record 1. The escape sequence on page 1 sets 5 lines per page, first seen in
  // record 2, and the codes on page 2 first show in record 3.
  Open(
      "a\x0F"
      "b\fc\x1B"
      "C\x05"
      "d\fe\x12\x1B"
      "E\ff");
  flt().ScnFile();
  ASSERT_EQ(flt().current_page, 4u);
  EXPECT_EQ(Record(0).cpi, 0);
  EXPECT_EQ(Record(1).cpi, 17);
  EXPECT_EQ(Record(1).lines_per_page, 60);
  EXPECT_EQ(Record(2).cpi, 17);
  EXPECT_EQ(Record(2).lines_per_page, 5);
  EXPECT_EQ(Record(3).cpi, 10);
  EXPECT_EQ(Record(3).emphasis, 1u);
  EXPECT_EQ(Record(3).lines_per_page, 5);
  // The end of the file is reached only after the last record is stored, so no record carries the
  // flag.
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Record(k).at_end, 0u) << k;
}

TEST_F(ScanTest, GoesOnWhateverThePageEndsAnswer) {
  Open("a\fb\fc");
  // Sets the answers to page ends to an empty list and 0; the three pages must be recorded just
  // the same.
  bdt::SetPageEndAnswers(bdt, {}, 0);
  flt().ScnFile();
  EXPECT_EQ(flt().current_page, 3u);
  EXPECT_EQ(RecordPositions(), (std::vector<uint32_t>{0, 2, 4}));
}

TEST_F(ScanTest, ScansFromTheStartWhereverTheReaderStands) {
  Open("a\fb\fc");
  flt().ScnFile();
  // Puts the reader at byte 2, and the fetch moves it on. A scan that went on from there would not
  // store 0 as the first start.
  flt().SetPos(1, 0);
  ASSERT_EQ(flt().GetNextChar(1), 0);
  flt().ScnFile();
  EXPECT_EQ(flt().current_page, 3u);
  EXPECT_EQ(RecordPositions(), (std::vector<uint32_t>{0, 2, 4}));
}

TEST_F(ScanTest, ShorterSecondScanLeavesTheOlderRecordsBeyondIt) {
  Open("a\fb\fc\fd");
  flt().ScnFile();
  ASSERT_EQ(flt().current_page, 4u);
  // Changes the file under the open filter. The second scan replaces records 0 and 1 and leaves 2
  // and 3, so the number of pages has to be taken from the current page and not from the list.
  file->bytes() = "a\fb";
  flt().ScnFile();
  EXPECT_EQ(flt().current_page, 2u);
  EXPECT_EQ(Record(1).position, 2u);
  EXPECT_EQ(Record(3).position, 6u);
}

TEST_F(ScanTest, BulkSkipLeavesWhatTheWalkUnitByUnitLeaves) {
  const DocEncoding encodings[] = {DocEncoding::kWindows1252, DocEncoding::kUtf8,
                                   DocEncoding::kCp932};
  for (DocEncoding encoding : encodings) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(testing::Message()
                   << "encoding " << static_cast<int>(encoding) << " seed " << seed);
      DocOptions options;
      options.encoding = encoding;
      // Sizes run from 37000 to 72000.
      options.size = 30000 + seed * 7000;
      const GeneratedDoc doc = GenerateDoc(seed, options);
      const Outcome slow = Scan(doc, false);
      const Outcome fast = Scan(doc, true);
      // With a single page there would be few records and page ends to compare, and agreement
      // would prove little.
      EXPECT_GT(slow.pages, 1u);
      EXPECT_EQ(fast.pages, slow.pages);
      EXPECT_EQ(fast.records, slow.records);
      EXPECT_EQ(fast.calls, slow.calls);
      EXPECT_EQ(fast.trace, slow.trace);
      EXPECT_EQ(fast.fpos, slow.fpos);
      EXPECT_EQ(fast.last_read_pos, slow.last_read_pos);
      EXPECT_EQ(fast.current, slow.current);
      EXPECT_EQ(fast.left, slow.left);
      EXPECT_EQ(fast.last_bytes_read, slow.last_bytes_read);
      EXPECT_EQ(fast.char_at, slow.char_at);
      EXPECT_EQ(fast.next_at, slow.next_at);
    }
  }
}

TEST_F(ScanTest, BulkSkipStopsOnEveryLayoutCode) {
  // Each layout code right after plain text, right at a block's start and
  // right at its end.
  const char codes[] = {'\n', '\f', '\x0F', '\x12', '\x1B'};
  for (char code : codes) {
    for (std::size_t at :
         {std::size_t{5}, std::size_t{AscFlt::kBlockBytes - 1}, std::size_t{AscFlt::kBlockBytes}}) {
      SCOPED_TRACE(testing::Message() << "code " << int(code) << " at " << at);
      GeneratedDoc doc;
      doc.code_page = 1252;
      // The E completes the escape sequence and is plain text after the other codes. The form feed
      // near the end adds a page, whose record shows a pitch or emphasis change that the skip
      // missed.
      doc.bytes = std::string(at, 'x') + code + "E" + std::string(20, 'y') + "\fz";
      const Outcome slow = Scan(doc, false);
      const Outcome fast = Scan(doc, true);
      EXPECT_EQ(fast.records, slow.records);
      EXPECT_EQ(fast.calls, slow.calls);
      EXPECT_EQ(fast.trace, slow.trace);
      // The closing form feed makes two pages; a form feed as the tested code makes a third.
      EXPECT_EQ(fast.pages, code == '\f' ? 3u : 2u);
    }
  }
}

}  // namespace
}  // namespace kxv::test

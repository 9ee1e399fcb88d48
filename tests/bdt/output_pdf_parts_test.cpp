// PDF pages drawn by several sinks into parts and put together: the file
// is the one a single sink writes, byte for byte, and a damaged part is
// named, leaving no file. Parts of several documents put together get an
// outline entry for each.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bdt/output/pdf_parts.h"
#include "tests/bdt/output_pdf_util.h"

namespace kxv::test {
namespace {

// Pages in every pitch, Latin, Japanese through the fallback face, marks
// that need shaping, a highlight.
std::vector<std::u16string> MixedPages() {
  std::vector<std::u16string> pages;
  // Page p carries the digit p + 1 and a row of p + 1 letters x, so no two pages are alike and a
  // page lost or moved changes the file. Nine pages keep the number to one digit; the cuts in the
  // tests below end at 9 to match.
  for (int p = 0; p < 9; ++p) {
    pages.push_back(u"page " + std::u16string(1, static_cast<char16_t>(u'1' + p)) + u"  \x02" +
                    u"hit\x03 e\u0301 \u65E5\u672C\u8A9E\n" + std::u16string(p + 1, u'x') +
                    u"\n\u0E01\u0E34 \u2603\n");
  }
  return pages;
}

// Draws the pages from begin up to but not including end into one sink and finishes it; with
// options.part set the result is a part instead of a whole file. A failed ASSERT in here returns
// from this function only, so the caller goes on.
void DrawPages(const bdt::OutputOptions& options, const std::vector<std::u16string>& pages,
               std::size_t begin, std::size_t end) {
  std::string error;
  auto sink = bdt::OpenOutput(options, &error);
  ASSERT_NE(sink, nullptr) << error;
  {
    OutputDriver d(sink.get());
    d.BindFonts(416);
    BDT_DOC_Begin(d.h());
    for (std::size_t i = begin; i < end; ++i) {
      // The font id follows the page's place in the whole document, not in the part: index 4 gets
      // id 5 whether one sink draws everything or a part begins there. Counting from begin would
      // give the parts other pitches than the whole file. Indexes 7 and 8 return to ids 1 and 2.
      d.DrawPage(pages[i], static_cast<uint16_t>(1 + i % 7));
    }
    BDT_DOC_End(d.h());
  }
  ASSERT_TRUE(sink->Finish(&error)) << error;
}

TEST_F(OutputPdf, PartsPutTogetherAreTheFileOfOneSink) {
  const auto pages = MixedPages();
  auto whole = PdfOptions(dir.File("whole.pdf"));
  whole.title = "mixed \u00e9.txt";
  DrawPages(whole, pages, 0, pages.size());
  struct Case {
    const char* name;
    std::vector<std::size_t> cuts;  // where each part begins, then the end
  };
  const Case cases[] = {
      {"one part", {0, 9}},
      {"two parts", {0, 4, 9}},
      {"a part per page", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> parts;
    // Neighbouring cuts bound a part: 0, 4, 9 gives pages 0 to 3 and 4 to 8, one part fewer than
    // there are cuts.
    for (std::size_t k = 0; k + 1 < c.cuts.size(); ++k) {
      auto part = whole;
      part.path = dir.File("part" + std::to_string(k));
      part.part = true;
      DrawPages(part, pages, c.cuts[k], c.cuts[k + 1]);
      parts.push_back(part.path);
    }
    auto joined = whole;
    joined.path = dir.File("joined.pdf");
    std::string error;
    ASSERT_TRUE(bdt::AssemblePdfParts(parts, joined, &error)) << error;
    // Compared as a bool so that a mismatch does not print two binary files into the log.
    EXPECT_TRUE(ReadFile(joined.path) == ReadFile(whole.path))
        << "the parts put together differ from the file of one sink";
  }
  if (HaveTool("qpdf")) {
    EXPECT_TRUE(RunTool("qpdf --check " + Quote(whole.path))) << "qpdf --check fails";
  }
}

TEST_F(OutputPdf, ADamagedPartIsNamedAndLeavesNoFile) {
  const auto pages = MixedPages();
  auto part = PdfOptions(dir.File("good"));
  part.part = true;
  DrawPages(part, pages, 0, 3);
  const std::string bytes = ReadFile(part.path);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The cases go from nothing at all to a single missing byte; the last one asks that a part's end
  // be checked and not just its pages.
  const Case cases[] = {
      {"empty", ""},
      {"not a part", "%PDF-1.7\n"},
      {"cut in a page", bytes.substr(0, bytes.size() / 2)},
      {"without its end", bytes.substr(0, bytes.size() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = dir.File("damaged");
    {
      std::FILE* f = std::fopen(damaged.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
      std::fclose(f);
    }
    auto out = PdfOptions(dir.File("out.pdf"));
    std::string error;
    // The good part goes first, so the message must pick out the second file and not simply name
    // the first.
    EXPECT_FALSE(bdt::AssemblePdfParts({part.path, damaged}, out, &error));
    EXPECT_NE(error.find(damaged), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(out.path));
  }
}

TEST_F(OutputPdf, PartsInMemoryPutTogetherAreTheFileOfOneSink) {
  const auto pages = MixedPages();
  auto whole = PdfOptions(dir.File("whole.pdf"));
  DrawPages(whole, pages, 0, pages.size());
  const std::vector<std::size_t> cuts = {0, 2, 5, 9};
  // Sized up front because the targets below point at these strings; growing the vector later
  // could move them.
  std::vector<std::string> bytes(cuts.size() - 1);
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    auto part = whole;
    part.part = true;
    part.target = bdt::OutputTarget::Memory(&bytes[k]);
    DrawPages(part, pages, cuts[k], cuts[k + 1]);
  }
  // The middle one also as a file: parts of either kind go together.
  auto file_part = whole;
  file_part.path = dir.File("part-file");
  file_part.part = true;
  DrawPages(file_part, pages, cuts[1], cuts[2]);
  // The same pages give the same bytes in a file and in memory, which is what lets one stand in
  // for the other below.
  ASSERT_EQ(ReadFile(file_part.path), bytes[1]);
  const std::vector<bdt::OutputTarget> mixed = {bdt::OutputTarget::Memory(&bytes[0]),
                                                bdt::OutputTarget::File(file_part.path),
                                                bdt::OutputTarget::Memory(&bytes[2])};
  auto joined = whole;
  joined.path = dir.File("joined.pdf");
  std::string error;
  ASSERT_TRUE(bdt::AssemblePdfParts(mixed, joined, &error)) << error;
  EXPECT_TRUE(ReadFile(joined.path) == ReadFile(whole.path))
      << "the parts put together differ from the file of one sink";

  const struct {
    const char* name;
    std::string bytes;
  } damaged[] = {
      {"empty", ""},
      {"cut in a page", bytes[2].substr(0, bytes[2].size() / 2)},
      {"without its end", bytes[2].substr(0, bytes[2].size() - 1)},
  };
  for (const auto& c : damaged) {
    SCOPED_TRACE(c.name);
    std::string broken = c.bytes;
    auto out = PdfOptions(dir.File("out.pdf"));
    EXPECT_FALSE(bdt::AssemblePdfParts(
        {bdt::OutputTarget::Memory(&bytes[0]), bdt::OutputTarget::Memory(&broken)}, out, &error));
    // A part in memory has no path to name, so the message is known by its wording.
    EXPECT_NE(error.find("incomplete or damaged"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(out.path));
  }
}

// The parts of `pages` cut at `cuts` (where each begins, then the end).
std::vector<std::string> DrawParts(ScratchDir& dir, const bdt::OutputOptions& base,
                                   const std::vector<std::u16string>& pages,
                                   const std::vector<std::size_t>& cuts, const std::string& stem) {
  std::vector<std::string> parts;
  // With cuts 0, 4, 7, 9 and the stem doc this draws doc0 with pages 0 to 3, doc1 with 4 to 6 and
  // doc2 with 7 and 8. The list keeps that order, which is the page order of the joined file.
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    auto part = base;
    part.path = dir.File(stem + std::to_string(k));
    part.part = true;
    DrawPages(part, pages, cuts[k], cuts[k + 1]);
    parts.push_back(part.path);
  }
  return parts;
}

TEST_F(OutputPdf, OutlineHasAnEntryPerDocumentAtItsFirstPage) {
  if (!HaveTool("mutool") || !HaveTool("qpdf")) GTEST_SKIP() << "mutool or qpdf is not installed";
  const auto pages = MixedPages();
  const auto base = PdfOptions(dir.File("base.pdf"));
  const std::vector<std::string> parts = DrawParts(dir, base, pages, {0, 4, 7, 9}, "doc");
  // Titles as a literal string with its escapes, and as UTF-16 with a
  // pair of surrogates; an entry past the last page is left out.
  const std::vector<bdt::PdfOutlineEntry> outline = {
      {"report (2).prn", 0},
      {"r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt", 4},
      {"back\\slash \xF0\x9F\x98\x80", 7},
      {"nothing", 9},
  };
  auto joined = base;
  joined.path = dir.File("outlined.pdf");
  std::string error;
  // Entries count pages from 0 across the joined file, so they match the cuts 0, 4 and 7; mutool
  // counts from 1 and shows them as 1, 5 and 8.
  ASSERT_TRUE(bdt::AssemblePdfParts(parts, joined, &error, outline)) << error;
  EXPECT_TRUE(RunTool("qpdf --check " + Quote(joined.path))) << "qpdf --check fails";
  const auto shown = RunTool("mutool show " + Quote(joined.path) + " outline");
  ASSERT_TRUE(shown);
  // mutool shows a backslash escaped, and the top left corner at the
  // reader's zoom as 0,0 with no zoom.
  EXPECT_EQ(*shown,
            "|\t\"report (2).prn\"\t#page=1&zoom=nan,0,0\n"
            "|\t\"r\xC3\xA9sum\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.txt\"\t#page=5&zoom=nan,0,0\n"
            "|\t\"back\\\\slash \xF0\x9F\x98\x80\"\t#page=8&zoom=nan,0,0\n");
  const std::string bytes = ReadFile(joined.path);
  EXPECT_NE(bytes.find("/PageMode/UseOutlines"), std::string::npos);
  // The raw bytes are searched as well because mutool undoes this escaping when it shows the
  // title.
  EXPECT_NE(bytes.find("/Title(report \\(2\\).prn)"), std::string::npos);
  // PDF measures y from the bottom of the page, so 792 is the top edge of a page 792 points high;
  // null leaves the zoom to the reader.
  EXPECT_NE(bytes.find("/XYZ 0 792 null]"), std::string::npos);

  // Without entries, or with none on a page, the file is that of one sink.
  auto whole = base;
  whole.path = dir.File("whole.pdf");
  DrawPages(whole, pages, 0, pages.size());
  // Page index 9 is one past the last page, 8, so the second list comes down to no entry at all,
  // and no empty outline may be written for it.
  for (const auto& entries : {std::vector<bdt::PdfOutlineEntry>{},
                              std::vector<bdt::PdfOutlineEntry>{{"past the end", 9}}}) {
    auto plain = base;
    plain.path = dir.File("plain.pdf");
    ASSERT_TRUE(bdt::AssemblePdfParts(parts, plain, &error, entries)) << error;
    EXPECT_TRUE(ReadFile(plain.path) == ReadFile(whole.path))
        << "an outline of no entry changed the file";
  }
}

TEST_F(OutputPdf, PartsJoinedIntoOnePartHoldEveryPageInOrder) {
  const auto pages = MixedPages();
  const auto base = PdfOptions(dir.File("base.pdf"));
  const std::vector<std::string> parts = DrawParts(dir, base, pages, {0, 2, 3, 9}, "piece");
  const std::string one = dir.File("one");
  std::string error;
  uint64_t count = 0;
  // Joining yields another part and not a PDF file, so the result goes through AssemblePdfParts
  // before it is compared. The count comes back through the last argument and must be the 9 pages
  // of all three parts.
  ASSERT_TRUE(bdt::ConcatenatePdfParts(parts, one, &error, &count)) << error;
  EXPECT_EQ(count, pages.size());
  auto from_one = base;
  from_one.path = dir.File("from-one.pdf");
  ASSERT_TRUE(bdt::AssemblePdfParts({one}, from_one, &error)) << error;
  auto whole = base;
  whole.path = dir.File("whole.pdf");
  DrawPages(whole, pages, 0, pages.size());
  EXPECT_TRUE(ReadFile(from_one.path) == ReadFile(whole.path))
      << "the joined part differs from the pages of one sink";

  // A damaged part is named and leaves no joined part.
  const std::string bytes = ReadFile(parts[1]);
  {
    // Opening for writing empties the file, so its bytes were read beforehand; the first half of
    // them is put back.
    std::FILE* f = std::fopen(parts[1].c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size() / 2, f);
    std::fclose(f);
  }
  const std::string broken = dir.File("broken");
  EXPECT_FALSE(bdt::ConcatenatePdfParts(parts, broken, &error));
  EXPECT_NE(error.find(parts[1]), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(broken));
}

}  // namespace
}  // namespace kxv::test

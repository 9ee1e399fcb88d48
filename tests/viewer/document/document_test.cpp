// kxv::Document as its users reach it: open and scan a file, count its
// pages and read their records, draw a range of pages, find the next hit,
// highlight, make a document for another thread, and the errors it gives.
#include "viewer/document/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bdt/output/recording_sink.h"
#include "tests/viewer/kxview_runner.h"
#include "viewer/common/error.h"

namespace kxv {
namespace {

using kxv::test::TempDir;
using kxv::test::WriteFile;
using viewer::Error;
using viewer::InputFile;
using viewer::LayoutSettings;

// The byte positions where the pages of `text` begin, when form feeds
// alone end its pages: 0, and just after every form feed but a last one
// at the very end.
std::vector<uint32_t> PageStarts(const std::string& text) {
  std::vector<uint32_t> starts = {0};
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\f') starts.push_back(static_cast<uint32_t>(i + 1));
  }
  return starts;
}

// `pages` pages of a few short lines each, parted by form feeds, every
// page naming its number; "needle" on the pages in `with_needle`.
std::string Pages(uint32_t pages, const std::vector<uint32_t>& with_needle = {}) {
  std::string text;
  for (uint32_t p = 0; p < pages; ++p) {
    if (p > 0) text += '\f';
    text += "page " + std::to_string(p + 1) + " begins\n";
    for (uint32_t needle : with_needle) {
      if (needle == p) text += "a needle in the hay\n";
    }
    text += "and ends\n";
  }
  return text;
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("KXV_FILTER", KXV_FILTER_PATH, 1); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    WriteFile(path, text);
    return path;
  }

  TempDir dir_;
};

TEST_F(DocumentTest, CountsThePagesAndRecordsWhereEachBegins) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"one line", "just one line\n"},
      {"two pages", "first\fsecond\n"},
      {"form feed at the end", "first\fsecond\f"},
      {"empty pages between", "a\f\f\fb\n"},
      {"forty pages", Pages(40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputFile file(Write("doc.txt", c.text));
    LayoutSettings settings;
    settings.code_page = 1252;
    const Document doc(file, settings, nullptr);
    const std::vector<uint32_t> starts = PageStarts(c.text);
    ASSERT_EQ(doc.page_count(), starts.size());
    for (uint32_t p = 0; p < doc.page_count(); ++p) {
      EXPECT_EQ(doc.Record(p).position, starts[p]) << "page " << p + 1;
      EXPECT_EQ(doc.Record(p).code_page, 1252) << "page " << p + 1;
    }
    EXPECT_THROW(doc.Record(doc.page_count()), Error);
    EXPECT_EQ(doc.code_page(), 1252);
    EXPECT_EQ(doc.undecodable(), 0u);
    EXPECT_EQ(&doc.file(), &file);
  }
}

TEST_F(DocumentTest, DrawsTheRangeAskedForAndNothingElse) {
  InputFile file(Write("doc.txt", Pages(12)));
  bdt::RecordingSink sink;
  Document doc(file, LayoutSettings{}, &sink);
  ASSERT_EQ(doc.page_count(), 12u);
  const struct {
    uint32_t first;
    uint32_t count;
  } ranges[] = {{0, 1}, {5, 3}, {11, 1}, {0, 12}, {4, 0}};
  for (const auto& r : ranges) {
    SCOPED_TRACE("from page " + std::to_string(r.first + 1) + ", " + std::to_string(r.count));
    sink.Clear();
    doc.Draw(r.first, r.count);
    ASSERT_EQ(sink.CountOf("PAG_Begin"), r.count);
    EXPECT_EQ(sink.CountOf("PAG_End"), r.count);
    for (uint32_t n = 0; n < r.count; ++n) {
      const std::string named =
          "PTX_Write(\"page " + std::to_string(r.first + n + 1) + " begins\")";
      const std::vector<std::string> texts = sink.PageTexts(n);
      EXPECT_NE(std::find(texts.begin(), texts.end(), named), texts.end())
          << "page " << r.first + n + 1 << " is not drawn " << n + 1 << "th";
    }
  }
}

TEST_F(DocumentTest, FindsTheNextHitFromAPage) {
  const std::string text = Pages(10, {2, 2, 7});
  InputFile file(Write("doc.txt", text));
  Document doc(file, LayoutSettings{}, nullptr);
  const std::vector<uint32_t> starts = PageStarts(text);
  const auto first_at_or_after = [&](uint32_t pos) {
    return static_cast<uint32_t>(text.find("needle", pos));
  };
  const struct {
    const char* name;
    uint32_t from;
    std::optional<uint32_t> page;
  } cases[] = {
      {"from the first page", 0, 2},          {"from the hit's page", 2, 2},
      {"from the page after", 3, 7},          {"from the last hit's page", 7, 7},
      {"past the last hit", 8, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Hit> hit = doc.FindNext(c.from, u"needle", false, false);
    ASSERT_EQ(hit.has_value(), c.page.has_value());
    if (!hit) continue;
    EXPECT_EQ(hit->page, *c.page);
    EXPECT_EQ(hit->offset, first_at_or_after(starts[c.from]));
  }
  EXPECT_FALSE(doc.FindNext(0, u"NEEDLE", false, false).has_value());
  const std::optional<Hit> any_case = doc.FindNext(0, u"NEEDLE", true, false);
  ASSERT_TRUE(any_case.has_value());
  EXPECT_EQ(any_case->page, 2u);
  // Both hits of page 3, in order, and the record of the page as it was.
  const uint32_t before = doc.Record(2).position;
  const std::vector<uint32_t> offsets = doc.PageHitOffsets(2, 5, u"needle", false, false);
  ASSERT_EQ(offsets.size(), 2u);
  EXPECT_EQ(offsets[0], first_at_or_after(starts[2]));
  EXPECT_EQ(offsets[1], first_at_or_after(offsets[0] + 1));
  EXPECT_EQ(doc.Record(2).position, before);
}

TEST_F(DocumentTest, HighlightsTheHitsOfLaterDrawingUntilCleared) {
  InputFile file(Write("doc.txt", Pages(3, {1})));
  bdt::RecordingSink sink;
  Document doc(file, LayoutSettings{}, &sink);
  const auto highlighted_on = [&](uint32_t page) {
    sink.Clear();
    doc.Draw(page);
    return sink.CountOf("PTX_WriteHilited");
  };
  EXPECT_EQ(highlighted_on(1), 0u);
  doc.SetHighlight(u"NEEDLE", true);
  EXPECT_GT(highlighted_on(1), 0u);
  EXPECT_EQ(highlighted_on(0), 0u);
  doc.SetHighlight(u"", false);
  EXPECT_EQ(highlighted_on(1), 0u);
  // A search leaves its text set for the drawing after it.
  ASSERT_TRUE(doc.FindNext(0, u"needle", false, false).has_value());
  EXPECT_GT(highlighted_on(1), 0u);
}

// What a document draws of every page, one page a call, in `order`.
std::vector<std::vector<std::string>> DrawEach(Document& doc, bdt::RecordingSink& sink,
                                               const std::vector<uint32_t>& order) {
  std::vector<std::vector<std::string>> drawn;
  for (uint32_t p : order) {
    sink.Clear();
    doc.Draw(p);
    drawn.push_back(sink.Texts());
  }
  return drawn;
}

TEST_F(DocumentTest, ADocumentForAnotherThreadDrawsAndFindsAsTheScannedOne) {
  const std::string path = Write("doc.txt", Pages(30, {4, 17, 29}));
  InputFile file(path);
  bdt::RecordingSink scanned_sink;
  Document scanned(file, LayoutSettings{}, &scanned_sink);
  const std::vector<uint32_t> order = {15, 29, 0, 1, 2, 28};
  const auto expected = DrawEach(scanned, scanned_sink, order);
  const std::optional<Hit> expected_hit = scanned.FindNext(5, u"needle", false, false);
  ASSERT_TRUE(expected_hit.has_value());

  InputFile again(path);
  bdt::RecordingSink sink;
  std::vector<std::vector<std::string>> drawn;
  std::optional<Hit> hit;
  uint32_t pages = 0;
  // Made here, used on a thread of its own, as kxview render and the
  // server use it.
  Document other = scanned.ForThread(again, &sink);
  std::thread([&] {
    pages = other.page_count();
    drawn = DrawEach(other, sink, order);
    hit = other.FindNext(5, u"needle", false, false);
  }).join();
  EXPECT_EQ(pages, scanned.page_count());
  EXPECT_EQ(drawn, expected);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->page, expected_hit->page);
  EXPECT_EQ(hit->offset, expected_hit->offset);
}

TEST_F(DocumentTest, SeveralThreadDocumentsDrawAtOnceAsTheScannedOne) {
  const std::string path = Write("doc.txt", Pages(64, {3, 40}));
  InputFile file(path);
  bdt::RecordingSink scanned_sink;
  Document scanned(file, LayoutSettings{}, &scanned_sink);
  scanned.SetHighlight(u"needle", false);
  std::vector<uint32_t> all(scanned.page_count());
  for (uint32_t p = 0; p < all.size(); ++p) all[p] = p;
  const auto expected = DrawEach(scanned, scanned_sink, all);

  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<InputFile>> files;
  std::vector<std::unique_ptr<bdt::RecordingSink>> sinks;
  std::vector<Document> docs;
  for (int t = 0; t < kThreads; ++t) {
    files.push_back(std::make_unique<InputFile>(path));
    sinks.push_back(std::make_unique<bdt::RecordingSink>());
    docs.push_back(scanned.ForThread(*files.back(), sinks.back().get()));
  }
  std::vector<std::vector<std::vector<std::string>>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      docs[t].SetHighlight(u"needle", false);
      drawn[t] = DrawEach(docs[t], *sinks[t], all);
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(drawn[t], expected) << "thread " << t;
}

TEST_F(DocumentTest, ADocumentForAnotherThreadOutlivesTheScannedOne) {
  const std::string path = Write("doc.txt", Pages(8));
  InputFile again(path);
  bdt::RecordingSink sink;
  std::vector<std::vector<std::string>> expected;
  std::optional<Document> other;
  {
    InputFile file(path);
    bdt::RecordingSink scanned_sink;
    Document scanned(file, LayoutSettings{}, &scanned_sink);
    expected = DrawEach(scanned, scanned_sink, {7, 0, 3});
    other.emplace(scanned.ForThread(again, &sink));
  }
  EXPECT_EQ(other->page_count(), 8u);
  EXPECT_EQ(DrawEach(*other, sink, {7, 0, 3}), expected);
}

TEST_F(DocumentTest, AMovedDocumentGoesOnWhereItWas) {
  InputFile file(Write("doc.txt", Pages(5, {3})));
  bdt::RecordingSink sink;
  Document first(file, LayoutSettings{}, &sink);
  // The first drawing begins the document; the moved one goes on in it.
  ASSERT_EQ(DrawEach(first, sink, {0}).front().at(1), "DOC_Begin()");
  const auto expected = DrawEach(first, sink, {3, 1});
  Document moved(std::move(first));
  EXPECT_EQ(moved.page_count(), 5u);
  EXPECT_EQ(DrawEach(moved, sink, {3, 1}), expected);
  const std::optional<Hit> hit = moved.FindNext(0, u"needle", false, false);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->page, 3u);
}

TEST_F(DocumentTest, ErrorsSayWhatWentWrong) {
  const std::string path = Write("doc.txt", Pages(2));
  struct Case {
    const char* name;
    LayoutSettings settings;
    std::string filter;  // KXV_FILTER; empty: the built filter
    std::string message;
  };
  LayoutSettings trace_is_input;
  trace_is_input.trace_path = path;
  LayoutSettings bad_font;
  bad_font.font_name = std::string("Courier\xff");
  LayoutSettings trace_nowhere;
  trace_nowhere.trace_path = dir_ / "no such folder/trace.txt";
  LayoutSettings code_page_not_offered;
  code_page_not_offered.code_page = 4242;
  const Case cases[] = {
      {"trace onto the input", trace_is_input, "", "is the input itself"},
      {"font name not UTF-8", bad_font, "", "not valid UTF-8"},
      {"trace in a missing folder", trace_nowhere, "", "cannot write the trace"},
      {"code page not offered", code_page_not_offered, "", "4242"},
      {"no filter there", LayoutSettings{}, dir_ / "missing.so", "missing.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv("KXV_FILTER", c.filter.empty() ? KXV_FILTER_PATH : c.filter.c_str(), 1);
    InputFile file(path);
    try {
      Document doc(file, c.settings, nullptr);
      ADD_FAILURE() << "opened";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  ::setenv("KXV_FILTER", KXV_FILTER_PATH, 1);
  // A failure leaves nothing behind that keeps the next document from
  // opening.
  InputFile file(path);
  EXPECT_EQ(Document(file, LayoutSettings{}, nullptr).page_count(), 2u);
}

// A file of `pages` pages of `bytes_per_page` bytes each (a form feed ending
// every page but the last).
std::string LongPages(uint32_t pages, std::size_t bytes_per_page) {
  std::string page(bytes_per_page - 1, 'x');
  for (std::size_t i = 79; i < page.size(); i += 80) page[i] = '\n';
  std::string text;
  text.reserve(pages * bytes_per_page);
  for (uint32_t p = 0; p < pages; ++p) text += page + (p + 1 < pages ? "\f" : "\n");
  return text;
}

TEST_F(DocumentTest, TheScanTellsHowFarItHasComeBetweenBlocks) {
  // 48 pages of 512 KiB: 24 MiB, so about six steps of progress.
  constexpr uint32_t kPages = 48;
  constexpr std::size_t kPageBytes = 512u << 10;
  const std::string path = Write("long.txt", LongPages(kPages, kPageBytes));
  InputFile file(path);
  std::vector<ScanProgress> told;
  LayoutSettings settings;
  settings.lines_per_page = 60000;  // the form feeds alone end the pages
  const Document doc(file, settings, nullptr, [&told](const ScanProgress& p) {
    told.push_back(p);
    return true;
  });
  EXPECT_EQ(doc.page_count(), kPages);
  const uint64_t size = uint64_t{kPages} * kPageBytes;
  // At 0, 4, ... 20 MiB, and at the read that finds the end.
  ASSERT_EQ(told.size(), size / kScanProgressStep + 1);
  EXPECT_EQ(told.back().bytes, size);
  EXPECT_EQ(told.front().bytes, 0u);
  for (std::size_t i = 0; i < told.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(told[i].total, size);
    // Between blocks: at the first past each step, and no more often.
    EXPECT_GE(told[i].bytes, i * kScanProgressStep);
    EXPECT_LT(told[i].bytes, i * kScanProgressStep + (64u << 10));
    // The pages begun so far: those whose first byte was read (the page
    // after a form feed that ends a block begins once the next block
    // shows that more follows).
    const uint64_t whole = told[i].bytes / kPageBytes;
    EXPECT_GE(told[i].pages, std::min<uint64_t>(kPages, std::max<uint64_t>(whole, 1)));
    EXPECT_LE(told[i].pages, std::min<uint64_t>(kPages, whole + 1));
  }
}

TEST_F(DocumentTest, AnObserverThatAnswersFalseStopsTheScan) {
  const std::string path = Write("long.txt", LongPages(48, 512u << 10));
  InputFile file(path);
  std::size_t calls = 0;
  try {
    const Document doc(file, LayoutSettings{}, nullptr,
                       [&calls](const ScanProgress&) { return ++calls < 2; });
    ADD_FAILURE() << "scanned to the end";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("stopped"), std::string::npos) << e.what();
  }
  // Told no more once it answered false: the scan read no further.
  EXPECT_EQ(calls, 2u);
  EXPECT_LT(file.filter_position(), 2 * kScanProgressStep);
}

}  // namespace
}  // namespace kxv

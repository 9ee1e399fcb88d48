// A session made from another's page records draws, finds and stores
// every page exactly as the session that scanned the file, in any order
// of pages, with and without a highlight.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "bdt/output/recording_sink.h"
#include "tests/viewer/kxview_runner.h"
#include "viewer/common/error.h"
#include "viewer/document/document.h"

namespace kxv::viewer {
namespace {

using kxv::test::Sample;
using kxv::test::TempDir;
using kxv::test::WriteFile;

// Pitch codes, escape sequences (emphasis, spacing, form length) and form
// feeds, so that the records differ from page to page.
std::string PrinterDocument() {
  std::string doc;
  for (int i = 0; i < 400; ++i) {
    doc += "line " + std::to_string(i) + " the quick brown fox\n";
    if (i % 37 == 5)
      doc +=
          "\x0f"
          "condensed\n";
    if (i % 53 == 7)
      doc +=
          "\x12"
          "ten cpi\n";
    if (i % 41 == 9)
      doc +=
          "\x1b"
          "E"
          "emphasised\x1b"
          "F\n";
    if (i % 67 == 11)
      doc +=
          "\x1b"
          "0"
          "eighth-inch spacing\n";
    if (i % 89 == 13)
      doc +=
          "\x1b"
          "C"
          "\x2a"
          "form of 42 lines\n";
    if (i % 29 == 3) doc += "\f";
  }
  return doc;
}

struct Doc {
  const char* name;
  std::string path;
  std::optional<uint16_t> code_page;
};

// The calls of drawing `pages`, one Render each, in that order.
std::vector<std::string> DrawLog(Document& session, bdt::RecordingSink& sink,
                                 const std::vector<uint32_t>& pages) {
  sink.Clear();
  for (uint32_t p : pages) session.Draw(p);
  return sink.Texts();
}

// A document scanned by one session and opened again by a worker that
// takes the records of `pages` (all when empty), each drawing into a
// recording sink of its own.
struct ScannedAndWorker {
  ScannedAndWorker(const Doc& d, const LayoutSettings& s, std::span<const uint32_t> pages = {})
      : settings(s),
        file(d.path),
        scanned(file, settings, &scanned_sink),
        again(d.path),
        worker(scanned.ForThread(again, &worker_sink, pages)) {}

  LayoutSettings settings;
  bdt::RecordingSink scanned_sink;
  bdt::RecordingSink worker_sink;
  InputFile file;
  Document scanned;
  InputFile again;
  Document worker;
};

LayoutSettings WithCodePage(const Doc& d) {
  LayoutSettings settings;
  settings.code_page = d.code_page;
  return settings;
}

class SessionWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KXV_FILTER", KXV_FILTER_PATH, 1);
    WriteFile(dir_ / "printer.prn", PrinterDocument());
    docs_ = {
        {"report sample", Sample("report.prn"), {}},
        {"code page 437 listing", Sample("listing437.txt"), 437},
        {"UTF-8 with CJK", Sample("cjk-utf8.txt"), {}},
        {"UTF-16LE", Sample("utf16le.txt"), {}},
        {"pitch, escapes and form feeds", dir_ / "printer.prn", {}},
    };
  }
  TempDir dir_;
  std::vector<Doc> docs_;
};

TEST_F(SessionWorker, TakesEveryRecordOfTheScan) {
  for (const Doc& d : docs_) {
    SCOPED_TRACE(d.name);
    LayoutSettings settings;
    settings.code_page = d.code_page;
    InputFile file(d.path);
    Document scanned(file, settings, nullptr);
    InputFile again(d.path);
    Document worker = scanned.ForThread(again, nullptr);
    ASSERT_EQ(worker.page_count(), scanned.page_count());
    for (uint32_t p = 0; p < scanned.page_count(); ++p) {
      const PrinterState a = scanned.Record(p);
      const PrinterState b = worker.Record(p);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "record of page " << p + 1;
    }
  }
}

TEST_F(SessionWorker, DrawsEveryPageAsTheScannedSession) {
  for (const Doc& d : docs_) {
    for (const bool highlight : {false, true}) {
      SCOPED_TRACE(std::string(d.name) + (highlight ? ", highlighted" : ""));
      ScannedAndWorker both(d, WithCodePage(d));
      Document& scanned = both.scanned;
      Document& worker = both.worker;
      bdt::RecordingSink& scanned_sink = both.scanned_sink;
      bdt::RecordingSink& worker_sink = both.worker_sink;
      if (highlight) {
        scanned.SetHighlight(u"the", true);
        worker.SetHighlight(u"the", true);
      }
      const uint32_t n = scanned.page_count();
      ASSERT_GE(n, 2u);
      // The worker's first page is one in the middle; then the last, the
      // first, and all of them in order.
      std::vector<uint32_t> order = {n / 2, n - 1, 0};
      for (uint32_t p = 0; p < n; ++p) order.push_back(p);
      for (uint32_t p : order) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const auto expected = DrawLog(scanned, scanned_sink, {p});
        ASSERT_GT(expected.size(), 2u);
        EXPECT_EQ(DrawLog(worker, worker_sink, {p}), expected);
      }
      scanned_sink.Clear();
      worker_sink.Clear();
      scanned.Draw(0, n);
      worker.Draw(0, n);
      EXPECT_EQ(worker_sink.Texts(), scanned_sink.Texts()) << "all pages in one run";
    }
  }
}

TEST_F(SessionWorker, GivenItsPagesTakesTheirRecordsAloneAndDrawsThemAsTheScan) {
  for (const Doc& d : docs_) {
    SCOPED_TRACE(d.name);
    uint32_t n = 0;
    {
      InputFile file(d.path);
      n = Document(file, WithCodePage(d), nullptr).page_count();
    }
    ASSERT_GE(n, 2u);
    // Out of order, as a page list may give them.
    const std::vector<uint32_t> own = {n - 1, n / 2};
    ScannedAndWorker both(d, WithCodePage(d), own);
    Document& scanned = both.scanned;
    Document& worker = both.worker;
    bdt::RecordingSink& scanned_sink = both.scanned_sink;
    bdt::RecordingSink& worker_sink = both.worker_sink;
    EXPECT_EQ(worker.page_count(), n);
    for (uint32_t p = 0; p < n; ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      if (p == n - 1 || p == n / 2) {
        const PrinterState a = scanned.Record(p);
        const PrinterState b = worker.Record(p);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
        const auto expected = DrawLog(scanned, scanned_sink, {p});
        EXPECT_EQ(DrawLog(worker, worker_sink, {p}), expected);
      } else if (p < n / 2) {
        // Pages drawn after its own get their records from its drawing;
        // those before were never its concern.
        EXPECT_THROW(worker.Record(p), Error);
      }
    }
  }
}

TEST_F(SessionWorker, FindsWhatTheScannedSessionFinds) {
  const Doc& d = docs_.back();
  LayoutSettings settings;
  InputFile file(d.path);
  Document scanned(file, settings, nullptr);
  InputFile again(d.path);
  Document worker = scanned.ForThread(again, nullptr);
  for (const char16_t* text : {u"condensed", u"form of 42", u"line 399", u"absent text"}) {
    for (uint32_t from : {0u, scanned.page_count() / 2}) {
      SCOPED_TRACE(std::to_string(from));
      const auto a = scanned.FindNext(from, text, false, false);
      const auto b = worker.FindNext(from, text, false, false);
      ASSERT_EQ(a.has_value(), b.has_value());
      if (a) {
        EXPECT_EQ(a->page, b->page);
        EXPECT_EQ(a->offset, b->offset);
      }
    }
  }
}

}  // namespace
}  // namespace kxv::viewer

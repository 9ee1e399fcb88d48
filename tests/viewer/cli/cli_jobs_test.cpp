// kxview render --jobs: pages drawn on several threads give the output of
// one thread: the same PDF pages (count, sizes, text, title), the same
// text bytes, the same page files; failures leave nothing behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bdt/include/kxv/output_formats.h"
#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

namespace fs = std::filesystem;

// Every page drawn alone on a thread of its own where there are threads.
const std::map<std::string, std::string> kTinyChunks = {{"KXV_MIN_CHUNK_PAGES", "1"}};

// Runs a command through the shell and returns what it wrote to standard output. The exit status
// and the last command's error output are dropped, so a command that cannot run simply gives an
// empty string, and callers must test for that themselves.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Quotes a path as one shell word, so that spaces and dollar signs stay literal. The string must
// hold no single quote, which would end the quoting early.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// What poppler sees of a PDF: its title, and per page its size and text.
struct PdfView {
  std::string title;
  std::vector<std::string> sizes;
  std::vector<std::string> texts;
};

PdfView View(const std::string& pdf) {
  PdfView v;
  // With a page range pdfinfo prints one size line for each page instead of one for the document;
  // the upper bound is far above the page count of the documents here.
  std::istringstream info(Shell("pdfinfo -f 1 -l 100000 " + Q(pdf)));
  for (std::string line; std::getline(info, line);) {
    // The value follows the padding after "Title:", which is 6 characters long, so the search for
    // it starts at index 6.
    if (line.rfind("Title:", 0) == 0) v.title = line.substr(line.find_first_not_of(' ', 6));
    // The blank in "Page " keeps the "Pages:" count out, and cutting at " size:" leaves the page
    // number out of what is compared.
    if (line.rfind("Page ", 0) == 0 && line.find(" size:") != std::string::npos) {
      v.sizes.push_back(line.substr(line.find(" size:")));
    }
  }
  const std::string text = Shell("pdftotext -layout " + Q(pdf) + " -");
  std::size_t start = 0;
  // pdftotext ends each page with a form feed, so N form feeds give N texts, and whatever follows
  // the last one is not a page.
  for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1) {
    v.texts.push_back(text.substr(start, ff - start));
  }
  return v;
}

void ExpectSamePdf(const std::string& one, const std::string& many) {
  const PdfView a = View(one);
  const PdfView b = View(many);
  // Two files that pdfinfo cannot read would give equal, empty views and pass the comparisons
  // below, so at least one page must have been seen first.
  ASSERT_FALSE(a.sizes.empty()) << "pdfinfo read no page of " << one;
  EXPECT_EQ(b.title, a.title);
  EXPECT_EQ(b.sizes, a.sizes);
  // This must stop the function when the counts differ, because the loop indexes both vectors by
  // the pages of the first.
  ASSERT_EQ(b.texts.size(), a.texts.size());
  for (std::size_t i = 0; i < a.texts.size(); ++i) {
    EXPECT_EQ(b.texts[i], a.texts[i]) << "text of page " << i + 1;
  }
  EXPECT_FALSE(Shell("qpdf --check " + Q(many) + " && echo checked").empty())
      << "qpdf --check fails on " << many;
}

// The bytes of a page file, but for the numbers cairo gives its surfaces
// in SVG, which count every surface the process made, on any thread.
std::string PageFileBytes(const std::string& path) {
  static const std::regex surface("id=\"surface[0-9]+\"");
  return std::regex_replace(ReadFile(path), surface, "id=\"surface\"");
}

void ExpectSameFiles(const TempDir& one, const TempDir& many) {
  const std::vector<std::string> names = one.List();
  // With a single page file there would be no work to divide between threads, so the comparison
  // would prove little.
  ASSERT_GT(names.size(), 1u);
  ASSERT_EQ(many.List(), names);
  for (const std::string& name : names) {
    // Comparing inside EXPECT_TRUE reports just the file name; EXPECT_EQ would print the contents
    // of both page files.
    EXPECT_TRUE(PageFileBytes(one / name) == PageFileBytes(many / name)) << name << " differs";
  }
}

// A report of `pages` pages of 60 lines, with a word to highlight.
std::string Report(int pages) {
  std::string doc;
  for (int p = 1; p <= pages; ++p) {
    for (int l = 1; l <= 60; ++l) {
      doc += "page " + std::to_string(p) + " line " + std::to_string(l) +
             (l % 7 == 0 ? " Total due 1,234.56" : " item text") + "\n";
    }
  }
  return doc;
}

// An input with the options it needs to be read properly and the environment it is rendered in.
// The name is used only in failure traces.
struct Doc {
  std::string name;
  std::string path;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
};

class RenderJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v pdfinfo pdftotext qpdf").empty()) {
      GTEST_SKIP() << "poppler-utils or qpdf is not installed";
    }
    WriteFile(dir_ / "report.txt", Report(300));
    // Tests pick documents by position: 0 is the report sample, 2 the CJK text and 4 the 300-page
    // report. New entries must go after these. The long report has no chunk setting, so it runs
    // with the program's own division of pages.
    docs_ = {
        {"report sample", Sample("report.prn"), {}, kTinyChunks},
        {"code page 437 listing", Sample("listing437.txt"), {"--code-page", "437"}, kTinyChunks},
        {"UTF-8 with CJK", Sample("cjk-utf8.txt"), {}, kTinyChunks},
        {"UTF-16LE", Sample("utf16le.txt"), {}, kTinyChunks},
        {"300-page report", dir_ / "report.txt", {}, {}},
    };
    for (const char* real : {"rfc/rfc2616.txt", "escp/dosprint__pmmain_000.prt"}) {
      const std::string path = std::string(KXV_REALDATA_DIR) + "/" + real;
      // The real documents are optional: a missing one just shortens the list, and since they come
      // last the positions above stay the same.
      if (fs::exists(path)) docs_.push_back({real, path, {}, {}});
    }
  }

  // Renders `doc` with `extra` and --jobs `jobs` to `name` in the folder
  // `out`, where it runs, so that the summary names the same files.
  RunResult Render(const Doc& doc, const std::vector<std::string>& extra, const std::string& jobs,
                   const TempDir& out, const std::string& name) {
    std::vector<std::string> args = {"render", doc.path, "-o", name, "--jobs", jobs};
    args.insert(args.end(), doc.args.begin(), doc.args.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return RunKxview(args, doc.env, out.path());
  }

  // googletest builds a new fixture for each test, so this folder is new each time. It holds
  // inputs and error logs, apart from the output folders whose listings are checked.
  TempDir dir_;
  std::vector<Doc> docs_;
};

TEST_F(RenderJobs, PdfAndTextAreThoseOfOneThread) {
  struct Variant {
    const char* name;
    std::vector<std::string> args;
  };
  const Variant variants[] = {
      {"all pages", {}},
      {"highlighted, ignoring case", {"--highlight", "TOTAL", "-i"}},
      {"pages out of order", {"--pages", "2-,1"}},
      {"A4 landscape", {"--paper", "a4", "--landscape"}},
  };
  for (const Doc& doc : docs_) {
    for (const Variant& v : variants) {
      // 64 is the highest count the option accepts, and far more threads than the 4 pages of the
      // report sample can occupy.
      for (const char* jobs : {"4", "64"}) {
        SCOPED_TRACE(doc.name + ", " + v.name + ", --jobs " + jobs);
        for (const char* ext : {".pdf", ".txt"}) {
          const TempDir one;
          const TempDir many;
          const RunResult a = Render(doc, v.args, "1", one, std::string("out") + ext);
          ASSERT_EQ(a.status, 0) << a.err;
          const RunResult b = Render(doc, v.args, jobs, many, std::string("out") + ext);
          ASSERT_EQ(b.status, 0) << b.err;
          // The listing must be exactly the one output, so a temporary or partial file left by a
          // thread fails here too.
          EXPECT_EQ(many.List(), std::vector<std::string>{std::string("out") + ext});
          if (std::string(ext) == ".pdf") {
            // PDFs are compared by what poppler reads from them, as no fixed date is given to
            // these runs. The byte comparison, with SOURCE_DATE_EPOCH set, is a test of its own
            // below.
            ExpectSamePdf(one / "out.pdf", many / "out.pdf");
          } else {
            EXPECT_EQ(ReadFile(many / "out.txt"), ReadFile(one / "out.txt"));
          }
          EXPECT_EQ(b.err, a.err) << "the summary line";
        }
      }
    }
  }
}

TEST_F(RenderJobs, PageFilesAreThoseOfOneThread) {
  const Doc& big = docs_[4];
  // The long report is cut to 5 + 1 + 2 = 8 pages in an order that is not ascending, with one-page
  // chunks so that even these few are spread over the threads.
  const std::vector<Doc> docs = {
      docs_[0], docs_[2], {big.name, big.path, {"--pages", "120-124,2,40-41"}, kTinyChunks}};
  for (const Doc& doc : docs) {
    // The formats come from the library's own table, so a new format that writes one file per page
    // is tested without a change here.
    for (const kxv::bdt::OutputWriter& w : kxv::bdt::OutputWriters()) {
      if (!w.file_per_page) continue;
      const std::string format(w.name);
      SCOPED_TRACE(doc.name + ", " + format);
      const std::vector<std::string> args = {"--highlight", "line", "--dpi", "40"};
      const TempDir one;
      const TempDir many;
      const RunResult a = Render(doc, args, "1", one, std::string("out.") + format);
      ASSERT_EQ(a.status, 0) << a.err;
      const RunResult b = Render(doc, args, "3", many, std::string("out.") + format);
      ASSERT_EQ(b.status, 0) << b.err;
      ExpectSameFiles(one, many);
      EXPECT_EQ(b.err, a.err) << "the summary line";
    }
  }
}

TEST_F(RenderJobs, FailingWorkerLeavesNoFile) {
  // Files of more than 10 KB cannot be written: every part of the output
  // fails while its pages are drawn.
  const Doc& big = docs_[4];
  for (const char* ext : {"pdf", "txt", "png"}) {
    SCOPED_TRACE(ext);
    const TempDir out;
    // Going over the file size limit normally kills the process with SIGXFSZ. The empty trap
    // ignores that signal, and an ignored signal stays ignored across exec, so the write fails
    // with an error that the program can report. The limit of 20 is in blocks of 512 bytes, 10,240
    // bytes in all.
    const std::string command = "trap '' XFSZ; ulimit -f 20; exec " + Q(KXVIEW_PATH) +
                                " render -q --jobs 4 " + Q(big.path) + " -o " +
                                Q(out / (std::string("out.") + ext)) + " >/dev/null 2>" +
                                Q(dir_ / "err.txt");
    const int status = std::system(command.c_str());
    EXPECT_NE(status, 0);
    const std::string err = ReadFile(dir_ / "err.txt");
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    // The first line feed must be the last character, so several failing workers still give one
    // message. For an empty string both sides would be npos and agree; the search for the message
    // above rules that out.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one message: " << err;
    EXPECT_EQ(out.List(), std::vector<std::string>{});
  }
}

TEST_F(RenderJobs, ALimitedAddressSpaceGetsAsManyThreadsAsItHolds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  // __has_feature is used in a nested condition because a preprocessor that lacks it could not
  // parse the call, even behind a defined() test on the same line.
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
#endif
  // Every thread the processors ask for, under 200 MB of address space:
  // threads that cannot start, and fontconfig refused memory on several
  // threads at once, crashed some of these runs or failed them.
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE(run);
    const TempDir out;
    // The limit is in units of 1024 bytes. No --jobs is given, so the program chooses the count
    // itself, and one-page chunks let the 300 pages occupy as many threads as it wants.
    const std::string command = "ulimit -v 200000; KXV_MIN_CHUNK_PAGES=1 exec " + Q(KXVIEW_PATH) +
                                " render -q " + Q(docs_[4].path) + " -o " + Q(out / "out.pdf") +
                                " 2>" + Q(dir_ / "err.txt");
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << ReadFile(dir_ / "err.txt");
    EXPECT_EQ(out.List(), std::vector<std::string>{"out.pdf"});
  }
}

TEST_F(RenderJobs, FullStandardOutputLeavesNoFile) {
  const TempDir tmp;
  // Writes to /dev/full fail as on a full disk. TMPDIR points to an empty folder, so a temporary
  // file left there would show in the listing at the end.
  const std::string command = "TMPDIR=" + Q(tmp.path()) + " " + Q(KXVIEW_PATH) +
                              " render -q --jobs 4 " + Q(docs_[4].path) + " -o - > /dev/full 2>" +
                              Q(dir_ / "err.txt");
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_NE(ReadFile(dir_ / "err.txt").find("standard output"), std::string::npos)
      << ReadFile(dir_ / "err.txt");
  EXPECT_EQ(tmp.List(), std::vector<std::string>{});
}

TEST_F(RenderJobs, StandardOutputGetsTheWholeOutput) {
  const Doc& big = docs_[4];
  for (const char* format : {"pdf", "txt"}) {
    SCOPED_TRACE(format);
    const RunResult one =
        RunKxview({"render", big.path, "--format", format, "-o", "-", "--jobs", "1"});
    const RunResult many =
        RunKxview({"render", big.path, "--format", format, "-o", "-", "--jobs", "4"});
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(many.status, 0) << many.err;
    if (std::string(format) == "txt") {
      EXPECT_TRUE(many.out == one.out) << "text on standard output differs";
      continue;
    }
    // poppler and qpdf are given paths, so the captured PDFs are saved first.
    WriteFile(dir_ / "one.pdf", one.out);
    WriteFile(dir_ / "many.pdf", many.out);
    ExpectSamePdf(dir_ / "one.pdf", dir_ / "many.pdf");
  }
}

TEST_F(RenderJobs, InterruptWhileThreadsWritePagesLeavesNoFile) {
  const TempDir out;
  // 3000 pages give the signal time to arrive while pages are still being written. The input lies
  // in the watched folder, so it is the one name expected there afterwards.
  WriteFile(out / "long.txt", Report(3000));
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    Background render({"render", "long.txt", "-o", "long.png", "--dpi", "20", "--jobs", "4", "-q"},
                      out.path());
    // The threads are writing once page files are in the private folder.
    bool writing = false;
    // Polls for at most 20000 waits of 500 microseconds, about 10 seconds plus the time of the
    // listings, and stops early if the render ends.
    for (int i = 0; i < 20000 && !writing && !render.Ended(); ++i) {
      for (const std::string& name : out.List()) {
        if (name.rfind(".kxview-", 0) != 0) continue;
        writing = fs::exists(out / (name + "/00000004"));
      }
      if (!writing) usleep(500);
    }
    // A render that finished or never reached the writing stage cannot show how an interrupt is
    // cleaned up, so the test is skipped rather than failed.
    if (!writing || render.Ended()) GTEST_SKIP() << "the render ended before it was interrupted";
    render.Signal(sig);
    // 128 plus the signal number is the shell's convention for a process ended by a signal: 130
    // for SIGINT, 143 for SIGTERM. Waiting also makes sure the process is gone before the folder
    // is listed.
    EXPECT_EQ(render.Wait(), 128 + sig);
    EXPECT_EQ(out.List(), std::vector<std::string>{"long.txt"});
  }
}

TEST_F(RenderJobs, TraceIsWrittenFromOneThread) {
  const Doc& big = docs_[4];
  const TempDir one;
  const TempDir many;
  ASSERT_EQ(RunKxview({"render", "-q", big.path, "-o", one / "out.pdf", "--jobs", "1", "--trace",
                       one / "trace.txt"})
                .status,
            0);
  ASSERT_EQ(RunKxview({"render", "-q", big.path, "-o", many / "out.pdf", "--jobs", "8", "--trace",
                       many / "trace.txt"})
                .status,
            0);
  const std::string trace = ReadFile(one / "trace.txt");
  // Checks that the trace has real content first, since two empty traces would also be equal.
  ASSERT_NE(trace.find("AscScnFile - ENTER"), std::string::npos);
  EXPECT_EQ(ReadFile(many / "trace.txt"), trace);
}

TEST(RenderJobsOption, CountsOutsideTheRangeAreRefused) {
  // 0 and 65 lie just outside the range; the others are a negative, a fraction, a word and an
  // empty value. The test uses no fixture, so it runs without the PDF tools.
  for (const char* value : {"0", "65", "-1", "2.5", "many", ""}) {
    SCOPED_TRACE(value);
    const RunResult r = RunKxview({"render", Sample("report.prn"), "-o", "-", "--jobs", value});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(std::string("'") + value + "' is not a count of threads from 1 to 64"),
              std::string::npos)
        << r.err;
    // The output was to go to standard output, so an empty one shows that nothing was drawn before
    // the option was refused.
    EXPECT_TRUE(r.out.empty());
  }
}

}  // namespace
}  // namespace kxv::test

namespace kxv::test {
namespace {

TEST_F(RenderJobs, PdfOfManyThreadsIsTheFileOfOneByteForByte) {
  // A date for the files from outside, as reproducible builds give it.
  std::map<std::string, std::string> env = {{"SOURCE_DATE_EPOCH", "1700000000"}};
  for (const Doc& doc : docs_) {
    SCOPED_TRACE(doc.name);
    std::map<std::string, std::string> doc_env = doc.env;
    // insert keeps an entry that is already there, so the document's own settings would win over
    // the date.
    doc_env.insert(env.begin(), env.end());
    const Doc dated{doc.name, doc.path, doc.args, doc_env};
    const TempDir one;
    const TempDir again;
    const TempDir many;
    ASSERT_EQ(Render(dated, {}, "1", one, "out.pdf").status, 0);
    // A second run with one thread tells the causes apart: if it differs too, the output varies by
    // itself and the threads are not to blame.
    ASSERT_EQ(Render(dated, {}, "1", again, "out.pdf").status, 0);
    ASSERT_EQ(Render(dated, {}, "5", many, "out.pdf").status, 0);
    const std::string bytes = ReadFile(one / "out.pdf");
    EXPECT_TRUE(ReadFile(again / "out.pdf") == bytes) << "two runs of one thread differ";
    EXPECT_TRUE(ReadFile(many / "out.pdf") == bytes) << "five threads differ from one";
    const std::string info = Shell("pdfinfo -isodates " + Q(one / "out.pdf"));
    // This is the SOURCE_DATE_EPOCH value above as a UTC time, so the two must be changed
    // together.
    EXPECT_TRUE(std::regex_search(info, std::regex("CreationDate: +2023-11-14T22:13:20"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Producer: +kxv " KXVIEW_VERSION "\\n")))
        << info;
  }
}

}  // namespace
}  // namespace kxv::test

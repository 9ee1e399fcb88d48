// kxview over several files and standard input, run as a user would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using json = nlohmann::json;

// The text render of one file by itself.
std::string TextOf(const std::string& path, const std::vector<std::string>& extra = {}) {
  // The expected values of the multi-file tests come from here, so a joined or per-file result is
  // compared with kxview's own render of each file alone. "-o -" sends that render to standard
  // output, from where it is returned.
  std::vector<std::string> args{"render", path, "--format", "txt", "-o", "-", "-q"};
  // Options that change the text, such as --code-page, have to be the same here as in the run
  // compared with, or the two differ for that reason alone.
  args.insert(args.end(), extra.begin(), extra.end());
  const RunResult run = RunKxview(args);
  // ASSERT_EQ cannot stand in a function that returns a value. After a failed render the test
  // therefore goes on and compares whatever was written.
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The three rows differ in where the outputs go; the names stay a.txt and b.txt, made from the
// input names with the ending of the format. Each output must equal the render of its input alone,
// although two jobs run at once.
TEST(KxviewManyFiles, RenderWritesOneOutputPerInput) {
  TempDir dir;
  const std::string a = dir / "a.prn";
  const std::string b = dir / "b.prn";
  WriteFile(a, ReadFile(Sample("report.prn")));
  // The copy ends in .prn although the sample is a .txt: the first row writes b.txt into the
  // folder of the inputs, so an input called b.txt would be its own output and would be removed at
  // the start of the loop.
  WriteFile(b, ReadFile(Sample("cjk-utf8.txt")));
  // Both -o rows need this folder beforehand, as kxview refuses a folder that is not there.
  std::filesystem::create_directory(dir / "out");
  const struct {
    const char* name;
    std::vector<std::string> output;  // the -o arguments
    std::string folder;               // where the outputs land
  } cases[] = {
      {"beside the current folder", {}, dir.path()},
      {"into a folder named with a slash", {"-o", dir / "out/"}, dir / "out"},
      {"into an existing folder", {"-o", dir / "out"}, dir / "out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last two rows land in the same folder, so files left by one would let the next pass
    // without writing anything. Removing a file that does not exist is no error, which the first
    // round relies on.
    std::filesystem::remove(c.folder + "/a.txt");
    std::filesystem::remove(c.folder + "/b.txt");
    std::vector<std::string> args{"render", "--format", "txt", "--jobs", "2", a, b};
    args.insert(args.end(), c.output.begin(), c.output.end());
    // The row without -o writes into the current folder, so the run is started in the temporary
    // one.
    const RunResult run = RunKxview(args, {}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(c.folder + "/a.txt"), TextOf(a));
    EXPECT_EQ(ReadFile(c.folder + "/b.txt"), TextOf(b));
  }
}

// The text run is given second.txt before first.prn, so an order by name or by which file is done
// first would show. The PDF run takes them the other way round.
TEST(KxviewManyFiles, JoinedOutputsHoldTheFilesInTheOrderGiven) {
  TempDir dir;
  const std::string a = dir / "first.prn";
  const std::string b = dir / "second.txt";
  WriteFile(a, ReadFile(Sample("report.prn")));
  WriteFile(b, ReadFile(Sample("listing437.txt")));
  // One job takes the files in turn, three are more than there are files; the joined result has to
  // be the same for both.
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    const RunResult text =
        RunKxview({"render", b, a, "--code-page", "437", "-o", dir / "both.txt", "--jobs", jobs});
    ASSERT_EQ(text.status, 0) << text.err;
    // The joined text is the two renders end to end with nothing between them, each made with the
    // code page of the joined run.
    EXPECT_EQ(ReadFile(dir / "both.txt"),
              TextOf(b, {"--code-page", "437"}) + TextOf(a, {"--code-page", "437"}));

    const RunResult pdf = RunKxview({"render", a, b, "-o", dir / "both.pdf", "--jobs", jobs});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    // Four pages of the report and two of the listing make 6. In the command, / binds tighter than
    // +, so the path is put together first and then set between the quotes.
    EXPECT_NE(Capture("pdfinfo '" + dir / "both.pdf" + "'").find("Pages:           6"),
              std::string::npos);
    EXPECT_EQ(std::system(("qpdf --check '" + dir / "both.pdf" + "' >/dev/null").c_str()), 0);
    // One outline entry per file, at the top left of its first page (at
    // the zoom the reader has): the report has 4.
    const std::string outline = Capture("mutool show '" + dir / "both.pdf" + "' outline");
    // The whole outline is compared, so an extra entry, another order or a wrong first page fails:
    // the second file starts on page 4 + 1 = 5.
    EXPECT_EQ(outline,
              "|\t\"first.prn\"\t#page=1&zoom=nan,0,0\n"
              "|\t\"second.txt\"\t#page=5&zoom=nan,0,0\n");
  }
}

// The same two files are joined with one job and with four, and the two PDFs must be equal byte
// for byte. The page count and the outline then show that the joined parts are all there and in
// order.
TEST(KxviewManyFiles, JoinedPdfOfFilesDrawnOnSeveralThreadsIsThatOfOne) {
  // Each file drawn on two threads of two pages at least: its parts are
  // made one before the files are put together.
  TempDir dir;
  std::string pages;
  // A form feed ends each page, the last one too, and no empty eighth page follows: the report
  // begins on page 8 of the joined PDF.
  for (int i = 0; i < 7; ++i) pages += "page " + std::to_string(i + 1) + "\f";
  WriteFile(dir / "seven.txt", pages);
  WriteFile(dir / "report.prn", ReadFile(Sample("report.prn")));
  // SOURCE_DATE_EPOCH gives both runs the same time, without which the dates in the PDFs could
  // differ. The small chunk size lets files of 7 and 4 pages be split among threads at all.
  const std::map<std::string, std::string> env = {{"SOURCE_DATE_EPOCH", "1700000000"},
                                                  {"KXV_MIN_CHUNK_PAGES", "2"}};
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    // The same name in each, as the name titles the PDF.
    std::filesystem::create_directory(dir / jobs);
    const RunResult run = RunKxview({"render", dir / "seven.txt", dir / "report.prn", "-o",
                                     dir / (std::string(jobs) + "/joined.pdf"), "--jobs", jobs},
                                    env);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const std::string one = dir / "1/joined.pdf";
  // EXPECT_EQ would print both PDFs in full when they differ; this gives one line instead.
  EXPECT_TRUE(ReadFile(dir / "4/joined.pdf") == ReadFile(one))
      << "the files drawn on threads give another PDF";
  // 7 pages and 4 pages make 11. As the two PDFs are to be equal, the checks from here on look at
  // one of them.
  EXPECT_NE(Capture("pdfinfo '" + one + "'").find("Pages:           11"), std::string::npos);
  EXPECT_EQ(std::system(("qpdf --check '" + one + "' >/dev/null").c_str()), 0);
  EXPECT_EQ(Capture("mutool show '" + one + "' outline"),
            "|\t\"seven.txt\"\t#page=1&zoom=nan,0,0\n"
            "|\t\"report.prn\"\t#page=8&zoom=nan,0,0\n");
}

// With an output for each input, a failure costs that input's output alone; with one joined output
// it costs the whole. The exit status is 2 both times.
TEST(KxviewManyFiles, AFailingFileLeavesTheOthersDone) {
  TempDir dir;
  const std::string good = dir / "good.prn";
  WriteFile(good, ReadFile(Sample("report.prn")));
  std::filesystem::create_directory(dir / "out");
  // No --format is given and the target is a folder, so the output is a PDF named after its input:
  // good.pdf.
  const RunResult each =
      RunKxview({"render", good, dir / "missing.prn", "-o", dir / "out/", "--jobs", "2"});
  EXPECT_EQ(each.status, 2);
  EXPECT_NE(each.err.find("cannot open '" + dir / "missing.prn" + "'"), std::string::npos)
      << each.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "out/good.pdf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/missing.pdf"));

  // A joined output is all the files or nothing.
  const RunResult joined = RunKxview({"render", good, dir / "missing.prn", "-o", dir / "j.pdf"});
  // The good file comes first, so its pages may be done before the missing one is noticed; even
  // then no partial j.pdf may stay.
  EXPECT_EQ(joined.status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "j.pdf"));
}

// The budget is divided among the files converted at once: 1600K for one job, 1600 / 2 = 800 KiB
// for each of two. At the 68 bytes a record that the memory tests count with, 20000 pages take
// 1,360,000 bytes, about 1328 KiB, which lies between the two.
TEST(KxviewManyFiles, FilesConvertedAtOnceShareTheMemoryBudget) {
  // 20000 pages need about 1 MiB of page records: within 1600K alone,
  // not in half of it.
  TempDir dir;
  std::string pages;
  for (int i = 0; i < 20000; ++i) pages += "x\f";
  WriteFile(dir / "a.txt", pages);
  WriteFile(dir / "b.txt", pages);
  std::filesystem::create_directory(dir / "out");
  const struct {
    const char* name;
    const char* jobs;
    int status;
  } cases[] = {{"one at a time", "1", 0}, {"two at once", "2", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run =
        RunKxview({"render", dir / "a.txt", dir / "b.txt", "--format", "txt", "-o", dir / "out/",
                   "--max-memory", "1600K", "--jobs", c.jobs, "-q"});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status != 0) {
      // The message names the share of one file, 800 KiB, not the 1600K of the command line.
      EXPECT_NE(run.err.find("memory budget of 800 KiB"), std::string::npos) << run.err;
    }
  }
}

// Each row is a command line whose outputs cannot all be placed, and the refusal has to come
// before anything is written.
TEST(KxviewManyFiles, RefusesOutputsThatWouldMeet) {
  TempDir dir;
  std::filesystem::create_directories(dir / "x");
  std::filesystem::create_directories(dir / "y");
  // Two inputs can share a name only in different folders; without -o both would become r.pdf in
  // the current folder.
  WriteFile(dir / "x/r.prn", "one\n");
  WriteFile(dir / "y/r.prn", "two\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"same names", {"render", dir / "x/r.prn", dir / "y/r.prn"}, "would both be written to"},
      {"pages of several files to one name",
       {"render", dir / "x/r.prn", dir / "y/r.prn", "-o", dir / "p.png"},
       "several inputs cannot go to"},
      {"a folder that is not there",
       {"render", dir / "x/r.prn", "-o", dir / "none/"},
       "there is no such folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The current folder is the temporary one, so that an r.pdf written by mistake would be where
    // the last check looks.
    const RunResult run = RunKxview(c.args, {}, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "r.pdf"));
}

// The same bytes are piped in for a dash, for no file name at all and for a dash after options,
// and the result must be that of the sample read by its path.
TEST(KxviewManyFiles, StandardInputIsReadAsAFileAndLeavesNothing) {
  TempDir dir;
  // A folder of its own for TMPDIR, since the other one receives s.txt: here anything that is left
  // shows as a non-empty list.
  TempDir tmp;
  const std::string bytes = ReadFile(Sample("report.prn"));
  const std::map<std::string, std::string> env{{"TMPDIR", tmp.path()}};
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"a dash", {"render", "-", "--format", "txt", "-q"}},
      {"no file", {"render", "--format", "txt", "-q"}},
      {"a dash among files", {"render", "--format", "txt", "-q", "-", "-o", dir / "s.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunKxview(c.args, env, dir.path(), bytes);
    ASSERT_EQ(run.status, 0) << run.err;
    // The row with -o leaves standard output empty and its text is in s.txt; the other two rows
    // print theirs.
    const std::string out = run.out.empty() ? ReadFile(dir / "s.txt") : run.out;
    EXPECT_EQ(out, TextOf(Sample("report.prn")));
    EXPECT_TRUE(tmp.List().empty());
  }
  const RunResult info = RunKxview({"info", "--json"}, env, dir.path(), bytes);
  ASSERT_EQ(info.status, 0) << info.err;
  // The name reported is a fixed text, so the path of a temporary copy would fail here.
  EXPECT_EQ(json::parse(info.out)["file"], "(standard input)");
  EXPECT_EQ(json::parse(info.out)["size"], bytes.size());
  const RunResult search = RunKxview({"search", "-", "Gaskets"}, env, dir.path(), bytes);
  // The offset expected is counted in the piped bytes, and the comparison is exact, so one line is
  // all that may be printed.
  EXPECT_EQ(search.out, "page 1, byte " + std::to_string(bytes.find("Gaskets")) + "\n");
  EXPECT_TRUE(tmp.List().empty());
}

// Files in /proc report a size of 0 although reading them gives text. A reader that believed the
// size would find nothing in them.
TEST(KxviewManyFiles, FilesThatReportNoSizeAreReadToTheirEnd) {
  if (!std::filesystem::exists("/proc/cpuinfo")) GTEST_SKIP() << "no /proc/cpuinfo here";
  const RunResult run = RunKxview({"search", "/proc/cpuinfo", "processor"});
  EXPECT_EQ(run.status, 0) << run.err;
  // rfind with position 0 can match at the start alone, so this tests how the output begins and
  // leaves open what follows.
  EXPECT_EQ(run.out.rfind("page 1, byte 0\n", 0), 0u) << run.out;
  const RunResult self = RunKxview({"search", "-c", "/proc/self/status", "Name:"});
  EXPECT_EQ(self.status, 0) << self.err;
  EXPECT_EQ(self.out, "1\n");
}

// Two files: the first with hits on two pages, the second with none.
struct SearchFixture {
  // Members are initialized in the order they are declared, so the folder has to stay ahead of the
  // two paths built from it. The constructor body then writes the files.
  TempDir dir;
  std::string hits = dir / "hits.txt";
  std::string none = dir / "none.txt";
  std::string hits_bytes = "alpha\nbeta gamma\n\fdelta beta\n";
  SearchFixture() {
    WriteFile(hits, hits_bytes);
    WriteFile(none, "nothing here\n");
  }
};

// A hit prints as file:page:line:text, with the byte offset before the text when asked for, and
// without the file name when one file is searched. The status is 0 with a hit, 1 with none and 2
// when a file failed, even if another had hits.
TEST(KxviewSearchFiles, PrintsAsGrepDoes) {
  SearchFixture f;
  const std::string second = std::to_string(f.hits_bytes.rfind("beta"));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {"lines of every file",
       {f.hits, f.none, "beta"},
       f.hits + ":1:2:beta gamma\n" + f.hits + ":2:1:delta beta\n",
       0},
      {"one file", {f.hits, "-b", "beta"}, "1:2:6:beta gamma\n2:1:" + second + ":delta beta\n", 0},
      {"byte offsets",
       {f.hits, f.none, "--byte-offset", "beta"},
       f.hits + ":1:2:6:beta gamma\n" + f.hits + ":2:1:" + second + ":delta beta\n",
       0},
      {"counts", {f.hits, f.none, "--count", "beta"}, f.hits + ":2\n" + f.none + ":0\n", 0},
      {"files with a hit", {f.none, f.hits, "-l", "beta"}, f.hits + "\n", 0},
      {"from a page",
       {f.hits, f.none, "--from-page", "2", "beta"},
       f.hits + ":2:1:delta beta\n",
       0},
      {"nowhere", {f.hits, f.none, "zeta"}, "", 1},
      {"a file missing", {f.hits, f.dir / "gone.txt", "gamma"}, f.hits + ":1:2:beta gamma\n", 2},
      {"a text after --", {f.hits, f.none, "--", "-x"}, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"search"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunKxview(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(KxviewSearchFiles, JsonGivesEveryHitsPlace) {
  // Byte offsets as the drawing marks the hits: never in an escape
  // sequence, one hit after the other ends, and past pages that the form
  // length ends.
  const struct {
    const char* name;
    // Some rows write these bytes as two adjacent literals: a \x escape takes every hex digit that
    // follows, so the E after \x1b and the c after \xBF would otherwise become part of it.
    std::string bytes;
    std::string text;
    std::vector<std::string> args;
    std::vector<std::vector<int>> hits;  // page, line, byte offset, column
  } cases[] = {
      {"several on a line", "ab ab ab\n", "ab", {}, {{1, 1, 0, 0}, {1, 1, 3, 3}, {1, 1, 6, 6}}},
      {"one after the other ends", "aaaaa\n", "aa", {}, {{1, 1, 0, 0}, {1, 1, 2, 2}}},
      {"not in an escape sequence",
       "\x1b"
       "EEat\n",
       "E",
       {},
       {{1, 1, 2, 0}}},
      {"pages ended by the form length",
       "x1\nx2\nx3\nx4\n",
       "x",
       {"--lines-per-page", "3"},
       {{1, 1, 0, 0}, {1, 2, 3, 0}, {1, 3, 6, 0}, {2, 1, 9, 0}}},
      {"utf-8",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9 caf\xC3\xA9\n",
       "caf\xC3\xA9",
       {},
       {{1, 1, 3, 0}, {1, 1, 9, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "f.txt", c.bytes);
    // An empty second file must still have its entry under "files", with 0 hits and a null error.
    WriteFile(dir / "g.txt", "");
    std::vector<std::string> args{"search", "--json", dir / "f.txt", dir / "g.txt", c.text};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunKxview(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    // This has to end the test on a mismatch: the loop below indexes the constant document, where
    // an index past the end is undefined behaviour.
    ASSERT_EQ(doc["hits"].size(), c.hits.size()) << run.out;
    for (std::size_t k = 0; k < c.hits.size(); ++k) {
      const json& h = doc["hits"][k];
      EXPECT_EQ(h["file"], dir / "f.txt");
      EXPECT_EQ(h["page"], c.hits[k][0]) << k;
      EXPECT_EQ(h["line"], c.hits[k][1]) << k;
      EXPECT_EQ(h["byte_offset"], c.hits[k][2]) << k;
      EXPECT_EQ(h["column"], c.hits[k][3]) << k;
    }
    EXPECT_EQ(doc["files"][0]["hits"], c.hits.size());
    EXPECT_EQ(doc["files"][1]["hits"], 0);
    EXPECT_TRUE(doc["files"][1]["error"].is_null());
  }
}

// The text is found in what a page shows after overstriking, while the offset counts bytes of the
// file. In the first line bytes 2 to 5 are a, backspace, a, b, so the first hit starts at byte 2,
// with the letter struck over.
TEST(KxviewSearchFiles, AnOffsetIsRightOrUnknownThroughOverstrikes) {
  // A hit read through a backspace is drawn as more than one run; where
  // the filter's walk and the drawing no longer pair up, the offset is
  // unknown rather than another hit's.
  TempDir dir;
  const std::string bytes = "x a\bab ab\nab\n";
  WriteFile(dir / "f.txt", bytes);
  WriteFile(dir / "g.txt", "");
  const RunResult run = RunKxview({"search", "--json", dir / "f.txt", dir / "g.txt", "ab"});
  ASSERT_EQ(run.status, 0) << run.err;
  const json doc = json::parse(run.out);
  // The first hit is read next, so an empty list has to end the test here.
  ASSERT_FALSE(doc["hits"].empty());
  EXPECT_EQ(doc["hits"][0]["byte_offset"], 2);
  for (const json& h : doc["hits"]) {
    // A null offset is an accepted answer; any other must point at a byte equal to the first
    // character of the hit's text.
    if (h["byte_offset"].is_null()) continue;
    const std::size_t at = h["byte_offset"].get<std::size_t>();
    ASSERT_LT(at, bytes.size());
    EXPECT_EQ(bytes[at], h["text"].get<std::string>()[0]) << h;
  }
}

}  // namespace
}  // namespace kxv::test

// kxview batch, run as a user would: a folder or a manifest into a
// folder, a report line per file, failures passed over, resumed runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using json = nlohmann::json;

// json::parse throws on a line that is not whole JSON, and on an empty one, so reading a report
// this way also checks its form. The newline that ends the last line gives no extra empty one,
// since getline stops there.
std::vector<json> ReportLines(const std::string& text) {
  std::vector<json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// The report's lines by input.
std::map<std::string, json> ByInput(const std::string& text) {
  std::map<std::string, json> out;
  // Two lines for one input leave just the later one in the map, so the size of the result counts
  // distinct inputs, not lines. A test that must notice a repeated line walks ReportLines instead.
  for (const json& line : ReportLines(text)) out[line["input"].get<std::string>()] = line;
  return out;
}

// Renders a single file to standard output, as the yardstick for what batch wrote from the same
// file. The exit status is dropped, so callers compare text alone. `extra` goes last and carries
// settings such as the code page that a manifest line gave.
std::string TextOf(const std::string& path, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{"render", path, "--format", "txt", "-o", "-", "-q"};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunKxview(args).out;
}

// Sets the file's modification time `seconds` from now.
void Touch(const std::string& path, long seconds) {
  // The time comes from the clock that last_write_time itself uses, so no conversion is needed.
  // Negative seconds give a time in the past, and the shift saves the tests from sleeping until
  // one file is older than another.
  const auto when = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds);
  std::filesystem::last_write_time(path, when);
}

struct Folder {
  // `dir` must stay the first member: members are initialised in the order they are declared, and
  // `src` and `out` are built from it.
  TempDir dir;
  std::string src = dir / "src";
  std::string out = dir / "out";
  Folder() {
    std::filesystem::create_directories(dir / "src/sub");
    WriteFile(src + "/a.prn", ReadFile(Sample("report.prn")));
    WriteFile(src + "/sub/b.prn", ReadFile(Sample("cjk-utf8.txt")));
    WriteFile(src + "/notes.log", "not for the batch\n");
  }
};

TEST(KxviewBatch, AFolderIsConvertedReportedAndResumed) {
  Folder f;
  const std::vector<std::string> batch{"batch", f.src,       "-o",    f.out,    "--format",
                                       "txt",   "--exclude", "*.log", "--jobs", "2"};
  const RunResult first = RunKxview(batch);
  ASSERT_EQ(first.status, 0) << first.err;
  // With two jobs the order of the lines is not fixed, so they are looked up by input.
  std::map<std::string, json> report = ByInput(first.out);
  ASSERT_EQ(report.size(), 2u) << first.out;
  // This refers to an element inside `report`, which is assigned anew after the second run, so it
  // must not be used beyond this first block of checks.
  const json& a = report[f.src + "/a.prn"];
  EXPECT_EQ(a["output"], f.out + "/a.txt");
  EXPECT_EQ(a["pages"], 4);
  EXPECT_EQ(a["bytes"], ReadFile(Sample("report.prn")).size());
  EXPECT_TRUE(a["seconds"].is_number());
  EXPECT_EQ(a["status"], "ok");
  EXPECT_TRUE(a["message"].is_null());
  // The path below the source folder is kept and just the extension changes: sub/b.prn becomes
  // sub/b.txt.
  EXPECT_EQ(report[f.src + "/sub/b.prn"]["output"], f.out + "/sub/b.txt");
  EXPECT_EQ(ReadFile(f.out + "/a.txt"), TextOf(f.src + "/a.prn"));
  EXPECT_EQ(ReadFile(f.out + "/sub/b.txt"), TextOf(f.src + "/sub/b.prn"));
  // Had --exclude not held, notes.log would have become notes.txt by the same change of extension.
  EXPECT_FALSE(std::filesystem::exists(f.out + "/notes.txt"));

  // Again: both outputs are newer than their inputs.
  const RunResult again = RunKxview(batch);
  ASSERT_EQ(again.status, 0) << again.err;
  report = ByInput(again.out);
  EXPECT_EQ(report[f.src + "/a.prn"]["status"], "skipped");
  EXPECT_EQ(report[f.src + "/sub/b.prn"]["status"], "skipped");

  // An input changed since is converted again, and --force converts all.
  Touch(f.src + "/a.prn", 5);
  // Five seconds ahead puts a.prn's time past the moment a.txt was written, without a sleep.
  report = ByInput(RunKxview(batch).out);
  EXPECT_EQ(report[f.src + "/a.prn"]["status"], "ok");
  EXPECT_EQ(report[f.src + "/sub/b.prn"]["status"], "skipped");
  std::vector<std::string> forced = batch;
  forced.push_back("--force");
  report = ByInput(RunKxview(forced).out);
  // b.prn is the file to look at: the same arguments without --force skipped it a moment ago, so
  // "ok" can come from the flag alone.
  EXPECT_EQ(report[f.src + "/sub/b.prn"]["status"], "ok");
}

// Every warning a file's render gives goes into its report line, on one
// thread or in processes of their own, and the summary counts them.
TEST(KxviewBatch, AFilesWarningsAreInItsReportLine) {
  TempDir dir;
  const std::string src = dir / "src";
  std::filesystem::create_directories(src);
  // 0x81 has no character in windows-1252; a UTF-8 text cut in its last
  // character; a clean one.
  WriteFile(src + "/broken.txt", "one \x81 two\n");
  // The literal is split because a hex escape takes as many hex digits as follow it: joined, the
  // `e` would be read as part of \x9F. The last two bytes begin a three-byte character whose third
  // byte is absent.
  WriteFile(src + "/cut.txt",
            "Gr\xC3\xBC\xC3\x9F"
            "e\n\xE7\xBE");
  WriteFile(src + "/clean.txt", "plain\n");
  // Each number of jobs gets an output folder of its own, out1 and out3. In a shared one the
  // second run would find its outputs up to date and skip the files, and a skipped file is not
  // rendered.
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const std::string out = dir / (std::string("out") + jobs);
    // An empty LC_ALL counts as unset, so LANG decides the locale. With the code page on auto, one
    // run has to settle on a different reading for broken.txt and for cut.txt.
    const RunResult run = RunKxview(
        {"batch", src, "-o", out, "--format", "txt", "--jobs", jobs, "--code-page", "auto"},
        {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, json> report = ByInput(run.out);
    ASSERT_EQ(report.size(), 3u) << run.out;
    const json& broken = report[src + "/broken.txt"]["warnings"];
    ASSERT_EQ(broken.size(), 1u) << broken;
    // rfind from position 0 can match at the very start alone, so this tests a prefix and leaves
    // the rest of the warning open.
    EXPECT_EQ(broken[0].get<std::string>().rfind("1 character could not be decoded", 0), 0u)
        << broken;
    EXPECT_EQ(report[src + "/cut.txt"]["warnings"],
              json::array({"its last character is cut by the file's end and shows as U+FFFD"}));
    EXPECT_EQ(report[src + "/clean.txt"]["warnings"], json::array());
    EXPECT_EQ(report[src + "/broken.txt"]["status"], "ok");
    // One warning from broken.txt and one from cut.txt make 2 about 2 files; clean.txt adds to
    // neither number.
    EXPECT_NE(run.err.find("kxview: 2 warnings about 2 files; see their lines in the report"),
              std::string::npos)
        << run.err;
  }
}

// Of the seven manifest lines two convert and five fail, each of those for a different reason. The
// run as a whole must end with status 2 and still report all seven.
TEST(KxviewBatch, AManifestGoesOnPastFailuresAndTakesEachLinesSettings) {
  TempDir dir;
  WriteFile(dir / "report.prn", ReadFile(Sample("report.prn")));
  WriteFile(dir / "listing.txt", ReadFile(Sample("listing437.txt")));
  // The same file may not be listed twice for one output, so the lines
  // that fail on their settings name files of their own.
  WriteFile(dir / "m.jsonl",
            "report.prn\n"
            "{\"input\": \"listing.txt\", \"code-page\": 437, \"format\": \"txt\"}\n"
            "missing.prn\n"
            "{\"input\": \"c1.prn\", \"colour\": \"red\"}\n"
            "{\"input\": \"c2.prn\", \"jobs\": 2}\n"
            "{\"input\": \"c3.prn\", \"code-page\": 99999}\n"
            "{\"input\": 7}\n");
  // These exist so that the lines naming them fail on their settings and not on a missing file.
  for (const char* name : {"c1.prn", "c2.prn", "c3.prn"}) WriteFile(dir / name, "x\n");
  const RunResult run =
      RunKxview({"batch", dir / "m.jsonl", "-o", dir / "out", "--report", dir / "r.jsonl"});
  EXPECT_EQ(run.status, 2);
  // The keys are the inputs as the manifest spells them, such as report.prn without its folder. A
  // line without a usable name is reported under the manifest's own path and the line's number,
  // here ":7".
  std::map<std::string, json> report = ByInput(ReadFile(dir / "r.jsonl"));
  const struct {
    std::string input;
    const char* status;
    // A fragment of the message the report must give; when it is empty the message is not looked
    // at.
    const char* message;
  } want[] = {
      {"report.prn", "ok", ""},
      {"listing.txt", "ok", ""},
      {"missing.prn", "failed", "cannot open"},
      {"c1.prn", "failed", "'--colour=red' is not an option"},
      {"c2.prn", "failed", "'jobs' is for the whole batch"},
      {"c3.prn", "failed", "'99999' is not a code page"},
      {(dir / "m.jsonl") + ":7", "failed", "names no \"input\""},
  };
  EXPECT_EQ(report.size(), std::size(want));
  for (const auto& w : want) {
    SCOPED_TRACE(w.input);
    ASSERT_EQ(report.count(w.input), 1u);
    EXPECT_EQ(report[w.input]["status"], w.status);
    if (*w.message != '\0') {
      EXPECT_NE(report[w.input]["message"].get<std::string>().find(w.message), std::string::npos)
          << report[w.input];
    }
  }
  // Here the code page has to be given on the command line, while the batch took it from the
  // manifest line.
  EXPECT_EQ(ReadFile(dir / "out/listing.txt"), TextOf(dir / "listing.txt", {"--code-page", "437"}));
  // Neither this line of the manifest nor the command names a format, and the result is then a
  // PDF.
  EXPECT_TRUE(std::filesystem::exists(dir / "out/report.pdf"));
  EXPECT_NE(run.err.find("missing.prn"), std::string::npos) << run.err;
}

TEST(KxviewBatch, ShardsShareTheFilesWithoutOverlap) {
  TempDir dir;
  std::filesystem::create_directories(dir / "src");
  std::string manifest;
  // Seven files do not divide evenly by three shards, so the remainder is tested as well.
  for (int i = 0; i < 7; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    WriteFile(dir / ("src/" + name), "file " + std::to_string(i) + "\n");
    manifest += "src/" + name + "\n";
  }
  WriteFile(dir / "m.txt", manifest);
  std::map<std::string, int> seen;
  // The shards share one manifest and one output folder, but each writes its own report, so that
  // their lines can be added up afterwards.
  for (int shard = 0; shard < 3; ++shard) {
    const std::string report = dir / ("r" + std::to_string(shard) + ".jsonl");
    const RunResult run = RunKxview({"batch", dir / "m.txt", "-o", dir / "out", "--format", "txt",
                                     "--shard", std::to_string(shard) + "/3", "--report", report});
    ASSERT_EQ(run.status, 0) << run.err;
    // Counting lines catches both kinds of mistake: a file that no shard took leaves `seen` with
    // fewer than 7 entries, and a file that two shards took has a count of 2.
    for (const json& line : ReportLines(ReadFile(report))) ++seen[line["input"]];
  }
  ASSERT_EQ(seen.size(), 7u);
  for (const auto& [input, times] : seen) EXPECT_EQ(times, 1) << input;
  EXPECT_EQ(ReadFile(dir / "out/src/f6.txt"), "file 6\n\f");
  // Shards are numbered from 0, so 2/3 is the last of three and 3/3 is refused.
  EXPECT_EQ(RunKxview({"batch", dir / "m.txt", "-o", dir / "out", "--shard", "3/3"}).status, 2);
}

// A source folder of two inputs, a file the filters leave out, and a
// manifest of the two; nothing of it may change whatever a batch is told.
struct Source {
  TempDir dir;
  std::string src = dir / "s";
  std::string out = dir / "o";
  // What Put wrote, by name below `src`. ExpectUnchanged reads just these names again, so it
  // notices a changed or lost file but not one that was added.
  std::map<std::string, std::string> bytes;
  Source() {
    std::filesystem::create_directories(src);
    Put("a.prn", ReadFile(Sample("report.prn")));
    Put("b.prn", ReadFile(Sample("report.prn")) + "one more line\n");
    Put("a.txt", "a file of its own, not a.prn's text\n");
    Put("m.txt", "a.prn\nb.prn\n");
    // If this line were obeyed, the trace would replace b.prn and its bytes would no longer match
    // the recorded ones.
    Put("q.jsonl", "{\"input\": \"a.prn\", \"trace\": \"b.prn\"}\n");
    // With S/t as the output folder and txt as the format, a.prn from n.txt would be written to
    // t/a.txt, which is the other input that n.txt lists.
    Put("t/a.txt", "another input, whose name a.prn's output would take\n");
    Put("n.txt", "a.prn\nt/a.txt\n");
  }
  void Put(const std::string& name, const std::string& text) {
    // A name such as t/a.txt needs its folder first. For a plain name the parent is `src`, and
    // creating a folder that exists is no error.
    std::filesystem::create_directories(std::filesystem::path(src + "/" + name).parent_path());
    WriteFile(src + "/" + name, text);
    bytes[name] = text;
  }
  void ExpectUnchanged() const {
    for (const auto& [name, text] : bytes) EXPECT_EQ(ReadFile(src + "/" + name), text) << name;
  }
};

TEST(KxviewBatch, NeverWritesOverAFileItReads) {
  const struct {
    const char* name;
    std::vector<std::string> args;  // after "batch"; S is the source, O the output folder
    int status;
    const char* message;  // on standard error, or in the report's lines
  } cases[] = {
      {"a report that is an input",
       {"S", "-o", "O", "--include", "*.prn", "--report", "S/a.prn"},
       2,
       "is a file this batch converts or reads"},
      {"a report that is the manifest",
       {"S/m.txt", "-o", "O", "--report", "S/m.txt"},
       2,
       "is a file this batch converts or reads"},
      {"a report that is a file the filters leave out",
       {"S", "-o", "O", "--include", "*.prn", "--report", "S/a.txt"},
       2,
       "is a file this batch converts or reads"},
      {"a report that is an output",
       {"S/m.txt", "-o", "O", "--report", "O/b.pdf"},
       2,
       "is also the output of 'b.prn'"},
      {"a trace that is a later input",
       {"S", "-o", "O", "--include", "*.prn", "--trace", "S/b.prn"},
       2,
       "is a file this batch converts or reads"},
      {"a trace that is the report",
       {"S/m.txt", "-o", "O", "--report", "O/r.jsonl", "--trace", "O/r.jsonl"},
       2,
       "is also the report"},
      {"a manifest line's own trace",
       {"S/q.jsonl", "-o", "O"},
       2,
       "'trace' is for the whole batch"},
      {"the source folder as the output folder",
       {"S", "-o", "S", "--format", "txt", "--include", "*.prn"},
       2,
       "is both the folder to convert and the folder to write into"},
      {"an output over another input",
       {"S/n.txt", "-o", "S/t", "--format", "txt"},
       2,
       "is a file of the batch's source, which is never written over"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new source for each case keeps damage done in one from showing up in the next.
    const Source f;
    std::vector<std::string> args{"batch"};
    for (std::string arg : c.args) {
      // A bare S becomes the source folder and S/m.txt the manifest inside it. The test looks at
      // the first letter alone, so no other argument in the table may begin with a capital S or O.
      if (arg.rfind("S", 0) == 0) arg = f.src + arg.substr(1);
      if (arg.rfind("O", 0) == 0) arg = f.out + arg.substr(1);
      args.push_back(arg);
    }
    const RunResult run = RunKxview(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Some refusals stop the whole batch and go to standard error, while others may stand in a
    // file's report line on standard output, so both are searched.
    EXPECT_NE((run.err + run.out).find(c.message), std::string::npos) << run.err << run.out;
    f.ExpectUnchanged();
  }
}

TEST(KxviewBatch, AnOutputFolderInsideTheSourceIsNoInput) {
  const Source f;
  const std::string out = f.src + "/out";
  // PDF files are taken too: the outputs would be, were they walked.
  for (int run = 0; run < 3; ++run) {
    // The first run leaves a.pdf and b.pdf in the output folder. If the second walked that folder,
    // --include "*.pdf" would take them as inputs, giving four report lines instead of two and
    // writing to out/out. With --force no run gets by on skipping.
    const RunResult r = RunKxview(
        {"batch", f.src, "-o", out, "--force", "--include", "*.prn", "--include", "*.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ByInput(r.out).size(), 2u) << r.out;
  }
  EXPECT_TRUE(std::filesystem::exists(out + "/a.pdf"));
  EXPECT_FALSE(std::filesystem::exists(out + "/out")) << "the outputs were read back as inputs";
  f.ExpectUnchanged();
}

TEST(KxviewBatch, EveryShardRefusesOutputsThatMeet) {
  TempDir dir;
  std::filesystem::create_directories(dir / "s");
  WriteFile(dir / "s/r.prn", "the printer's file\n");
  WriteFile(dir / "s/r.txt", "the text file\n");
  for (const char* shard : {"", "0/2", "1/2"}) {
    SCOPED_TRACE(shard);
    std::vector<std::string> args{"batch", dir / "s", "-o", dir / "o"};
    // The empty string stands for a run without --shard.
    if (*shard != '\0') args.insert(args.end(), {"--shard", shard});
    const RunResult run = RunKxview(args);
    EXPECT_EQ(run.status, 2) << run.out;
    // r.prn and r.txt differ in their extension alone, which the output name drops. Split over two
    // shards the pair could fall into different ones, so the check has to cover the whole list and
    // not just a shard's own share.
    EXPECT_NE(run.err.find("would both be written to 'r'"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "o/r.pdf"));
}

TEST(KxviewBatch, AnInputChangedWhileItWasConvertedIsConvertedAgain) {
  TempDir dir;
  std::filesystem::create_directories(dir / "s");
  WriteFile(dir / "s/a.prn", ReadFile(Sample("report.prn")));
  // The times are set so that the first output, written now, is newer than both versions of the
  // input, at -100 and at -50 seconds. Asking merely whether the output is newer than the input
  // would skip the changed file.
  Touch(dir / "s/a.prn", -100);
  const std::vector<std::string> batch{"batch", dir / "s", "-o", dir / "o", "--format", "txt"};
  ASSERT_EQ(RunKxview(batch).status, 0);
  // A page added while the file was read: its time falls after the read
  // began and before the output was written.
  WriteFile(dir / "s/a.prn", ReadFile(Sample("report.prn")) + "\fone more page\n");
  // This has to follow WriteFile, which sets the time to now.
  Touch(dir / "s/a.prn", -50);
  const RunResult again = RunKxview(batch);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ByInput(again.out)[dir / "s/a.prn"]["status"], "ok") << again.out;
  EXPECT_EQ(ReadFile(dir / "o/a.txt"), TextOf(dir / "s/a.prn"));
  // Unchanged since, it is up to date.
  EXPECT_EQ(ByInput(RunKxview(batch).out)[dir / "s/a.prn"]["status"], "skipped");
}

TEST(KxviewBatch, APagePerFileOutputIsNamedAndResumedByItsFirstPage) {
  TempDir dir;
  std::filesystem::create_directories(dir / "s");
  WriteFile(dir / "s/r7.prn", ReadFile(Sample("report.prn")));
  const struct {
    const char* name;
    std::vector<std::string> extra;
    // The file that the report names as the output and that the next run looks for. Its number is
    // the page's place in the input, so --pages 3- begins at 0003 and no 0001 is written.
    const char* first;
  } cases[] = {
      {"every page", {}, "r7-0001.png"},
      {"from page 3", {"--pages", "3-"}, "r7-0003.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second case would start among the pictures of the first.
    std::filesystem::remove_all(dir / "o");
    std::vector<std::string> batch{"batch",    dir / "s", "-o",    dir / "o",
                                   "--format", "png",     "--dpi", "20"};
    batch.insert(batch.end(), c.extra.begin(), c.extra.end());
    const RunResult first = RunKxview(batch);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(ByInput(first.out)[dir / "s/r7.prn"]["output"], dir / ("o/" + std::string(c.first)));
    EXPECT_TRUE(std::filesystem::exists(dir / ("o/" + std::string(c.first))));
    EXPECT_EQ(ByInput(RunKxview(batch).out)[dir / "s/r7.prn"]["status"], "skipped");
  }
}

TEST(KxviewBatch, TheReportIsWholeLinesOrSaysWhyNot) {
  TempDir dir;
  std::filesystem::create_directories(dir / "s");
  // Each converted text is a few bytes long, so the report is the one file that reaches the size
  // limit set below.
  for (int i = 0; i < 20; ++i) WriteFile(dir / ("s/f" + std::to_string(i) + ".txt"), "x\n");
  WriteFile(dir / "s/\xff.txt", "a name that is no UTF-8\n");
  const std::string kxview = KXVIEW_PATH;
  const struct {
    const char* name;
    // The trap makes the shell ignore SIGXFSZ, and an ignored signal stays ignored across exec, so
    // a write past the limit fails with an error instead of ending kxview. In the second case
    // `>&-` closes standard output before kxview starts.
    std::string shell;
    const char* message;
  } cases[] = {
      // Files may grow to 1 KiB: the report's seventh line passes it.
      {"a report that the disk cannot hold",
       "trap '' XFSZ; ulimit -f 1; exec '" + kxview + "' batch '" + dir / "s" + "' -o '" +
           dir / "o" + "' --format txt --jobs 1 --report '" + dir / "r.jsonl" + "'",
       "cannot write the report '"},
      {"standard output closed",
       "exec '" + kxview + "' batch '" + dir / "s" + "' -o '" + dir / "o2" + "' --format txt >&-",
       "cannot write the report to standard output: Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunProgram({"/bin/bash", "-c", c.shell});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // This is what the first case left behind when the limit stopped it.
  const std::string report = ReadFile(dir / "r.jsonl");
  EXPECT_GT(report.size(), 0u);
  EXPECT_EQ(report.back(), '\n') << "a line was cut: " << report;
  EXPECT_NO_THROW(ReportLines(report)) << report;
  // The name that is no UTF-8 is given with its byte written out, as
  // messages give it.
  const RunResult named =
      RunKxview({"batch", dir / "s", "-o", dir / "o3", "--format", "txt", "--include", "\xff*"});
  ASSERT_EQ(named.status, 0) << named.err;
  // JSON text has to be valid UTF-8, so the raw byte 0xFF cannot stand in the report. It appears
  // as a backslash and its three octal digits, 377.
  EXPECT_EQ(ByInput(named.out).count(dir / "s/\\377.txt"), 1u) << named.out;
}

}  // namespace
}  // namespace kxv::test

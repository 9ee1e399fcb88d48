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

std::vector<json> ReportLines(const std::string& text) {
  std::vector<json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// The report's lines by input.
std::map<std::string, json> ByInput(const std::string& text) {
  std::map<std::string, json> out;
  for (const json& line : ReportLines(text)) out[line["input"].get<std::string>()] = line;
  return out;
}

std::string TextOf(const std::string& path, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{"render", path, "--format", "txt", "-o", "-", "-q"};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunKxview(args).out;
}

// Sets the file's modification time `seconds` from now.
void Touch(const std::string& path, long seconds) {
  const auto when = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds);
  std::filesystem::last_write_time(path, when);
}

struct Folder {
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
  std::map<std::string, json> report = ByInput(first.out);
  ASSERT_EQ(report.size(), 2u) << first.out;
  const json& a = report[f.src + "/a.prn"];
  EXPECT_EQ(a["output"], f.out + "/a.txt");
  EXPECT_EQ(a["pages"], 4);
  EXPECT_EQ(a["bytes"], ReadFile(Sample("report.prn")).size());
  EXPECT_TRUE(a["seconds"].is_number());
  EXPECT_EQ(a["status"], "ok");
  EXPECT_TRUE(a["message"].is_null());
  EXPECT_EQ(report[f.src + "/sub/b.prn"]["output"], f.out + "/sub/b.txt");
  EXPECT_EQ(ReadFile(f.out + "/a.txt"), TextOf(f.src + "/a.prn"));
  EXPECT_EQ(ReadFile(f.out + "/sub/b.txt"), TextOf(f.src + "/sub/b.prn"));
  EXPECT_FALSE(std::filesystem::exists(f.out + "/notes.txt"));

  // Again: both outputs are newer than their inputs.
  const RunResult again = RunKxview(batch);
  ASSERT_EQ(again.status, 0) << again.err;
  report = ByInput(again.out);
  EXPECT_EQ(report[f.src + "/a.prn"]["status"], "skipped");
  EXPECT_EQ(report[f.src + "/sub/b.prn"]["status"], "skipped");

  // An input changed since is converted again, and --force converts all.
  Touch(f.src + "/a.prn", 5);
  report = ByInput(RunKxview(batch).out);
  EXPECT_EQ(report[f.src + "/a.prn"]["status"], "ok");
  EXPECT_EQ(report[f.src + "/sub/b.prn"]["status"], "skipped");
  std::vector<std::string> forced = batch;
  forced.push_back("--force");
  report = ByInput(RunKxview(forced).out);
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
  WriteFile(src + "/cut.txt",
            "Gr\xC3\xBC\xC3\x9F"
            "e\n\xE7\xBE");
  WriteFile(src + "/clean.txt", "plain\n");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const std::string out = dir / (std::string("out") + jobs);
    const RunResult run = RunKxview(
        {"batch", src, "-o", out, "--format", "txt", "--jobs", jobs, "--code-page", "auto"},
        {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, json> report = ByInput(run.out);
    ASSERT_EQ(report.size(), 3u) << run.out;
    const json& broken = report[src + "/broken.txt"]["warnings"];
    ASSERT_EQ(broken.size(), 1u) << broken;
    EXPECT_EQ(broken[0].get<std::string>().rfind("1 character could not be decoded", 0), 0u)
        << broken;
    EXPECT_EQ(report[src + "/cut.txt"]["warnings"],
              json::array({"its last character is cut by the file's end and shows as U+FFFD"}));
    EXPECT_EQ(report[src + "/clean.txt"]["warnings"], json::array());
    EXPECT_EQ(report[src + "/broken.txt"]["status"], "ok");
    EXPECT_NE(run.err.find("kxview: 2 warnings about 2 files; see their lines in the report"),
              std::string::npos)
        << run.err;
  }
}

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
  for (const char* name : {"c1.prn", "c2.prn", "c3.prn"}) WriteFile(dir / name, "x\n");
  const RunResult run =
      RunKxview({"batch", dir / "m.jsonl", "-o", dir / "out", "--report", dir / "r.jsonl"});
  EXPECT_EQ(run.status, 2);
  std::map<std::string, json> report = ByInput(ReadFile(dir / "r.jsonl"));
  const struct {
    std::string input;
    const char* status;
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
  EXPECT_EQ(ReadFile(dir / "out/listing.txt"), TextOf(dir / "listing.txt", {"--code-page", "437"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/report.pdf"));
  EXPECT_NE(run.err.find("missing.prn"), std::string::npos) << run.err;
}

TEST(KxviewBatch, ShardsShareTheFilesWithoutOverlap) {
  TempDir dir;
  std::filesystem::create_directories(dir / "src");
  std::string manifest;
  for (int i = 0; i < 7; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    WriteFile(dir / ("src/" + name), "file " + std::to_string(i) + "\n");
    manifest += "src/" + name + "\n";
  }
  WriteFile(dir / "m.txt", manifest);
  std::map<std::string, int> seen;
  for (int shard = 0; shard < 3; ++shard) {
    const std::string report = dir / ("r" + std::to_string(shard) + ".jsonl");
    const RunResult run = RunKxview({"batch", dir / "m.txt", "-o", dir / "out", "--format", "txt",
                                     "--shard", std::to_string(shard) + "/3", "--report", report});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const json& line : ReportLines(ReadFile(report))) ++seen[line["input"]];
  }
  ASSERT_EQ(seen.size(), 7u);
  for (const auto& [input, times] : seen) EXPECT_EQ(times, 1) << input;
  EXPECT_EQ(ReadFile(dir / "out/src/f6.txt"), "file 6\n\f");
  EXPECT_EQ(RunKxview({"batch", dir / "m.txt", "-o", dir / "out", "--shard", "3/3"}).status, 2);
}

}  // namespace
}  // namespace kxv::test

// kxview search with the proof of absence from the file's bytes and
// without it (KXV_SEARCH_PRECHECK=0): the same output and exit status.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using Env = std::map<std::string, std::string>;

// `env` with the proof of absence on or off.
Env With(Env env, bool precheck) {
  // env is a copy, so the map of the case stays as it was and serves both runs.
  env["KXV_SEARCH_PRECHECK"] = precheck ? "" : "0";
  return env;
}

// Runs each command line twice, with only the precheck setting changed, and compares status,
// output and error text.
TEST(KxviewSearchPrecheck, AnswersAsTheFiltersSearch) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    // 0 when the text is found, 1 when it is not, 2 when the search cannot be done. With the
    // filter missing, 2 is expected although the text is absent: the proof must not hide that
    // error.
    int status;
    // The default lets most cases leave the environment out.
    Env env = {};
  } cases[] = {
      {"absent", {Sample("report.prn"), "zebra"}, 1},
      {"absent, json", {Sample("report.prn"), "zebra", "--json"}, 1},
      {"absent, all", {Sample("report.prn"), "zebra", "--all"}, 1},
      {"absent, all, json", {Sample("report.prn"), "zebra", "--all", "--json"}, 1},
      {"absent, from page 2", {Sample("report.prn"), "zebra", "--from-page", "2"}, 1},
      {"absent, from page 2, all, json",
       {Sample("report.prn"), "zebra", "--from-page", "2", "--all", "--json"}, 1},
      {"absent, quiet", {Sample("report.prn"), "zebra", "--quiet"}, 1},
      {"absent, quiet, all", {Sample("report.prn"), "zebra", "--quiet", "--all"}, 1},
      {"absent, ignoring case", {Sample("report.prn"), "ZEBRA", "-i"}, 1},
      {"absent, ignoring accents", {Sample("utf16le.txt"), "z\u00E8bre", "--ignore-accents"}, 1},
      {"absent, utf-16", {Sample("utf16le.txt"), "zebra", "--json"}, 1},
      {"absent, utf-8", {Sample("cjk-utf8.txt"), "\u706B\u661F", "--all"}, 1},
      {"absent, code page 437", {Sample("listing437.txt"), "\u2554 CALC", "--code-page", "437"}, 1},
      {"absent from a page past the last", {Sample("report.prn"), "zebra", "--from-page", "99"}, 2},
      {"present", {Sample("report.prn"), "Gaskets", "--json"}, 0},
      {"present, all", {Sample("report.prn"), "a-100", "--all", "-i"}, 0},
      {"present only from page 1", {Sample("report.prn"), "Gaskets", "--from-page", "2"}, 1},
      {"absent, the filter missing", {Sample("report.prn"), "zebra"}, 2,
       {{"KXV_FILTER", "/nonexistent/libkxvascii.so"}}},
      {"absent, an unoffered code page", {Sample("utf16le.txt"), "zebra", "--code-page", "1"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"search"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult with = RunKxview(args, With(c.env, true));
    const RunResult without = RunKxview(args, With(c.env, false));
    // Checked against a known value first, since two runs that went wrong in the same way would
    // still agree with each other. The output has no such fixed value and is only compared between
    // the runs.
    EXPECT_EQ(with.status, c.status) << with.err;
    EXPECT_EQ(with.status, without.status);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
  }
}

// The precheck is on and the word is absent, yet the trace must show the filter's search being
// entered: with --trace, the proof may not take the place of the walk.
TEST(KxviewSearchPrecheck, ATracedSearchIsTheFiltersWalk) {
  // Declared before the run so that the folder still exists when the trace is read back.
  const TempDir dir;
  const RunResult run = RunKxview({"search", Sample("report.prn"), "zebra", "--trace",
                                   dir / "trace.txt"},
                                  With({}, true));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(ReadFile(dir / "trace.txt").find("ASCSearch - ENTER"), std::string::npos);
}

}  // namespace
}  // namespace kxv::test

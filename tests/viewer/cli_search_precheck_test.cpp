// kxview search with the proof of absence from the file's bytes and
// without it (KXV_SEARCH_PRECHECK=0): the same output and exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

const std::map<std::string, std::string> kWith = {{"KXV_SEARCH_PRECHECK", ""}};
const std::map<std::string, std::string> kWithout = {{"KXV_SEARCH_PRECHECK", "0"}};

TEST(KxviewSearchPrecheck, AnswersAsTheFiltersSearch) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"search"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult with = RunKxview(args, kWith);
    const RunResult without = RunKxview(args, kWithout);
    EXPECT_EQ(with.status, c.status) << with.err;
    EXPECT_EQ(with.status, without.status);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
  }
}

}  // namespace
}  // namespace kxv::test

// The settings files: the user's over the machine's, the command line over
// both, and a wrong entry named by its file and line.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using json = nlohmann::json;

// A machine folder and a user folder, each with its settings file when
// given one.
struct Settings {
  // Declared first because members are initialised in this order and both paths below are built
  // from it.
  TempDir dir;
  std::string machine = dir / "etc/kxv/kxview.ini";
  std::string user = dir / "home/kxv/kxview.ini";
  // An empty text writes no file, so "" stands for an absent settings file, not an empty one. The
  // folders are made either way, which lets a test put something other than a file at either path.
  Settings(const std::string& machine_text, const std::string& user_text) {
    std::filesystem::create_directories(dir / "etc/kxv");
    std::filesystem::create_directories(dir / "home/kxv");
    if (!machine_text.empty()) WriteFile(machine, machine_text);
    if (!user_text.empty()) WriteFile(user, user_text);
  }
  // Both variables name the folder above kxv, so the program has to add kxv/kxview.ini itself to
  // arrive at the two paths above.
  std::map<std::string, std::string> env() const {
    return {{"KXV_SYSCONFDIR", dir / "etc"}, {"XDG_CONFIG_HOME", dir / "home"}};
  }
};

// The runs are all `info --json`, so [info] is the section that counts and [render] must be
// ignored. The last case fixes the order of the two rules: which file a key stands in weighs more
// than whether it stands in a section, so the user's common 850 beats the machine's [info] 437.
TEST(KxviewConfig, CommandLineOverUserOverMachine) {
  const std::string report = Sample("report.prn");
  const struct {
    const char* name;
    std::string machine;
    std::string user;
    std::vector<std::string> args;
    // What the report must give back; 1252 is the answer when neither a file nor an option sets
    // one.
    int code_page;
  } cases[] = {
      {"no files", "", "", {}, 1252},
      {"the machine's", "code-page = 437\n", "", {}, 437},
      {"the user's over the machine's", "code-page = 437\n", "code-page = 850\n", {}, 850},
      {"the command line over both",
       "code-page = 437\n",
       "code-page = 850\n",
       {"--code-page", "1252"},
       1252},
      {"the command's section over the common keys",
       "",
       "code-page = 437\n[info]\ncode-page = 850\n",
       {},
       850},
      {"another command's section is not this one's", "", "[render]\ncode-page = 437\n", {}, 1252},
      {"the user's common key over the machine's section",
       "[info]\ncode-page = 437\n",
       "code-page = 850\n",
       {},
       850},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Settings s(c.machine, c.user);
    std::vector<std::string> args{"info", "--json", report};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunKxview(args, s.env());
    // An assertion, since the output of a failed run is no JSON to parse.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(json::parse(run.out)["code_page"], c.code_page);
  }
}

TEST(KxviewConfig, FlagsAndCommandSettingsTakeEffect) {
  // The sample has four pages, so `pages = 4` leaves only the last one, and `format = txt` makes
  // the output report.txt.
  const Settings s("", "[render]\nformat = txt\nquiet = true\npages = 4\n");
  TempDir out;
  // No -o is given: the output gets its default name in the run's working folder, the third
  // argument.
  const RunResult run = RunKxview({"render", Sample("report.prn")}, s.env(), out.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // quiet: no summary
  // rfind from position 0 can match at the start only, so this asks whether the text begins with
  // page 4's first line.
  EXPECT_EQ(ReadFile(out / "report.txt").rfind("20. checked by", 0), 0u);
  // The command line's flag still wins over the file's.
  const RunResult loud =
      RunKxview({"render", Sample("report.prn"), "--quiet=false"}, s.env(), out.path());
  // "1 page" shows that the file's `pages = 4` still holds while its `quiet` is overruled.
  EXPECT_EQ(loud.err, "report.txt: 1 page\n");
}

// The command run is `info` throughout, yet mistakes under [render] and [batch] must stop it too:
// the whole file is checked, not just the part that the command uses.
TEST(KxviewConfig, AWrongEntryIsNamedByItsFileAndLine) {
  TempDir files;
  // Three cases name this file as a place to write. It exists beforehand, so that a run which
  // opened it for output would show in its text.
  const std::string s_victim = files / "victim";
  WriteFile(s_victim, "a file of the user's\n");
  const struct {
    const char* name;
    std::string user;
    int line;
    const char* message;
  } cases[] = {
      {"not an option", "code-page = 437\ncolour = red\n", 2, "'colour' is not an option"},
      {"a value refused", "[info]\n\ncode-page = 70000\n", 3,
       "'70000' is not a code page from 0 to 65535"},
      {"no such command", "; a comment\n[rendr]\njobs = 2\n", 3,
       "[rendr] is not a command; did you mean [render]?"},
      {"a key mistyped", "[render]\nfromat = txt\n", 2, "did you mean 'format'?"},
      {"an option of another command", "[info]\njobs = 2\n", 2,
       "'jobs' is not an option of 'kxview info'"},
      {"not key = value", "code-page 437\n", 1, "not a setting"},
      {"a line too long for the parser, whose end would be a line of its own",
       "; " + std::string(196, '-') + " code-page = 437\n", 1, "keep each line under 200 bytes"},
      {"an indented line, which would continue the value above", "code-page = 437\n  850\n", 2,
       "an indented line would be read as more of the value above"},
      {"a trace for every run", "trace = " + s_victim + "\n", 1,
       "'trace' names a file that kxview writes"},
      {"an output for every run", "[render]\noutput = " + s_victim + "\n", 2,
       "'output' names a file that kxview writes"},
      {"a report for every batch", "[batch]\nreport = " + s_victim + "\n", 2,
       "'report' names a file that kxview writes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Settings s("", c.user);
    const RunResult run = RunKxview({"info", Sample("report.prn")}, s.env());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(s.user + ":" + std::to_string(c.line) + ": "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // `config` has to refuse the file as well, not list the entries that happen to be right.
    EXPECT_EQ(RunKxview({"config"}, s.env()).status, 2);
  }
  EXPECT_EQ(ReadFile(s_victim), "a file of the user's\n");
}

// Reading /dev/zero never ends, and opening a FIFO without a writer blocks, so the kind of file
// must be settled before any reading; a run that got this wrong would hang. For the link it is the
// target's kind that counts.
TEST(KxviewConfig, ASettingsFileThatIsNoRegularFileIsRefused) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* message;
  } cases[] = {
      {"a folder", [](const std::string& p) { std::filesystem::create_directories(p); },
       "is a folder, not a file of settings"},
      {"a link to /dev/zero",
       [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "is no regular file"},
      {"a FIFO that nothing writes to", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); },
       "is no regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empty texts leave the user's path free, with its parent folder in place, for `make` to fill.
    const Settings s("", "");
    c.make(s.user);
    const RunResult run = RunKxview({"info", Sample("report.prn")}, s.env());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("the settings file '" + s.user + "' " + c.message), std::string::npos)
        << run.err;
  }
}

TEST(KxviewConfig, ConfigShowsTheSettingsInForceAndWhereEachCameFrom) {
  const Settings s("code-page = 437\n[render]\njobs = 2\n", "\n[render]\njobs = 3\n");
  const RunResult text = RunKxview({"config", "render"}, s.env());
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(s.machine + "\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("code-page = 437"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("; " + s.machine + ":1\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("jobs = 3"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("; " + s.user + ":3\n"), std::string::npos) << text.out;
  // The overruled value must not appear at all, not even as a note beside the one in force.
  EXPECT_EQ(text.out.find("jobs = 2"), std::string::npos) << text.out;

  const RunResult doc = RunKxview({"config", "--json"}, s.env());
  ASSERT_EQ(doc.status, 0) << doc.err;
  const json j = json::parse(doc.out);
  // The machine's file comes first and the user's second, the weaker before the stronger.
  EXPECT_EQ(j["files"][0], (json{{"path", s.machine}, {"found", true}}));
  EXPECT_EQ(j["files"][1], (json{{"path", s.user}, {"found", true}}));
  std::vector<std::string> seen;
  // Each entry becomes one string, so a single comparison covers content and order and a mismatch
  // prints readably. The typed get calls also require the value to be a JSON string, even for
  // numbers, and the line to be a number.
  for (const json& e : j["settings"]) {
    seen.push_back(e["command"].get<std::string>() + " " + e["key"].get<std::string>() + "=" +
                   e["value"].get<std::string>() + " " + e["file"].get<std::string>() + ":" +
                   std::to_string(e["line"].get<int>()));
  }
  // A common key is listed once for each command that takes it, seven times here, while `jobs`,
  // set under [render], shows for render alone.
  const std::vector<std::string> want = {
      "render code-page=437 " + s.machine + ":1", "render jobs=3 " + s.user + ":3",
      "print code-page=437 " + s.machine + ":1",  "info code-page=437 " + s.machine + ":1",
      "search code-page=437 " + s.machine + ":1", "serve code-page=437 " + s.machine + ":1",
      "batch code-page=437 " + s.machine + ":1",  "index code-page=437 " + s.machine + ":1"};
  EXPECT_EQ(seen, want);

  // Without files, nothing is in force, and both places are named.
  const Settings none("", "");
  const RunResult empty = RunKxview({"config", "--json"}, none.env());
  ASSERT_EQ(empty.status, 0) << empty.err;
  // An empty array is required; a key left out would read as null and fail.
  EXPECT_EQ(json::parse(empty.out)["settings"], json::array());
  EXPECT_EQ(json::parse(empty.out)["files"][1]["found"], false);
}

}  // namespace
}  // namespace kxv::test

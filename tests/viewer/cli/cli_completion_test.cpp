// The shell completion scripts kxview makes of its own command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

// The names are kept by hand: each is looked up in the scripts and run with --help to learn its
// options, so a command added here is checked without further change.
const std::vector<std::string> kCommands = {"render", "print", "info",   "search",
                                            "serve",  "batch", "config", "completion"};

// Collects whatever looks like a long option in the help text, mentions in prose included. A match
// ends at the first character that is no lower-case letter or dash, so "--format=png" gives
// "--format", and the set drops repeats.
std::set<std::string> LongOptionsOfHelp(const std::string& help) {
  std::set<std::string> out;
  const std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it) {
    out.insert(it->str());
  }
  return out;
}

TEST(KxviewCompletion, EveryScriptOffersEveryCommandAndOption) {
  for (const std::string shell : {"bash", "zsh", "fish"}) {
    SCOPED_TRACE(shell);
    const RunResult script = RunKxview({"completion", shell});
    ASSERT_EQ(script.status, 0) << script.err;
    for (const std::string& command : kCommands) {
      SCOPED_TRACE(command);
      EXPECT_NE(script.out.find(command), std::string::npos);
      for (const std::string& option : LongOptionsOfHelp(RunKxview({command, "--help"}).out)) {
        // fish names a long option without its dashes, after -l.
        const std::string as_written = shell == "fish" ? "-l " + option.substr(2) : option;
        EXPECT_NE(script.out.find(as_written), std::string::npos) << option;
      }
    }
  }
  // A shell without a script is a usage error.
  EXPECT_EQ(RunKxview({"completion", "tcsh"}).status, 2);
}

TEST(KxviewCompletion, BashCompletesCommandsOptionsAndValues) {
  if (Capture("command -v bash").empty()) GTEST_SKIP() << "no bash here";
  TempDir dir;
  ASSERT_EQ(RunKxview({"completion", "bash", "-o", dir / "kxview.bash"}).status, 0);
  WriteFile(dir / "report.prn", "x\n");
  const struct {
    const char* name;
    // The words after "kxview"; an empty last word stands for pressing Tab after a space.
    std::vector<std::string> words;  // the last is the one being completed
    std::string offered;
  } cases[] = {
      {"a command", {"rend"}, "render"},
      {"the commands", {""}, "render print info search serve batch index config completion"},
      {"an option of the command", {"search", "--from"}, "--from-page"},
      {"options that begin alike", {"render", "--fo"}, "--format --font-id --font-name"},
      {"the values of a choice", {"render", "x", "--format", "p"}, "pdf png"},
      {"a file", {"info", dir / "rep"}, dir / "report.prn"},
      {"nothing for a number", {"render", "--jobs", ""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string words = "kxview";
    for (const std::string& w : c.words) words += " '" + w + "'";
    // Does by hand what bash does on Tab: it fills COMP_WORDS, calls the completion function and
    // prints COMPREPLY joined by spaces. "kxview" is word 0, so the index of the last word equals
    // the number of words in the case: for {"search", "--from"} it is 2.
    const std::string script = "source '" + dir / "kxview.bash" + "'; COMP_WORDS=(" + words +
                               "); COMP_CWORD=" + std::to_string(c.words.size()) +
                               "; _kxview; echo \"${COMPREPLY[*]}\"";
    // The quoted EOF keeps the outer shell from expanding ${COMPREPLY[*]} before the inner bash
    // runs. echo adds the newline, so an offer of nothing still prints "\n".
    EXPECT_EQ(Capture("bash -c \"$(cat <<'EOF'\n" + script + "\nEOF\n)\""), c.offered + "\n");
  }
}

}  // namespace
}  // namespace kxv::test

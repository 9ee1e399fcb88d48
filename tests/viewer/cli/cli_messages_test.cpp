// What kxview's messages show of names and texts from outside, and what
// they say of failures that are not what they seem.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

// Names and texts holding terminal sequences are sent in by five routes: an input, an output
// folder, a search text, a page list and a trace. The message must show them in escaped form, \033
// for the escape character and \a for the bell, and must not hold the bytes themselves.
TEST(KxviewMessages, ControlCharactersAreShownEscaped) {
  TempDir dir;
  WriteFile(dir / "in.txt", "plain text\n");
  const std::string title = "\x1B]0;owned\x07";
  const std::string colour = "\x1B[31m";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {"a missing input", {"info", dir / (colour + "x.txt")}, "\\033[31mx.txt"},
      {"an output folder",
       {"render", dir / "in.txt", "-o", dir / (title + "/o.pdf")},
       "\\033]0;owned\\a/o.pdf"},
      {"a search text",
       {"search", dir / "in.txt", "--text", title + "gone"},
       "'\\033]0;owned\\agone' not found"},
      {"a page list", {"render", dir / "in.txt", "--pages", colour}, "\\033[31m"},
      {"a trace", {"info", dir / "in.txt", "--trace", dir / (colour + "/t")}, "\\033[31m/t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunKxview(c.args);
    // Not compared with 2, because a search text that is not found is no error of the same kind.
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err.find('\x1B'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
    // Without this check a message that left the name out altogether would pass.
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
  }
}

// A file name that looks like an option is refused with advice on how to give it: after "--" or
// with "./" in front. The last run takes the first advice and must succeed.
TEST(KxviewMessages, ANameThatBeginsWithADash) {
  TempDir dir;
  WriteFile(dir / "-dash.txt", "text\n");
  for (const char* command : {"info", "render", "search"}) {
    SCOPED_TRACE(command);
    // The name is given relative to the current folder, since a full path would begin with a
    // slash. "text" is there as the text for search to look for.
    const RunResult run = RunKxview({command, "-dash.txt", "text"}, {}, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(std::string("'kxview ") + command + " -- -dash.txt'"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("./-dash.txt"), std::string::npos) << run.err;
  }
  // Options ahead of the name do not change the advice, which shows the command and the name
  // without them.
  const RunResult after_options =
      RunKxview({"info", "--code-page", "437", "-q", "-dash.txt"}, {}, dir.path());
  EXPECT_NE(after_options.err.find("'kxview info -- -dash.txt'"), std::string::npos)
      << after_options.err;
  // After the input, a dash begins an option or, for search, the text.
  const RunResult text = RunKxview({"search", "-dash.txt", "-x"}, {}, dir.path());
  // Here -x stands where the search text goes, so advice to write it as a file name would be
  // misleading.
  EXPECT_EQ(text.err.find("./-x"), std::string::npos) << text.err;
  const RunResult run = RunKxview({"info", "--", "-dash.txt"}, {}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
}

// Each row names what must be in the message and what must not.
TEST(KxviewMessages, FailuresSayWhatReallyFailed) {
  TempDir dir;
  std::string text;
  while (text.size() < 200'000) text += "a line of a document that fills a small disk\n";
  WriteFile(dir / "in.txt", text);
  // An ignored SIGXFSZ stays ignored across exec, so a write past the limit returns an error
  // instead of killing kxview. The limit is 8192 bytes, far below the 200,000 of the input. sh -c
  // takes the word after the script as $0, here the path of kxview, and the rest as "$@".
  const std::string full_disk =
      "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\"";  // 16 blocks of 512 bytes
  const struct {
    const char* name;
    std::vector<std::string> argv;
    std::map<std::string, std::string> env;
    std::string said;
    std::string not_said;
  } cases[] = {
      {"a full disk names the output",
       {"/bin/sh", "-c", full_disk, KXVIEW_PATH, "render", dir / "in.txt", "-o", dir / "out.txt",
        "-q"},
       {},
       "could not write '" + (dir / "out.txt") + "' completely",
       ".kxview-"},
      {"a full disk, drawn on threads",
       {"/bin/sh", "-c", full_disk, KXVIEW_PATH, "render", dir / "in.txt", "-o", dir / "out.pdf",
        "-q", "--jobs", "4"},
       {{"KXV_MIN_CHUNK_PAGES", "1"}},
       "'" + (dir / "out.pdf") + "'",
       ".kxview-"},
      {"a full device written into",
       {KXVIEW_PATH, "render", dir / "in.txt", "-o", "/dev/full", "--format", "txt"},
       {},
       "cannot write to '/dev/full': No space left on device",
       ".kxview-"},
      {"a file of the system",
       {KXVIEW_PATH, "render", dir / "in.txt", "-o", "/proc/version", "--format", "txt"},
       {},
       "cannot write to '/proc/version'",
       "No such file or directory"},
      {"a new file in /proc",
       {KXVIEW_PATH, "render", dir / "in.txt", "-o", "/proc/kxview.txt"},
       {},
       "a folder of the system, which takes no new files",
       "No such file or directory"},
      {"temporary files in /proc",
       {KXVIEW_PATH, "render", dir / "in.txt", "-o", "-", "--format", "txt"},
       {{"TMPDIR", "/proc"}},
       "'/proc' (the folder for temporary files, $TMPDIR)",
       "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows hold whole command lines, because some start the shell and not kxview.
    const RunResult run = RunProgram(c.argv, c.env);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(c.not_said), std::string::npos) << run.err;
  }
  // Checked after all rows: no partial output and no temporary folder may be left beside the
  // input.
  EXPECT_EQ(dir.List(), std::vector<std::string>{"in.txt"});
}

}  // namespace
}  // namespace kxv::test

// kxview on files coloured with ANSI control sequences: `ls --color`
// output, a man page groff wrote with SGR, and DOS "ANSI art" in code page
// 437. No byte of a sequence is drawn or written as text, the text output
// holds the text alone, the search finds words across colour changes, and
// the pictures carry the colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

// The bytes without their control sequences.
std::string WithoutSequences(const std::string& bytes) {
  static const std::regex sequence("\x1b\\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]");
  return std::regex_replace(bytes, sequence, "");
}

std::string WithoutFormFeeds(std::string s) {
  std::erase(s, '\f');
  return s;
}

// `ls --color=always -l` of a folder that holds a folder, a program, a
// link and a plain file; empty when ls colours nothing here.
std::string LsColorOutput(const TempDir& dir) {
  std::filesystem::create_directories(dir / "tree/folder");
  WriteFile(dir / "tree/program", "#!/bin/sh\n");
  std::filesystem::permissions(dir / "tree/program", std::filesystem::perms::owner_all);
  WriteFile(dir / "tree/notes.txt", "notes\n");
  std::filesystem::create_symlink("notes.txt", dir / "tree/link");
  const std::string out =
      Capture("env -u LS_COLORS ls --color=always -l --time-style=+ '" + dir / "tree" + "'");
  return out.find("\x1b[") == std::string::npos ? "" : out;
}

// A box in yellow on blue, drawn with the double lines of code page 437,
// round a word in red.
std::string AnsiArt() {
  std::string s;
  s += "\x1b[1;33;44m\xC9\xCD\xCD\xCD\xCD\xCD\xBB\x1b[0m\r\n";
  s += "\x1b[1;33;44m\xBA\x1b[0;31m HELLO\x1b[1;33;44m\xBA\x1b[0m\r\n";
  s += "\x1b[1;33;44m\xC8\xCD\xCD\xCD\xCD\xCD\xBC\x1b[0m\r\n";
  s += "\x1b[2J\x1b[10;1H\x1b[s\x1b[u\x1b[KThe end\r\n";
  return s;
}

TEST(KxviewAnsi, NoByteOfASequenceIsTextAndTheTextIsAllThere) {
  TempDir dir;
  const std::string ls = LsColorOutput(dir);
  const std::string man =
      std::string(KXV_REALDATA_DIR) + "/manpages/ls.1.groff-ascii-paged-sgr.txt";
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    std::string word;      // found in a colour of its own
    std::string expected;  // the text output without form feeds; empty: not compared
    std::string colour;    // a fill the SVG of page 1 holds; empty: none asked for
  };
  std::vector<Case> cases;
  if (!ls.empty()) {
    WriteFile(dir / "ls.txt", ls);
    cases.push_back(
        {"ls --color", dir / "ls.txt", {}, "program", WithoutSequences(ls), "0%,0%,66.666667%)"});
  }
  if (std::filesystem::exists(man)) {
    cases.push_back({"groff SGR man page",
                     man,
                     {"--lines-per-page", "66"},
                     "DESCRIPTION",
                     WithoutSequences(ReadFile(man)),
                     ""});
  }
  WriteFile(dir / "art.ans", AnsiArt());
  cases.push_back({"cp437 ANSI art",
                   dir / "art.ans",
                   {"--code-page", "437"},
                   "HELLO",
                   "\u2554\u2550\u2550\u2550\u2550\u2550\u2557\n\u2551 HELLO\u2551\n"
                   "\u255A\u2550\u2550\u2550\u2550\u2550\u255D\nThe end\n",
                   "66.666667%,0%,0%"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&](std::vector<std::string> args) {
      args.insert(args.begin() + 2, c.args.begin(), c.args.end());
      return RunKxview(args);
    };
    const RunResult text = run({"render", c.path, "--format", "txt", "-o", "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(WithoutFormFeeds(text.out), WithoutFormFeeds(c.expected));

    // The word is found where its colour begins, and no parameter of a
    // sequence is.
    const RunResult found = run({"search", c.path, c.word});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(run({"search", c.path, "[0m"}).status, 1);
    EXPECT_EQ(run({"search", c.path, "0m"}).status, 1);

    for (const char* format : {"pdf", "svg", "png"}) {
      SCOPED_TRACE(format);
      const std::string out = dir / (std::string("out.") + format);
      const RunResult drawn = run({"render", c.path, "--pages", "1", "-o", out});
      ASSERT_EQ(drawn.status, 0) << drawn.err;
    }
    if (!c.colour.empty()) {
      const std::string svg = ReadFile(dir / "out-0001.svg");
      EXPECT_NE(svg.find("fill:rgb(" + c.colour), std::string::npos);
    }
  }
}

TEST(KxviewAnsi, AWordIsFoundAcrossAColourChange) {
  TempDir dir;
  WriteFile(dir / "c.txt", "plain Wo\x1b[1;31mr\x1b[0md here\nand \x1b[4mun\x1b[24mder\n");
  struct Case {
    const char* text;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"Word", 0, "page 1, byte 6"},
      {"Word here", 0, "page 1, byte 6"},
      {"under", 0, "page 1, byte 35"},
      {"1;31m", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RunResult r = RunKxview({"search", dir / "c.txt", c.text});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace kxv::test

// kxview's choice of code page for files without a byte-order mark, the
// names --code-page takes, and what it says of characters it could not
// decode.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using nlohmann::json;

// LC_ALL would override LANG, but an empty value counts as unset, so these two together give a
// UTF-8 locale whatever the surrounding environment has in them.
const std::map<std::string, std::string> kUtf8Locale = {{"LANG", "C.UTF-8"}, {"LC_ALL", ""}};

TEST(KxviewCodePage, Utf8WithoutAMarkIsReadAsUtf8) {
  TempDir dir;
  const std::string path = dir / "names.txt";
  const std::string text = "list of names\n名前: 山田\n";
  WriteFile(path, text);

  const RunResult info = RunKxview({"info", path}, kUtf8Locale);
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("chosen:    UTF-8: no byte-order mark, valid UTF-8\n"), std::string::npos)
      << info.out;
  const RunResult as_json = RunKxview({"info", "--json", path}, kUtf8Locale);
  ASSERT_EQ(as_json.status, 0) << as_json.err;
  // 1208 is the number IBM gives UTF-8; the JSON output names code pages by number where the plain
  // output has the name.
  EXPECT_EQ(json::parse(as_json.out)["code_page"], 1208);
  EXPECT_EQ(json::parse(as_json.out)["code_page_source"], "valid UTF-8");

  const RunResult found = RunKxview({"search", "--json", path, "名前"}, kUtf8Locale);
  ASSERT_EQ(found.status, 0) << found.err;
  json hit = json::parse(found.out);
  // `units` has to be present, but its value is left open here. Once it is erased, the comparison
  // demands exactly the three members that remain.
  EXPECT_TRUE(hit.contains("units")) << found.out;
  hit.erase("units");
  // The offset counts bytes from the start of the file: the first line, "list of names" and its
  // newline, takes 14, so the word is found at 14.
  EXPECT_EQ(hit, (json{{"found", true}, {"page", 1}, {"offset", text.find("名前")}}));

  const RunResult drawn = RunKxview({"render", path, "--format", "txt", "-o", "-"}, kUtf8Locale);
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  // The text output closes a page with a form feed, the last page included.
  EXPECT_EQ(drawn.out, text + "\f");
}

TEST(KxviewCodePage, CodePageIsAskedForByNumberOrName) {
  const std::string listing = Sample("listing437.txt");
  // A bare number and three spellings of the name must lead to the same code page, and the reason
  // is given in one form, IBM437, whichever was typed.
  for (const char* asked : {"437", "cp437", "IBM437", "ibm-437"}) {
    SCOPED_TRACE(asked);
    const RunResult run = RunKxview({"info", "--json", listing, "--code-page", asked});
    ASSERT_EQ(run.status, 0) << run.err;
    const json info = json::parse(run.out);
    EXPECT_EQ(info["code_page"], 437);
    EXPECT_EQ(info["code_page_source"], "asked");
    EXPECT_EQ(info["code_page_reason"], "IBM437: asked for with --code-page");
  }
  const RunResult automatic = RunKxview({"info", "--json", listing, "--code-page", "auto"});
  ASSERT_EQ(automatic.status, 0) << automatic.err;
  // "auto" must not count as a code page the user asked for. Which one is chosen for this listing
  // is not fixed here.
  EXPECT_NE(json::parse(automatic.out)["code_page_source"], "asked");
}

// An EBCDIC listing as it comes off a mainframe: NL (0x15) and LF (0x25)
// end its lines, FF (0x0C) its pages. Found without --code-page, drawn as
// text, searched with offsets of its own bytes.
TEST(KxviewCodePage, EbcdicIsFoundAndReadWithItsLineEnds) {
  TempDir dir;
  const std::string path = dir / "payroll.lst";
  // "       PROCEDURE DIVISION." and "           STOP RUN." in code page 37.
  const std::string procedure =
      "\x40\x40\x40\x40\x40\x40\x40\xD7\xD9\xD6\xC3\xC5\xC4\xE4\xD9\xC5\x40\xC4\xC9\xE5\xC9\xE2"
      "\xC9\xD6\xD5\x4B";
  const std::string stop =
      "\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\x40\xE2\xE3\xD6\xD7\x40\xD9\xE4\xD5\x4B";
  std::string bytes;
  // Each pair ends one line with 0x15 and the next with 0x25, so both line ends are met on the
  // same page. The 0x0C after the third pair starts the second page.
  for (int i = 0; i < 3; ++i) bytes += procedure + "\x15" + stop + "\x25";
  bytes += "\x0C" + procedure + "\x15";
  WriteFile(path, bytes);

  const RunResult info = RunKxview({"info", "--json", path});
  ASSERT_EQ(info.status, 0) << info.err;
  const json parsed = json::parse(info.out);
  EXPECT_EQ(parsed["code_page"], 37);
  EXPECT_EQ(parsed["code_page_source"], "EBCDIC");
  EXPECT_EQ(parsed["pages"], 2);

  const RunResult drawn = RunKxview({"render", path, "--format", "txt", "-o", "-"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  std::string text;
  for (int i = 0; i < 3; ++i) text += "       PROCEDURE DIVISION.\n           STOP RUN.\n";
  // Both kinds of line end come out as a newline. The first form feed closes page 1 and the last
  // one closes page 2.
  EXPECT_EQ(drawn.out, text + "\f       PROCEDURE DIVISION.\n\f");

  const RunResult found = RunKxview({"search", "--json", path, "STOP RUN"});
  ASSERT_EQ(found.status, 0) << found.err;
  // The first match is on the second line: 26 bytes of the first line, 1 for its line end and 11
  // spaces make offset 38. Each character is one byte here, so the offset would differ if it were
  // counted in converted UTF-8 text with wider characters before it.
  EXPECT_EQ(json::parse(found.out)["offset"], procedure.size() + 1 + 11);
}

TEST(KxviewCodePage, UndecodableCharactersAreSaidOnce) {
  TempDir dir;
  const std::string path = dir / "broken.txt";
  // 0x81 and 0x8D have no character in windows-1252.
  WriteFile(path, "one \x81 two \x8D\nthree\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    // Whether the message must appear; where this is false its absence is checked, so a stray
    // warning fails the case too.
    bool said;
  } cases[] = {
      {"render", {"render", path, "--format", "txt", "-o", "-", "--code-page", "1252"}, true},
      {"search", {"search", path, "three", "--code-page", "1252"}, true},
      {"quiet render",
       {"render", path, "--format", "txt", "-o", "-", "--code-page", "1252", "--quiet"},
       false},
      {"a code page that reads them", {"search", path, "three", "--code-page", "437"}, false},
  };
  // With a single input the message names no file. The several-file test below expects the path in
  // front of it.
  const std::string message =
      "kxview: 2 characters could not be decoded in windows-1252 and show as U+FFFD; if the "
      "text looks wrong, give its code page with --code-page (see 'kxview "
      "--list-code-pages')\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunKxview(c.args);
    // Characters that cannot be decoded bring a warning but do not change the exit status.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find(message) != std::string::npos, c.said) << run.err;
  }
  const RunResult info = RunKxview({"info", "--json", path, "--code-page", "1252"});
  ASSERT_EQ(info.status, 0) << info.err;
  // The count is also available as a number, so a script need not read the message.
  EXPECT_EQ(json::parse(info.out)["undecodable"], 2);
}

TEST(KxviewCodePage, SeveralFilesAreEachReadInTheirOwn) {
  TempDir dir;
  const std::string wide = dir / "wide.txt";  // UTF-16LE without a mark
  const std::string plain = dir / "plain.txt";
  std::string utf16;
  // UTF-16LE puts the low byte first, so each ASCII character is followed by a zero byte: 11
  // characters become 22 bytes.
  for (const char c : std::string("alpha beta\n")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  WriteFile(wide, utf16);
  WriteFile(plain, "beta gamma\n");
  const RunResult count = RunKxview({"search", "--count", wide, plain, "beta"});
  ASSERT_EQ(count.status, 0) << count.err;
  // The word is found once in either file, which for the wide one works only if it was decoded.
  // The counts keep the order of the arguments.
  EXPECT_EQ(count.out, wide + ":1\n" + plain + ":1\n");

  std::filesystem::create_directory(dir / "out");
  // The slash at the end of the output marks it as a folder, which receives one text file per
  // input.
  const RunResult each =
      RunKxview({"render", wide, plain, "--format", "txt", "-o", dir / "out/", "-q"});
  ASSERT_EQ(each.status, 0) << each.err;
  // The zero bytes are gone: the text was decoded and not copied.
  EXPECT_EQ(ReadFile(dir / "out/wide.txt"), "alpha beta\n\f");
}

TEST(KxviewCodePage, UndecodableCharactersAmongSeveralFilesNameTheirFile) {
  TempDir dir;
  const std::string broken = dir / "broken.txt";
  const std::string plain = dir / "plain.txt";
  WriteFile(broken, "one \x81 two\n");  // 0x81 has no character in windows-1252
  WriteFile(plain, "one\n");
  std::filesystem::create_directory(dir / "out");
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool said;
  } cases[] = {
      {"render into a folder",
       {"render", broken, plain, "--format", "txt", "-o", dir / "out/"},
       true},
      {"render into one file", {"render", broken, plain, "-o", dir / "both.pdf"}, true},
      {"line search", {"search", broken, plain, "one"}, true},
      {"quiet render",
       {"render", broken, plain, "--format", "txt", "-o", dir / "out/", "--quiet"},
       false},
      {"quiet line search", {"search", broken, plain, "one", "--quiet"}, false},
  };
  // The count is 1 because just the one byte in broken.txt fails, and the path is quoted in front.
  const std::string message = "kxview: '" + broken +
                              "': 1 character could not be decoded in windows-1252 and show as "
                              "U+FFFD; if the text looks wrong, give its code page with "
                              "--code-page (see 'kxview --list-code-pages')\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // The code page is forced on both files, so neither case depends on what would be chosen for
    // them.
    args.insert(args.end(), {"--code-page", "1252"});
    const RunResult run = RunKxview(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find(message) != std::string::npos, c.said) << run.err;
    // plain.txt is read in the same code page without trouble, so no message may begin with its
    // name.
    EXPECT_EQ(run.err.find("'" + plain + "': "), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace kxv::test

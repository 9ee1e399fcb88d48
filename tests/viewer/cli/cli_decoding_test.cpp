// Decoding as a user meets it: kxview render of small files in one code
// page each, the text output held against the mapping tables that the
// code pages' vendors publish.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using namespace std::string_literals;

// The text kxview draws of `bytes`; code page 0: the byte-order mark sets it.
RunResult RenderText(const TempDir& dir, const std::string& bytes, int code_page,
                     const std::vector<std::string>& more = {}) {
  WriteFile(dir / "in.txt", bytes);
  std::vector<std::string> args{"render", dir / "in.txt", "-q", "--format", "txt", "-o", "-"};
  if (code_page != 0) {
    args.push_back("--code-page");
    args.push_back(std::to_string(code_page));
  }
  args.insert(args.end(), more.begin(), more.end());
  return RunKxview(args);
}

struct Row {
  std::string name;
  int code_page;
  std::string bytes;
  std::string text;  // UTF-8, the page's form feed included
};

const char kFffd[] = "\xEF\xBF\xBD";

TEST(KxviewDecoding, BytesDecodeAsTheVendorsTablesSay) {
  std::vector<Row> rows = {
      // CP852.TXT: 0xAA NOT SIGN.
      {"852 0xAA", 852,
       "a\xAA"
       "b",
       "a\xC2\xAC"
       "b\f"},
      // CP1253.TXT: 0xAA is undefined.
      {"1253 0xAA", 1253,
       "a\xAA"
       "b",
       "a"s + kFffd + "b\f"},
      // GB2312.TXT and CP936.TXT: A3A7 FULLWIDTH APOSTROPHE.
      {"51936 A3A7", 51936,
       "a\xA3\xA7"
       "b",
       "a\xEF\xBC\x87"
       "b\f"},
      {"936 A3A7", 936,
       "a\xA3\xA7"
       "b",
       "a\xEF\xBC\x87"
       "b\f"},
      // Four-byte sequences of GB18030 with no character, each one whole.
      {"54936 four bytes without a character", 54936,
       "a\x84\x31\xA5\x30"
       "b\xE3\x32\x9A\x36"
       "c",
       "a"s + kFffd + "b" + kFffd + "c\f"},
  };
  // The file ends inside a character: the bytes are one U+FFFD.
  for (int cp : {932, 936, 949, 950, 54936}) {
    rows.push_back(
        {std::to_string(cp) + " lead byte at the end", cp, "AB\x81", "AB"s + kFffd + "\f"});
  }
  for (int cp : {20932, 51932, 51936, 51949}) {
    rows.push_back(
        {std::to_string(cp) + " lead byte at the end", cp, "AB\xA4", "AB"s + kFffd + "\f"});
  }
  rows.push_back(
      {"54936 three of four bytes at the end", 54936, "AB\x81\x30\x81", "AB"s + kFffd + "\f"});
  rows.push_back({"UTF-8 two of three bytes at the end", 0,
                  "\xEF\xBB\xBF"
                  "AB\xE2\x82",
                  "AB"s + kFffd + "\f"});
  rows.push_back({"UTF-16LE odd last byte", 0,
                  "\xFF\xFE"
                  "A\0B"s,
                  "A"s + kFffd + "\f"});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    const RunResult run = RenderText(dir, r.bytes, r.code_page);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, r.text);
  }
}

// Where two long texts first differ, for a message of readable size.
std::string FirstDifference(const std::string& got, const std::string& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "first difference at byte " + std::to_string(i) + " of " + std::to_string(got.size()) +
         " (want " + std::to_string(want.size()) + ")";
}

// "x" and 600 faces (U+1F600) on one line: the line holds more units than
// one run, and the run's end falls between the two units of a face.
std::string FacesLineUtf8() {
  std::string s = "x";
  for (int i = 0; i < 600; ++i) s += "\xF0\x9F\x98\x80";
  return s + "\n";
}

TEST(KxviewDecoding, CharacterOutsideTheBasicPlaneIsNeverSplit) {
  std::string utf16 =
      "\xFF\xFE"
      "x\0"s;
  for (int i = 0; i < 600; ++i) utf16 += "\x3D\xD8\x00\xDE"s;
  utf16 += "\n\0"s;
  std::string gb18030 = "x";
  for (int i = 0; i < 600; ++i) gb18030 += "\x94\x39\xFC\x36";
  gb18030 += "\n";
  const Row rows[] = {
      {"UTF-8", 0, "\xEF\xBB\xBF" + FacesLineUtf8(), FacesLineUtf8() + "\f"},
      {"UTF-16LE", 0, utf16, FacesLineUtf8() + "\f"},
      {"GB18030", 54936, gb18030, FacesLineUtf8() + "\f"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    const RunResult run = RenderText(dir, r.bytes, r.code_page);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == r.text) << FirstDifference(run.out, r.text);
  }
}

TEST(KxviewDecoding, CharacterOutsideTheBasicPlaneIsNeverSplitInPdfOrPng) {
  // A page wide enough for the whole line.
  const std::vector<std::string> wide = {"--paper", "110x11in", "-q"};
  TempDir dir;
  WriteFile(dir / "faces.txt", "\xEF\xBB\xBF" + FacesLineUtf8());
  std::vector<std::string> args = {"render", dir / "faces.txt", "-o", dir / "faces.pdf"};
  args.insert(args.end(), wide.begin(), wide.end());
  RunResult run = RunKxview(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = Capture("pdftotext '" + (dir / "faces.pdf") + "' - 2>&1");
  EXPECT_EQ(text.find(kFffd), std::string::npos) << "a face drawn as U+FFFD";

  // DC1 in the middle of the line ends the run there and draws nothing, so
  // the runs end elsewhere: the pixels must be the same.
  std::string with_dc1 = FacesLineUtf8();
  with_dc1.insert(1 + 4 * 300, "\x11");
  WriteFile(dir / "split.txt", "\xEF\xBB\xBF" + with_dc1);
  for (const char* name : {"faces", "split"}) {
    args = {"render", dir / (std::string(name) + ".txt"),
            "-o",     dir / (std::string(name) + ".png"),
            "--dpi",  "20"};
    args.insert(args.end(), wide.begin(), wide.end());
    run = RunKxview(args);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const std::string faces = ReadFile(dir / "faces-0001.png");
  ASSERT_FALSE(faces.empty());
  EXPECT_TRUE(faces == ReadFile(dir / "split-0001.png")) << "the PNG pages differ";
}

}  // namespace
}  // namespace kxv::test

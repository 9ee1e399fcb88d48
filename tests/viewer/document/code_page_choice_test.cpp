// The code page found for files without a byte-order mark, and the names
// --code-page takes.
#include "viewer/document/code_page_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bdt/include/kxv/translator.h"
#include "host/kxvwser.h"
#include "viewer/common/error.h"
#include "viewer/document/code_page_names.h"

namespace kxv::viewer {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

constexpr uint16_t kFallback = 1252;

std::string Utf16Le(const std::u16string& units) {
  std::string out;
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::string Utf16Be(const std::u16string& units) {
  std::string out;
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  }
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(CodePageChoice, BytesAloneDecide) {
  const struct {
    const char* name;
    std::string bytes;
    uint16_t code_page;
    CodePageSource source;
  } cases[] = {
      {"Japanese in UTF-8", "名前: 山田\n住所: 東京\n", 1208, CodePageSource::kValidUtf8},
      {"one accented letter in UTF-8", "caf\xC3\xA9\n", 1208, CodePageSource::kValidUtf8},
      {"ASCII only", "plain text\r\n\fpage two\n", kFallback, CodePageSource::kAsciiOnly},
      {"empty", "", kFallback, CodePageSource::kAsciiOnly},
      {"ASCII padded with zero bytes", "text\r\n" + std::string(41, '\0'), kFallback,
       CodePageSource::kAsciiOnly},
      {"overlong UTF-8 is not UTF-8",
       "a\xC0\xAF"
       "b",
       kFallback, CodePageSource::kUnknown},
      {"UTF-8 surrogate is not UTF-8",
       "a\xED\xA0\x80"
       "b",
       kFallback, CodePageSource::kUnknown},
      {"a UTF-8 character cut by the file's end", "abc\xE5\x90", kFallback,
       CodePageSource::kUnknown},
      {"UTF-16LE without a mark", Utf16Le(u"Name: 山田\r\nCity: Tokyo\r\n"), 1202,
       CodePageSource::kUtf16Zeros},
      {"UTF-16BE without a mark", Utf16Be(u"Hello, world\nline two\n"), 1200,
       CodePageSource::kUtf16Zeros},
      {"zero bytes on both sides are no UTF-16",
       Repeat("\x1b"
              "K\x04\x00\x00\x00\x00\x00"s,
              20),
       kFallback, CodePageSource::kAsciiOnly},
      {"an odd length is no UTF-16", Utf16Le(u"Hello, world\n") + "x", kFallback,
       CodePageSource::kAsciiOnly},
      {"too few bytes above ASCII to guess",
       "Gr\xFC\xDF"
       " Gott\n",
       kFallback, CodePageSource::kUnknown},
      {"Russian in code page 866",
       Repeat("\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0! \x8A\xA0\xAA \xA4\xA5\xAB\xA0?\n", 8), 866,
       CodePageSource::kDetector},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CodePageChoice choice = DetectCodePage(c.bytes, "", c.bytes.size(), kFallback);
    EXPECT_EQ(choice.code_page, c.code_page);
    EXPECT_EQ(choice.source, c.source);
  }
}

TEST(CodePageChoice, AGuessTheSystemsCodePageReadsAsWellIsNotTaken) {
  // Western words in windows-1252, which ISO-8859-2 also reads as words
  // ("na\xEFve" becomes "naďve"): the bytes cannot tell them apart.
  const std::string text = Repeat(
      "caf\xE9 na\xEFve Stra\xDF"
      "e gr\xFC\xDF"
      "e r\xE9sum\xE9 total\n",
      400);
  const CodePageChoice choice = DetectCodePage(text, "", text.size(), 1252);
  EXPECT_EQ(choice.code_page, 1252);
  EXPECT_TRUE(choice.source == CodePageSource::kUnknown ||
              choice.source == CodePageSource::kDetector);
}

TEST(CodePageChoice, ReasonNamesTheChoice) {
  EXPECT_EQ(DetectCodePage("名前\n", "", 7, kFallback).reason,
            "UTF-8: no byte-order mark, valid UTF-8");
  EXPECT_EQ(DetectCodePage("a\xC0\xAF", "", 3, 437).reason,
            "IBM437: no byte-order mark, could not tell the encoding, the system's code "
            "page (give another with --code-page)");
}

TEST(CodePageChoice, HeadAndTailOfALongFile) {
  // A character cut where the head ends, or where the tail begins, is
  // still UTF-8; an ill-formed byte in the tail is not.
  const std::string text = Repeat("ab", 100) + "名前";
  const std::size_t cut = text.size() - 2;  // inside the last character
  EXPECT_EQ(DetectCodePage(text.substr(0, cut), "\x89\x8D\n", 10000, kFallback).source,
            CodePageSource::kValidUtf8);
  EXPECT_EQ(DetectCodePage(Repeat("ab", 100),
                           "\x90\x8D"
                           "名\n",
                           10000, kFallback)
                .source,
            CodePageSource::kValidUtf8);
  EXPECT_EQ(DetectCodePage(text, "ok \xFF\n", 10000, kFallback).source, CodePageSource::kUnknown);
  EXPECT_EQ(DetectCodePage(Repeat("ab", 100), "\xC3\xA9\n", 10000, kFallback).source,
            CodePageSource::kValidUtf8)
      << "the non-ASCII text may stand in the tail alone";
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::u16string DecodeWhole(uint16_t code_page, const std::string& bytes) {
  std::u16string out(bytes.size() + 1, u'\0');
  std::vector<uint32_t> offsets(out.size());
  char16_t* o = out.data();
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(kxv::bdt::TranslateBytes(code_page, &o, out.data() + out.size(), &in, in + bytes.size(),
                                     offsets.data()),
            0);
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

// Every real document without a mark is found in its own code page, or in
// one that decodes it the same, or is said to be unknown; never wrong.
TEST(CodePageChoice, RealDocumentsAreFoundOrSaidUnknown) {
  const fs::path folder = fs::path(KXV_REALDATA_DIR) / "codepages";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no real documents at " << folder;
  const struct {
    const char* file;
    uint16_t code_page;  // the document's own
  } cases[] = {
      {"chardet__Big5__ude_1.txt", 950},
      {"chardet__EUC-JP__ude_1.txt", 51932},
      {"chardet__EUC-KR__ude_euc2.txt", 51949},
      {"chardet__MacRoman_ioreg_output.txt", 10000},
      {"chardet__SHIFT_JIS__ude_1.txt", 932},
      {"chardet__windows-1252__ude_2.txt", 1252},
      {"fdnls__BLOCEK2.CZ", 852},
      {"fdnls__BLOCEK2.RU", 866},
      {"fdnls__doslfn.de", 858},
      {"fdnls__doslfn.tr", 857},
      {"fdnls__fc.lv", 775},
      {"fdnls__xcopy.fi", 865},
      {"fdnls__BLOCEK2.CZ.UTF-8", 1208},
      {"fdnls__BLOCEK2.RU.UTF-8", 1208},
      {"fdnls__doslfn.de.UTF-8", 1208},
      {"fdnls__doslfn.tr.UTF-8", 1208},
      {"fdnls__fc.lv.UTF-8", 1208},
      {"fdnls__xcopy.fi.UTF-8", 1208},
      {"msdos__FASTOPEN.TXT", 437},
      {"uchardet__cs_iso-8859-2.txt", 28592},
      {"uchardet__de_iso-8859-1.txt", 28591},
      {"uchardet__el_iso-8859-7.txt", 28597},
      {"uchardet__fr_windows-1252.txt", 1252},
      {"uchardet__he_windows-1255.txt", 1255},
      {"uchardet__ja_shift_jis.txt", 932},
      {"uchardet__ja_utf-16le_nobom.txt", 1202},
      {"uchardet__ko_uhc.smi", 949},
      {"uchardet__pl_ibm852.txt", 852},
      {"uchardet__ru_ibm855.txt", 855},
      {"uchardet__ru_ibm866.txt", 866},
      {"uchardet__ru_koi8-r.txt", 20866},
      {"uchardet__th_tis-620.txt", 874},
      {"uchardet__zh_big5.txt", 950},
      {"uchardet__zh_gb18030.txt", 54936},
  };
  int found = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadAll(folder / c.file);
    ASSERT_FALSE(bytes.empty());
    const CodePageChoice choice =
        DetectCodePage(bytes, "", static_cast<uint32_t>(bytes.size()), kFallback);
    if (choice.source == CodePageSource::kUnknown) continue;
    ++found;
    if (choice.code_page == c.code_page) continue;
    EXPECT_TRUE(DecodeWhole(choice.code_page, bytes) == DecodeWhole(c.code_page, bytes))
        << "found as " << choice.code_page << ", which decodes it otherwise";
  }
  // Most are found: the detector is not left out.
  EXPECT_GE(found * 3, static_cast<int>(std::size(cases)) * 2);
}

TEST(CodePageChoice, TheFilesCodePageIsTheMarksElseTheSettings) {
  const struct {
    const char* name;
    std::string bytes;
    std::optional<uint16_t> asked;
    uint16_t file_code_page;  // 0: the system's
  } cases[] = {
      {"UTF-8 mark over the one asked", "\xEF\xBB\xBFtext\n", 437, 1208},
      {"UTF-16LE mark", "\xFF\xFEt\0\n\0"s, 1252, 1202},
      {"UTF-16BE mark", "\xFE\xFF\0t\0\n"s, std::nullopt, 1200},
      {"no mark: the one asked", "text\n", 437, 437},
      {"no mark, none asked: the system's", "text\n", std::nullopt, 0},
  };
  const fs::path dir = fs::temp_directory_path() / "kxv-file-code-page";
  fs::create_directories(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / "doc.txt";
    std::ofstream(path, std::ios::binary) << c.bytes;
    InputFile file(path.string());
    LayoutSettings settings;
    settings.code_page = c.asked;
    const uint16_t wanted = c.file_code_page != 0 ? c.file_code_page : GetACP();
    EXPECT_EQ(FileCodePage(file, settings), wanted);
    // A choice made for a file without a mark asks for what the bytes
    // show; with a mark it leaves the file's code page to the mark.
    const CodePageChoice choice = ChooseCodePage(file, settings);
    if (c.bytes.rfind("text", 0) != 0) {
      EXPECT_EQ(FileCodePage(file, WithCodePage(settings, choice)), wanted);
    }
  }
  fs::remove_all(dir);
}

TEST(CodePageNames, NamesAndAliases) {
  const struct {
    const char* name;
    uint16_t code_page;
  } cases[] = {
      {"437", 437},          {"cp437", 437},         {"IBM437", 437},
      {"ibm866", 866},       {"utf-8", 1208},        {"UTF8", 1208},
      {"shift_jis", 932},    {"sjis", 932},          {"Shift-JIS", 932},
      {"gbk", 936},          {"big5", 950},          {"euc-kr", 51949},
      {"koi8-r", 20866},     {"latin1", 28591},      {"ISO-8859-2", 28592},
      {"iso8859-15", 28605}, {"windows-1251", 1251}, {"x-mac-ce", 10029},
      {"IBM00858", 858},     {"utf-16le", 1202},     {"auto", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto code_page = ParseCodePageArgument(c.name);
    if (c.code_page == 0) {
      EXPECT_FALSE(code_page.has_value());
    } else {
      EXPECT_EQ(code_page, c.code_page);
    }
  }
}

TEST(CodePageNames, EveryListedNameIsTaken) {
  for (const uint16_t code_page : kxv::bdt::OfferedCodePages()) {
    const char* name = kxv::bdt::CodePageName(code_page);
    SCOPED_TRACE(name);
    const auto by_name = CodePageByName(name);
    ASSERT_TRUE(by_name.has_value());
    // Two numbers share some names (UTF-8, EUC-JP): either reads alike.
    EXPECT_STREQ(kxv::bdt::CodePageName(*by_name), name);
  }
}

TEST(CodePageNames, UnknownNamesAreRefused) {
  for (const char* name : {"klingon", "cp", "cp9999", "iso8859-99", "utf-9", "70000", ""}) {
    SCOPED_TRACE(name);
    if (*name == '\0') {
      EXPECT_FALSE(CodePageByName(name).has_value());
      continue;
    }
    EXPECT_THROW(ParseCodePageArgument(name), Error);
  }
}

}  // namespace
}  // namespace kxv::viewer

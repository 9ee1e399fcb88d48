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
      {"a UTF-8 character cut by the file's end",
       "Gr\xC3\xBC\xC3\x9F"
       "e\n\xE7\xBE",
       1208, CodePageSource::kValidUtf8},
      {"a cut character and nothing else above ASCII", "abc\xE5\x90", kFallback,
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
      {"a COBOL listing in EBCDIC, lines ending in NL",
       Repeat("\x40\x40\x40\x40\x40\x40\x40\xC4\xC9\xE2\xD7\xD3\xC1\xE8\x40\x7F\xC8\x85\x93"
              "\x93\x96\x6B\x40\xA6\x96\x99\x93\x84\x7F\x4B\x15",
              10),
       37, CodePageSource::kEbcdic},
      {"a COBOL listing in EBCDIC of 12 KB, its blanks counted past every 4 KB",
       Repeat("\x40\x40\x40\x40\x40\x40\x40\xC4\xC9\xE2\xD7\xD3\xC1\xE8\x40\x7F\xC8\x85\x93"
              "\x93\x96\x6B\x40\xA6\x96\x99\x93\x84\x7F\x4B\x15",
              400),
       37, CodePageSource::kEbcdic},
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

// EBCDIC's blank must outnumber ASCII's tenfold: a listing with ASCII
// blanks in its last bytes, one too many, reads as no EBCDIC.
TEST(CodePageChoice, AsciiBlanksAnywhereTurnAwayEbcdic) {
  const std::string listing = Repeat(
      "\x40\x40\x40\x40\x40\x40\x40\xC4\xC9\xE2\xD7\xD3\xC1\xE8\x40\x7F\xC8\x85\x93"
      "\x93\x96\x6B\x40\xA6\x96\x99\x93\x84\x7F\x4B\x15",
      200);  // 1,800 EBCDIC blanks in 6,200 bytes
  const struct {
    const char* name;
    std::size_t ascii_blanks;
    bool ebcdic;
  } cases[] = {{"a tenth as many", 180, true}, {"one more", 181, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = listing;
    for (std::size_t i = 0; i < c.ascii_blanks; ++i) bytes += "\xC1 ";
    bytes += "\x15";
    const CodePageChoice choice = DetectCodePage(bytes, "", bytes.size(), kFallback);
    EXPECT_EQ(choice.source == CodePageSource::kEbcdic, c.ebcdic) << choice.reason;
  }
}

// UTF-8 with a few ill-formed sequences is UTF-8 still; text with more,
// or with hardly any well-formed ones, is not.
TEST(CodePageChoice, UTF8WithAFewFlaws) {
  const std::string line =
      "Stra\xC3\x9F"
      "e, M\xC3\xBCnchen, \xE6\x9D\xB1\xE4\xBA\xAC\n";  // 27 bytes
  const struct {
    const char* name;
    std::string bytes;
    bool utf8;
    std::size_t flaws;
  } cases[] = {
      {"one stray byte in 27 KB", Repeat(line, 500) + "\xFF" + Repeat(line, 500), true, 1},
      {"one broken sequence in a short text",
       Repeat(line, 4) +
           "\xE6\x9D"
           "x" +
           line,
       true, 1},
      {"two stray bytes in 27 KB", Repeat(line, 500) + "\xFF\xFE" + Repeat(line, 500), true, 2},
      {"three stray bytes in 27 KB", Repeat(line, 333) + "\xFF\xFE\xFD" + Repeat(line, 667), false,
       0},
      {"a stray byte and a cut end", Repeat(line, 600) + "\x80" + line + "\xE6\x9D", true, 2},
      {"a stray byte with too few sequences", "M\xC3\xBCnchen \xFF\n", false, 0},
      {"windows-1252 that holds one UTF-8 pair by chance",
       Repeat("caf\xE9 na\xEFve \xC3\xA9t\xE9\n", 40), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CodePageChoice choice = DetectCodePage(c.bytes, "", c.bytes.size(), kFallback);
    EXPECT_EQ(choice.source == CodePageSource::kValidUtf8, c.utf8) << choice.reason;
    EXPECT_EQ(choice.flaws, c.flaws);
  }
}

TEST(CodePageChoice, AFlawedUtf8FileSaysSo) {
  const CodePageChoice cut = DetectCodePage("K\xC3\xB6ln\n\xE7\xBE", "", 8, kFallback);
  EXPECT_EQ(cut.reason,
            "UTF-8: no byte-order mark, valid UTF-8 but for 1 ill-formed sequence (the last "
            "character is cut by the file's end)");
  EXPECT_EQ(cut.warning, "its last character is cut by the file's end and shows as U+FFFD");
  // A head that ends inside a character, with the tail still to come, is
  // not cut.
  const std::string head = Repeat("K\xC3\xB6ln ", 100) + "\xE7\xBE";
  const CodePageChoice long_file = DetectCodePage(head, "ln\n", 100000, kFallback);
  EXPECT_EQ(long_file.flaws, 0u);
  EXPECT_TRUE(long_file.warning.empty());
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

// The bytes of a printer file but the data of its bit images: ESC K, L,
// Y, Z n1 n2 and ESC * m n1 n2 followed by n1 + 256 n2 columns of one
// byte (three for m of 32 to 40).
std::string TextOutsideBitImages(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const bool esc = bytes[i] == '\x1B' && i + 4 < bytes.size();
    const char c = esc ? bytes[i + 1] : '\0';
    if (c == 'K' || c == 'L' || c == 'Y' || c == 'Z') {
      i += 4 + (static_cast<uint8_t>(bytes[i + 2]) + 256 * static_cast<uint8_t>(bytes[i + 3]));
    } else if (c == '*') {
      const int per = static_cast<uint8_t>(bytes[i + 2]) >= 32 ? 3 : 1;
      i +=
          5 + per * (static_cast<uint8_t>(bytes[i + 3]) + 256 * static_cast<uint8_t>(bytes[i + 4]));
    } else {
      out.push_back(bytes[i++]);
    }
  }
  return out;
}

// Every real document without a mark is found in its own code page, or in
// one that decodes it the same, or is said to be unknown (naming, where
// the text could not tell, one that decodes it the same); never wrong.
// A document the detector found before the DOS code pages were scored is
// found as before.
TEST(CodePageChoice, RealDocumentsAreFoundOrSaidUnknown) {
  const fs::path folder = fs::path(KXV_REALDATA_DIR);
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no real documents at " << folder;
  constexpr uint16_t kNotFound = 0;
  const struct {
    const char* file;
    uint16_t code_page;  // the document's own
    uint16_t before;     // found so before the DOS pages were scored, else kNotFound
    bool must_tell;      // found, or could not tell naming one that decodes it the same
  } cases[] = {
      {"codepages/chardet__Big5__ude_1.txt", 950, 950, true},
      {"codepages/chardet__EUC-JP__ude_1.txt", 51932, 20932, true},
      {"codepages/chardet__EUC-KR__ude_euc2.txt", 51949, 949, true},
      {"codepages/chardet__MacRoman_ioreg_output.txt", 10000, kNotFound, false},
      {"codepages/chardet__SHIFT_JIS__ude_1.txt", 932, 932, true},
      {"codepages/chardet__windows-1252__ude_2.txt", 1252, kNotFound, false},
      {"codepages/fdnls__BLOCEK2.CZ", 852, 852, true},
      {"codepages/fdnls__BLOCEK2.RU", 866, 866, true},
      {"codepages/fdnls__doslfn.de", 858, kNotFound, true},
      {"codepages/fdnls__doslfn.tr", 857, kNotFound, true},
      {"codepages/fdnls__fc.lv", 775, kNotFound, true},
      {"codepages/fdnls__xcopy.fi", 865, kNotFound, true},
      {"codepages/fdnls__BLOCEK2.CZ.UTF-8", 1208, 1208, true},
      {"codepages/fdnls__BLOCEK2.RU.UTF-8", 1208, 1208, true},
      {"codepages/fdnls__doslfn.de.UTF-8", 1208, 1208, true},
      {"codepages/fdnls__doslfn.tr.UTF-8", 1208, 1208, true},
      {"codepages/fdnls__fc.lv.UTF-8", 1208, 1208, true},
      {"codepages/fdnls__xcopy.fi.UTF-8", 1208, 1208, true},
      {"codepages/msdos__FASTOPEN.TXT", 437, kNotFound, true},
      {"codepages/uchardet__cs_iso-8859-2.txt", 28592, 28592, true},
      {"codepages/uchardet__de_iso-8859-1.txt", 28591, kNotFound, false},
      {"codepages/uchardet__el_iso-8859-7.txt", 28597, 28597, true},
      {"codepages/uchardet__fr_windows-1252.txt", 1252, kNotFound, false},
      {"codepages/uchardet__he_windows-1255.txt", 1255, 1255, true},
      {"codepages/uchardet__ja_shift_jis.txt", 932, 932, true},
      {"codepages/uchardet__ja_utf-16le_nobom.txt", 1202, 1202, true},
      {"codepages/uchardet__ko_uhc.smi", 949, 949, true},
      {"codepages/uchardet__pl_ibm852.txt", 852, 852, true},
      {"codepages/uchardet__ru_ibm855.txt", 855, 855, true},
      {"codepages/uchardet__ru_ibm866.txt", 866, 866, true},
      {"codepages/uchardet__ru_koi8-r.txt", 20866, 20866, true},
      {"codepages/uchardet__th_tis-620.txt", 874, 874, true},
      {"codepages/uchardet__zh_big5.txt", 950, 950, true},
      {"codepages/uchardet__zh_gb18030.txt", 54936, 54936, true},
      {"escp/printer_labs__test.prn", 866, kNotFound, true},
      {"escp/printer_labs__Myhalko.prn", 866, kNotFound, true},
      {"escp/printer_labs__4task.prn", 866, kNotFound, true},
      {"escp/printer_labs__ReadyVoronin_Lab1_1labfull.prn", 866, kNotFound, true},
      {"escp/escapy__test_Graphics_invoice.CP850.prn", 850, kNotFound, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadAll(folder / c.file);
    ASSERT_FALSE(bytes.empty());
    const CodePageChoice choice =
        DetectCodePage(bytes, "", static_cast<uint32_t>(bytes.size()), kFallback);
    // The bit images of printer files are no text in any code page.
    const std::string text = TextOutsideBitImages(bytes);
    const auto reads_right = [&](uint16_t code_page) {
      return code_page == c.code_page ||
             DecodeWhole(code_page, text) == DecodeWhole(c.code_page, text);
    };
    if (c.before != kNotFound) {
      EXPECT_EQ(choice.code_page, c.before) << choice.reason;
      EXPECT_NE(choice.source, CodePageSource::kUnknown) << choice.reason;
      continue;
    }
    if (choice.source == CodePageSource::kUnknown) {
      if (choice.alternatives.empty()) {
        EXPECT_FALSE(c.must_tell) << choice.reason;
        EXPECT_EQ(choice.code_page, kFallback);
        continue;
      }
      // Could not tell: one of those it names reads the text right.
      EXPECT_TRUE(reads_right(choice.alternatives[0]) || reads_right(choice.alternatives[1]))
          << choice.reason;
      continue;
    }
    EXPECT_TRUE(reads_right(choice.code_page))
        << "found as " << choice.code_page << ", which decodes it otherwise";
  }
}

// The samples' listing in code page 437 and the DOS pages' texts made up
// here: each found in its code page, or in one that reads it the same.
TEST(CodePageChoice, DosCodePagesAreFoundByHowTheTextReads) {
  const struct {
    const char* name;
    std::string bytes;
    uint16_t code_page;
  } cases[] = {
      {"a box of code page 437",
       Repeat("\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n\xBA Total \xBA\r\n"
              "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n",
              4),
       437},
      {"German in code page 850, with a capital umlaut",
       Repeat("Die Gr\x94\xE1"
              "e der \x8E"
              "nderung: f\x81nf M\x84nner\r\n",
              6),
       850},
      {"Turkish in code page 857",
       Repeat("T\x81rk\x87"
              "e b\x8Dr "
              "\x9F"
              "ey ye\xA7il a\x9F"
              "a\xA7\x8D\r\n",
              6),
       857},
      {"German in code page 850 around bit images, whose bytes are no text",
       Repeat("F\x81r die Gr\x94\xE1"
              "e der M\x84nner\r\n\x1BK\x20\x00" +
                  Repeat("\xFF\x81\xC3\x9E", 8) + "\r\n",
              12),
       850},
      {"Russian in code page 866",
       Repeat("\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0, \xE1\xAB\xAE\xA2\xAE \xAE \xAD\xA5\xAC\r\n",
              8),
       866},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CodePageChoice choice = DetectCodePage(c.bytes, "", c.bytes.size(), kFallback);
    EXPECT_NE(choice.source, CodePageSource::kUnknown) << choice.reason;
    const std::string text = TextOutsideBitImages(c.bytes);
    EXPECT_TRUE(DecodeWhole(choice.code_page, text) == DecodeWhole(c.code_page, text))
        << choice.reason;
  }
  const fs::path listing = fs::path(KXV_SAMPLES_DIR) / "listing437.txt";
  const std::string bytes = ReadAll(listing);
  ASSERT_FALSE(bytes.empty()) << listing;
  const CodePageChoice choice =
      DetectCodePage(bytes, "", static_cast<uint32_t>(bytes.size()), kFallback);
  EXPECT_EQ(choice.code_page, 437) << choice.reason;
  EXPECT_EQ(choice.source, CodePageSource::kScored);
}

// Where two code pages read the text nearly as well, the choice says it
// could not tell and names both.
TEST(CodePageChoice, TwoReadingsTooCloseAreNamed) {
  // A short word of two small letters, Cyrillic in code page 855 and
  // Greek in 737, and nothing else to go by.
  const std::string text = Repeat("a = \xE6\xE6 b\r\n", 10);
  const CodePageChoice choice = DetectCodePage(text, "", text.size(), kFallback);
  EXPECT_EQ(choice.source, CodePageSource::kUnknown);
  ASSERT_EQ(choice.alternatives.size(), 2u);
  EXPECT_EQ(choice.alternatives[0], choice.code_page);
  EXPECT_NE(choice.reason.find("could not tell"), std::string::npos) << choice.reason;
  EXPECT_NE(choice.warning.find(kxv::bdt::CodePageName(choice.alternatives[1])), std::string::npos)
      << choice.warning;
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
      {"437", 437},
      {"cp437", 437},
      {"IBM437", 437},
      {"ibm866", 866},
      {"utf-8", 1208},
      {"UTF8", 1208},
      {"shift_jis", 932},
      {"sjis", 932},
      {"Shift-JIS", 932},
      {"gbk", 936},
      {"big5", 950},
      {"euc-kr", 51949},
      {"koi8-r", 20866},
      {"latin1", 28591},
      {"ISO-8859-2", 28592},
      {"iso8859-15", 28605},
      {"windows-1251", 1251},
      {"x-mac-ce", 10029},
      {"IBM00858", 858},
      {"utf-16le", 1202},
      {"auto", 0},
      {"utf-16be", 1200},
      {"UTF-16", 1200},
      {"cp037", 37},
      {"37", 37},
      {"ibm-1047", 1047},
      {"ebcdic-us", 37},
      {"ebcdic-de", 273},
      {"IBM01140", 1140},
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

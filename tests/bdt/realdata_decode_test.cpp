// Real documents in many code pages, decoded and compared with their UTF-8
// decodings made by another decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bdt/include/kxv/translator.h"
#include "tests/bdt/translate_replay.h"

namespace kxv::bdt {
namespace {

namespace fs = std::filesystem;
using testing::Decoded;
using testing::TranslateInPieces;
using testing::TranslateOnce;

// Decodes each listed document with its code page and compares the UTF-16 units with a stored
// UTF-8 reference, converted to units by Utf16FromValidUtf8. The whole decoding is held against
// the reference first and then becomes the standard for decoding in pieces, where the offsets must
// agree too. Differences words a mismatch. The folder is fixed at build time by KXV_REALDATA_DIR,
// and the test is skipped when it has no codepages folder.
const fs::path kCodePages = fs::path(KXV_REALDATA_DIR) / "codepages";

std::string ReadAll(const fs::path& p) {
  // Binary mode keeps line ends and control bytes as they are. A file that cannot be opened reads
  // as an empty string.
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The reference files are valid UTF-8; anything else fails the test.
std::u16string Utf16FromValidUtf8(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    // The length comes from the lead byte alone, which is enough only for valid input.
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. E6 97 A5 starts as 6, becomes 0x197 and ends as U+65E5.
    char32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      // Above U+FFFF a character takes two units: U+1F600 less 0x10000 is 0xF600, which gives D83D
      // and DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<std::size_t>(n);
  }
  return out;
}

struct Document {
  const char* file;
  uint16_t code_page;
  std::size_t bom;        // bytes of a byte-order mark, skipped as the reader does
  const char* reference;  // in decoded_py/, or null: <file>.utf8.txt
};

// The .UTF-8 entries name the reference of the file without that suffix, so both encodings of a
// text must decode to the same units.
const Document kDocuments[] = {
    {"chardet__Big5__ude_1.txt", 950, 0, nullptr},
    {"chardet__EUC-JP__ude_1.txt", 51932, 0, nullptr},
    {"chardet__EUC-KR__ude_euc2.txt", 51949, 0, nullptr},
    {"chardet__MacRoman_ioreg_output.txt", 10000, 0, nullptr},
    {"chardet__SHIFT_JIS__ude_1.txt", 932, 0, nullptr},
    {"chardet__UTF-16_bom-utf-16-be.srt", 1200, 2, nullptr},
    {"chardet__UTF-16_bom-utf-16-le.srt", 1202, 2, nullptr},
    {"chardet__utf-8-sig__ude_4.txt", 1208, 3, nullptr},
    {"chardet__utf-8-sig_bom-utf-8.srt", 1208, 3, nullptr},
    {"chardet__windows-1252__ude_2.txt", 1252, 0, nullptr},
    {"fdnls__BLOCEK2.CZ", 852, 0, nullptr},
    {"fdnls__BLOCEK2.RU", 866, 0, nullptr},
    {"fdnls__doslfn.de", 858, 0, nullptr},
    {"fdnls__doslfn.tr", 857, 0, nullptr},
    {"fdnls__fc.lv", 775, 0, nullptr},
    {"fdnls__xcopy.fi", 865, 0, nullptr},
    {"fdnls__BLOCEK2.CZ.UTF-8", 1208, 0, "fdnls__BLOCEK2.CZ.utf8.txt"},
    {"fdnls__BLOCEK2.RU.UTF-8", 1208, 0, "fdnls__BLOCEK2.RU.utf8.txt"},
    {"fdnls__doslfn.de.UTF-8", 1208, 0, "fdnls__doslfn.de.utf8.txt"},
    {"fdnls__doslfn.tr.UTF-8", 1208, 0, "fdnls__doslfn.tr.utf8.txt"},
    {"fdnls__fc.lv.UTF-8", 1208, 0, "fdnls__fc.lv.utf8.txt"},
    {"fdnls__xcopy.fi.UTF-8", 1208, 0, "fdnls__xcopy.fi.utf8.txt"},
    {"msdos__FASTOPEN.TXT", 437, 0, nullptr},
    {"uchardet__cs_iso-8859-2.txt", 28592, 0, nullptr},
    {"uchardet__de_iso-8859-1.txt", 28591, 0, nullptr},
    {"uchardet__el_iso-8859-7.txt", 28597, 0, nullptr},
    {"uchardet__fr_utf-16.be", 1200, 2, nullptr},
    {"uchardet__fr_windows-1252.txt", 1252, 0, nullptr},
    {"uchardet__he_windows-1255.txt", 1255, 0, nullptr},
    {"uchardet__ja_shift_jis.txt", 932, 0, nullptr},
    {"uchardet__ja_utf-16le_nobom.txt", 1202, 0, nullptr},
    {"uchardet__ko_uhc.smi", 949, 0, nullptr},
    {"uchardet__ko_utf-16.le", 1202, 2, nullptr},
    {"uchardet__pl_ibm852.txt", 852, 0, nullptr},
    {"uchardet__ru_ibm855.txt", 855, 0, nullptr},
    {"uchardet__ru_ibm866.txt", 866, 0, nullptr},
    {"uchardet__ru_koi8-r.txt", 20866, 0, nullptr},
    {"uchardet__th_tis-620.txt", 874, 0, nullptr},
    {"uchardet__zh_big5.txt", 950, 0, nullptr},
    {"uchardet__zh_gb18030.txt", 54936, 0, nullptr},
};

// Reports the first few differences between the two decodings.
std::string Differences(const std::u16string& got, const std::u16string& want) {
  std::string out;
  int shown = 0;
  // Runs to the end of the longer text, so missing or extra units are reported too. One lost unit
  // can shift all that follow, hence the limit of eight.
  for (std::size_t i = 0; i < std::max(got.size(), want.size()) && shown < 8; ++i) {
    // The filler past the end is wider than 16 bits, so it never equals a real unit.
    const unsigned g = i < got.size() ? got[i] : 0xFFFFFFFF;
    const unsigned w = i < want.size() ? want[i] : 0xFFFFFFFF;
    if (g == w) continue;
    // A 20-digit index and two eight-digit values need 67 bytes with the terminator.
    char line[96];
    std::snprintf(line, sizeof line, "\n  unit %zu: got U+%04X, reference U+%04X", i, g, w);
    out += line;
    ++shown;
  }
  return out;
}

TEST(RealDocuments, DecodeLikeTheirReferences) {
  if (!fs::is_directory(kCodePages)) {
    GTEST_SKIP() << "no real documents at " << kCodePages;
  }
  for (const Document& d : kDocuments) {
    SCOPED_TRACE(d.file);
    // The mark's length must not exceed the file's, or substr throws. The reference is taken
    // whole, with nothing skipped.
    const std::string bytes = ReadAll(kCodePages / d.file).substr(d.bom);
    const fs::path ref =
        kCodePages / "decoded_py" /
        (d.reference ? std::string(d.reference) : std::string(d.file) + ".utf8.txt");
    const std::u16string want = Utf16FromValidUtf8(ReadAll(ref));
    // Also catches a missing reference file. This ends the whole test, so later documents are not
    // tried.
    ASSERT_FALSE(want.empty());
    // The room is one unit more than the bytes, so that the output's end does not cut the decoding
    // short.
    const Decoded whole = TranslateOnce(d.code_page, bytes, bytes.size() + 1);
    EXPECT_EQ(whole.consumed, bytes.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole documents; Differences
    // runs only then.
    EXPECT_TRUE(whole.units == want) << Differences(whole.units, want);
    // The reader's blocks, and small pieces, give the same.
    const Decoded blocks = TranslateInPieces(d.code_page, bytes, 16384, 16384);
    EXPECT_TRUE(blocks.units == whole.units && blocks.offsets == whole.offsets);
    // Seven is odd, so in UTF-16 text the first cut falls inside the fourth unit.
    const Decoded pieces = TranslateInPieces(d.code_page, bytes, 7, 64);
    EXPECT_TRUE(pieces.units == whole.units && pieces.offsets == whole.offsets);
  }
}

}  // namespace
}  // namespace kxv::bdt

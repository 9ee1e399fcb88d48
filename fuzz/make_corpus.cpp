// Writes the seed corpus of the fuzz targets from documents made here:
//   kxv_make_corpus <folder>
// makes <folder>/filter_fuzzer and <folder>/translate_fuzzer, one file per
// seed, named after what it holds. Every byte is written by this program; the seeds
// cover the features that the fuzzer would take long to find alone:
// byte-order marks, double-byte text, escape sequences, page-filling line
// feeds, block boundaries inside characters, search hits, host settings.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bdt/include/kxv/translator.h"
#include "fuzz/filter_case.h"

namespace {

namespace fs = std::filesystem;
using kxv::fuzz::SeedCase;

// The list is fetched once and shared by both corpora. Seeds store a position in this list, not a
// code page number, and the filter fuzz target looks that position up in its own call of
// OfferedCodePages. If the list changes its order or length, the corpus has to be written again.
const std::vector<uint16_t>& Offered() {
  static const std::vector<uint16_t> offered = kxv::bdt::OfferedCodePages();
  return offered;
}

// The index of a code page among the offered ones, or -1.
int IndexOf(uint16_t code_page) {
  // The callers store the result in one byte of the seed, so an index must stay below 256.
  for (std::size_t i = 0; i < Offered().size(); ++i) {
    if (Offered()[i] == code_page) return static_cast<int>(i);
  }
  return -1;
}

void Write(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps a platform from turning line feeds into CR LF, which would shift the offsets
  // that the block seeds depend on.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed write is only reported; the remaining seeds are still written.
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
}

// The running number makes every line different, so a line lost or drawn twice shows. Lines(2,
// "a") gives "a0\na1\n".
std::string Lines(int count, const std::string& text) {
  std::string s;
  for (int i = 0; i < count; ++i) s += text + std::to_string(i) + "\n";
  return s;
}

// `filler` repeated to `size` bytes, then `tail`.
std::string PadTo(std::size_t size, const std::string& filler, const std::string& tail) {
  // Only whole fillers are added, so the length never passes `size` and the subtraction below
  // cannot wrap. The filler must not be empty, or the loop would not end. PadTo(16383, "abc\n", t)
  // takes 4095 fillers, 16380 bytes, then three x, and t starts at offset 16383.
  std::string s;
  while (s.size() + filler.size() <= size) s += filler;
  s.append(size - s.size(), 'x');
  return s + tail;
}

// Units are written as they come, with no pairing check, so lone surrogates can be made. No
// byte-order mark is added; callers put it in front.
std::string Utf16(const std::u16string& units, bool little_endian) {
  std::string s;
  for (char16_t u : units) {
    char lo = static_cast<char>(u & 0xFF);
    char hi = static_cast<char>(u >> 8);
    s += little_endian ? std::string{lo, hi} : std::string{hi, lo};
  }
  return s;
}

// A literal with its embedded zeros, without the terminating one.
template <std::size_t N>
std::string Bytes(const char (&s)[N]) {
  // N counts the terminating zero: "C\0\x0b" has N = 4 and yields three bytes. Converted as a
  // plain C string it would end after the C.
  return std::string(s, N - 1);
}

// Kept apart from the text that follows because a hex escape takes every hex digit after it:
// "\x1bE" would be read as one oversized escape. Being a std::string, it also lets + join
// literals.
const std::string kEsc = "\x1b";
const std::string kUtf8Text =
    "caf\xc3\xa9 \xe2\x82\xac 5 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\n";
const std::string kSjisText = "\x93\xfa\x96\x7b\x8c\xea abc \x82\xa0\x82\xa2\n";
const std::string kGbkText = "\xd6\xd0\xce\xc4 abc\n";
const std::string kUhcText = "\xc7\xd1\xb1\xb9 abc\n";
const std::string kBig5Text = "\xa4\xa4\xa4\xe5 abc\n";

void FilterSeeds(const fs::path& dir) {
  // Missing parents are made too, and an existing folder is no error. Any other failure throws,
  // and nothing here catches it.
  fs::create_directories(dir);
  // The case is taken by value so that its index can be filled in. Fields a seed does not name
  // keep SeedCase's defaults; those it names must follow the order of declaration.
  auto seed = [&](const char* name, SeedCase s, uint16_t code_page = 1252) {
    int index = IndexOf(code_page);
    if (index < 0) return;  // not offered: no seed for it
    s.code_page_index = static_cast<uint8_t>(index);
    Write(dir / name, kxv::fuzz::EncodeFilterCase(s));
  };

  // Not an empty file: the eight header bytes are there, followed by no document.
  seed("empty", {});
  seed("plain_lines", {.document = "Hello\r\nWorld\r\nthird line\n"});
  seed("form_feeds", {.document = "\fpage two\f\fpage four\nline\f"});
  seed("page_filling_last_line", {.lines_per_page = 5, .document = Lines(10, "line ")});
  seed("filling_line_then_ff", {.lines_per_page = 3, .document = "a\nb\nc\n\fd\ne\nf\n\r\fg"});
  // The literal is split after \x0b and \x0e because the E and F that follow are hex digits. Bytes
  // keeps the zero after K.
  seed("controls", {.document = Bytes("A\rB\tC\bD\x0b"
                                      "E\x0e"
                                      "F\x11G\x12H\x13I\x14J\x0f"
                                      "K\0L\x01M\x10N\x1aO\x1cP\x7fQ\n")});
  seed("escapes_emphasis_pitch",
       {.document = kEsc + "E bold " + kEsc + "F normal " + kEsc + "G double " + kEsc +
                    "H\x0f"
                    "condensed" +
                    kEsc + ":elite\x12pica" + kEsc + "-1under\n"});
  seed("escapes_spacing", {.document = kEsc + "A$" + kEsc + "2spaced\n" + kEsc + "0eighth\n" +
                                       kEsc + "1seventytwo\n" + kEsc + "CB" + Lines(70, "l")});
  seed("escape_inch_form", {.document = kEsc + "0" + kEsc + Bytes("C\0\x0b") + Lines(100, "x")});
  seed("escape_zero_lines", {.document = kEsc + Bytes("C\0\0") + "a\nb\nc\n"});
  seed("escape_zero_spacing_inch_form",
       {.document = kEsc + Bytes("A\0") + kEsc + "2" + kEsc + Bytes("C\0\x05") + "a\nb\n"});
  // The input ends right after ESC C, before the parameter byte.
  seed("escapes_unknown_and_cut",
       {.document = kEsc + "M" + kEsc + "8" + kEsc + kEsc + "E" + kEsc + "\nx" + kEsc + "C"});
  // Besides complete sequences this holds colours with too few numbers, an 80-digit parameter, a
  // line feed inside a sequence and, at the end, a sequence without its final letter.
  seed("ansi_sgr",
       {.document = kEsc + "[1;31;44mred on blue" + kEsc + "[0m " + kEsc + "[38;5;208mcube" + kEsc +
                    "[48;2;1;2;3m rgb" + kEsc + "[3;4;7m" + kEsc + "[22;23;24;27;39;49m\n" + kEsc +
                    "[2m" + kEsc + "[m" + kEsc + "[38;5m" + kEsc + "[38;2;1m" + kEsc + "[?25l\f" +
                    kEsc + "[" + std::string(80, '1') + "mlong\n" + kEsc + "[12\nx" + kEsc +
                    "[1;3"});
  seed("ansi_other_sequences",
       {.document = "a" + kEsc + "[2J" + kEsc + "[1;1H" + kEsc + "[K" + kEsc + "[s" + kEsc + "[u" +
                    kEsc + "[ q" + kEsc + "[\x80m\n"});
  seed("asa_listing", {.asa_carriage_control = true,
                       .document = "1PAGE ONE\n line\n0double\n-triple\n+____\nXother\n\n1PAGE "
                                   "TWO\r\n  crlf\r\n1\n1"});
  seed("asa_form_length",
       {.lines_per_page = 4, .asa_carriage_control = true, .document = "1A\n" + Lines(9, " l")});
  // 252 is not a rate: LinesPerInchFromByte turns it into 65535, and SetLinesPerInch divides 1440
  // by that, giving a line spacing of 0.
  seed("lpi_extreme_inch_form",
       {.lines_per_inch = 252, .document = kEsc + Bytes("C\0\x02") + "a\nb\n"});
  seed("lines_per_page_one", {.lines_per_page = 1, .document = "a\nb\n\fc\n"});
  seed("long_line", {.document = PadTo(20000, "0123456789", "\nend")});
  seed("blocks_of_lines", {.document = Lines(2500, "row ")});
  // Flag 16 and answers of 0 make every page end answer 0, so each page needs a CvtFile call of
  // its own.
  seed("stop_every_page", {.flags = 16, .answers = 0x0000, .document = "one\ftwo\fthree\nfour\f"});
  // Read two bits at a time from the low end, 0xB1E4 gives the indices 0, 1, 2, 3, 1, 0, 3, 2 into
  // kPageEndAnswers, so all four answers occur twice.
  seed("answers_mixed", {.flags = 16, .answers = 0xB1E4, .document = Lines(200, "p") + "\f\f"});
  seed("point_size_zero_long_name", {.point_size = 0,
                                     .flags = 32,
                                     .document = "a\x0f"
                                                 "b" +
                                                 kEsc + "Ec"});
  // The ESC/P printer (flag 64, with 9 pins 128): spacing that makes the
  // form a length, images whose columns hold codes, an image cut by the
  // end of the file.
  seed("escp_spacing_and_form",
       {.flags = 64,
        .document = kEsc + "@" + kEsc + "3\x10" + Lines(40, "s") + kEsc + "J\x60" + kEsc +
                    Bytes("C\0\x04") + kEsc + "A\x0c" + Lines(40, "a")});
  // After K the length bytes 3 and 0 announce three columns, whose values equal form feed, escape
  // and line feed. They must be consumed as image data, not obeyed.
  seed("escp_images", {.flags = 64,
                       .document = "a" + kEsc + Bytes("K\x03\0\x0c\x1b\n") + "b" + kEsc +
                                   Bytes("*\x21\x01\0\x01\x02\x03") + "c\n" + kEsc +
                                   Bytes("(U\x01\0\x0a") + kEsc + "R\x02[\n"});
  // The length bytes announce 65535 columns, but one byte follows.
  seed("escp_image_past_the_end", {.flags = 64 | 128, .document = "x\n" + kEsc + "L\xff\xff\x01"});
  seed("settings_after_open", {.lines_per_page = 4, .flags = 8, .document = Lines(9, "s")});

  // Search seeds leave bit 0 out of the flags; EncodeFilterCase sets it when the search text is
  // not empty, and keeps at most 15 units of that text.
  seed("search_two_letters", {.search_text = "ab", .document = "xaby\nab\fzab ab"});
  seed("search_across_sgr",
       {.search_text = "Word", .document = "Wo" + kEsc + "[1;31mr" + kEsc + "[0md\nWord"});
  seed("search_after_escape", {.search_text = "E", .document = kEsc + "EE\nE"});
  seed("search_ignore_case",
       {.flags = 2 | 4, .search_text = "Needle", .document = "hay NEEDLE\fneedle\n"});
  // The match starts at offset 16381, so three of its letters lie before offset 16384 and three
  // after.
  seed("search_across_block",
       {.search_text = "needle", .document = PadTo(16381, "hay stack\n", "needle\nend")});
  // A hit that begins with a tab is found but not highlighted, the case IsTestedWhenDrawn exempts.
  seed("search_starts_with_tab", {.search_text = "\tx", .document = "a\tx b\tx\n"});
  seed("search_holds_line_feed", {.search_text = "a\nb", .document = "xa\nby\na\nb"});

  seed("utf8_bom", {.document = "\xef\xbb\xbf" + kUtf8Text + kUtf8Text});
  seed("utf8_cut_at_block",
       {.document = "\xef\xbb\xbf" + PadTo(16383, "abc\n", "\xe2\x82\xac\xe2\x82\xac\nz")});
  seed("utf8_cut_at_end", {.document = "\xef\xbb\xbf"
                                       "abc\xe2\x82"});
  seed("utf8_invalid", {.document = "\xef\xbb\xbf"
                                    "a\xff\xc0\xaf"
                                    "b\xed\xa0\x80"
                                    "c\x80\n"});
  seed("utf16le_bom", {.document = "\xff\xfe" + Utf16(u"Hello\nW\u00f6rld\f\u65e5\u672c", true)});
  seed("utf16be_bom", {.document = "\xfe\xff" + Utf16(u"Big\nEndian\n", false)});
  seed("utf16_lone_surrogates", {.document = "\xff\xfe" + Utf16(u"a\xd800"
                                                                u"b\xdc00\xd800"
                                                                u"c\xd83d\xde00\n",
                                                                true)});
  seed("utf16_odd_length", {.document = "\xff\xfe" + Utf16(u"ab", true) + "c"});
  // The filler is 16382 bytes, an even number that keeps units aligned. Counted after the mark,
  // the high surrogate ends at 16384 and the low one begins there.
  seed("utf16_surrogate_at_block", {.document = "\xff\xfe" + PadTo(16382, Bytes("a\0\n\0"), "") +
                                                Utf16(u"\xd83d\xde00z", true)});
  seed("bom_only_utf16", {.document = "\xff\xfe"});
  seed("bom_prefix_only", {.document = "\xef\xbb"});

  seed("utf8_no_bom", {.document = kUtf8Text}, 1208);
  seed("shift_jis", {.document = kSjisText + kSjisText}, 932);
  // The lead byte 0x93 is at offset 16383 and its trail byte at 16384.
  seed("shift_jis_lead_at_block", {.document = PadTo(16383, "abc\n", "\x93\xfa\x96\x7b\n")}, 932);
  seed("gbk", {.document = kGbkText}, 936);
  seed("uhc", {.document = kUhcText}, 949);
  seed("big5", {.document = kBig5Text}, 950);
  seed("oem_437_box", {.document = "\xc9\xcd\xbb\n\xba \xba\n\xc8\xcd\xbc\n"}, 437);
}

void TranslateSeeds(const fs::path& dir) {
  fs::create_directories(dir);
  // code page, capacity (0 roomy), piece lengths, bytes
  auto seed = [&](const char* name, uint16_t code_page, uint8_t capacity,
                  std::vector<uint8_t> pieces, const std::string& bytes) {
    int index = IndexOf(code_page);
    if (index < 0) return;
    std::string s;
    s.push_back(static_cast<char>(index));
    s.push_back(static_cast<char>(capacity));
    // The count has four bits, so a seed may list at most 15 pieces; beyond that the count would
    // no longer match the lengths written after it.
    s.push_back(static_cast<char>(pieces.size() & 15));
    for (uint8_t p : pieces) s.push_back(static_cast<char>(p));
    Write(dir / name, s + bytes);
  };
  seed("utf8_whole", 1208, 0, {}, kUtf8Text);
  // The first piece, four bytes long, ends between \xc3 and \xa9, inside a character.
  seed("utf8_split_inside", 1208, 0, {4, 1, 5, 1, 1, 7}, kUtf8Text);
  seed("utf8_capacity_one", 1208, 1, {3, 3}, kUtf8Text);
  seed("utf8_invalid_split", 1208, 2, {1, 2, 1},
       "a\xe2\x82"
       "A\xf0\x9f"
       "b\xff\xed\xa0\x80z");
  seed("utf16le_split", 1202, 1, {1, 2, 3},
       Utf16(u"a\xd83d\xde00"
             u"b\xdc00\xd800"
             u"c",
             true));
  // Three bytes end the first piece halfway through y, and the q leaves an odd byte at the end.
  seed("utf16be_odd", 1200, 0, {3}, Utf16(u"xyz", false) + "q");
  seed("sjis_split", 932, 1, {1, 1, 1, 2}, kSjisText);
  seed("gbk_split", 936, 0, {1, 2}, kGbkText + "\x81\x30\x81\x30");
  seed("uhc_split", 949, 3, {1}, kUhcText);
  seed("big5_split", 950, 0, {1, 1}, kBig5Text);
  seed("cp1252_controls", 1252, 1, {2}, Bytes("a\0\x1b\x7f\x80\x81\x9f\xff\n"));
  // Byte 0 of 255 asks for a code page that is not offered.
  Write(dir / "not_offered", Bytes("\xff\x01\x00") + "abc");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  // Without this check IndexOf would fail for every code page and nearly all seeds would be
  // skipped without a word.
  if (Offered().empty()) {
    std::fprintf(stderr, "the rendering library offers no code page\n");
    return 1;
  }
  const fs::path root = argv[1];
  FilterSeeds(root / "filter_fuzzer");
  TranslateSeeds(root / "translate_fuzzer");
  return 0;
}

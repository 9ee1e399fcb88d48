#include "viewer/document/code_page_choice.h"

#include <fmt/format.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "bdt/include/kxv/translator.h"
#include "host/code_pages.h"
#include "host/kxvwser.h"
#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"
#include "viewer/document/code_page_names.h"

namespace kxv::viewer {

namespace {

// Eight bytes at a time: the head of a file is megabytes of mostly ASCII.
constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

uint64_t Load64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The high bit of every byte of `v` that is zero, and no other bit.
uint64_t ZeroBytes(uint64_t v) { return ~(((v & kLowBits) + kLowBits) | v | kLowBits); }

constexpr uint16_t kUtf8 = kCodePageUtf8;
constexpr uint16_t kUtf16Be = kCodePageUtf16Be;
constexpr uint16_t kUtf16Le = kCodePageUtf16Le;

// A detector's guess rests on at least this many bytes above ASCII.
constexpr std::size_t kMinEvidence = 8;
// The detector and the reading of its guess see this much of the head:
// they cost far more per byte than the tests of UTF-8 and UTF-16.
constexpr std::size_t kGuessBytes = 256u << 10;

std::string NameOf(uint16_t code_page) {
  const char* name = kxv::bdt::CodePageName(code_page);
  return name != nullptr ? std::string(name) : fmt::format("code page {}", code_page);
}

CodePageChoice Chosen(uint16_t code_page, CodePageSource source, std::string_view why) {
  return {code_page, source, fmt::format("{}: {}", NameOf(code_page), why)};
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Whether `s` is UTF-8 without an ill-formed sequence; a sequence cut by
// the start (`cut_start`) or the end (`cut_end`) of the piece is allowed.
bool ValidUtf8(std::string_view s, bool cut_start, bool cut_end, bool* non_ascii) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const uint8_t* const end = p + s.size();
  if (cut_start) {
    for (int k = 0; k < 3 && p != end && IsContinuation(*p); ++k) ++p;
  }
  while (p != end) {
    const uint8_t b = *p;
    if (b < 0x80) {
      ++p;
      while (end - p >= 8 && (Load64(p) & kHighBits) == 0) p += 8;
      continue;
    }
    *non_ascii = true;
    int n = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;  // the bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      n = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    ++p;
    for (int k = 0; k < n; ++k, ++p) {
      if (p == end) return cut_end;
      const uint8_t lo = k == 0 ? low : 0x80;
      const uint8_t hi = k == 0 ? high : 0xBF;
      if (*p < lo || *p > hi) return false;
    }
  }
  return true;
}

// The units of `bytes` in `code_page`, as the reader would decode them in
// blocks; a character cut by the end is left out.
std::u16string Decode(uint16_t code_page, std::string_view bytes) {
  std::u16string out;
  constexpr std::size_t kPiece = 16384;
  std::vector<char16_t> units(kPiece);
  std::vector<uint32_t> offsets(kPiece);
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* const end = in + bytes.size();
  while (in != end) {
    const uint8_t* const piece_end = in + std::min<std::size_t>(kPiece, end - in);
    char16_t* o = units.data();
    const uint8_t* before = in;
    if (kxv::bdt::TranslateBytes(code_page, &o, units.data() + kPiece, &in, piece_end,
                                 offsets.data()) != 0) {
      break;
    }
    out.append(units.data(), o);
    if (in == before) {
      // A character cut by the piece's end: the next piece begins with it,
      // unless this was the last.
      if (piece_end == end) break;
      const uint8_t* const longer_end = std::min(end, in + 2 * kPiece);
      o = units.data();
      if (kxv::bdt::TranslateBytes(code_page, &o, units.data() + kPiece, &in, longer_end,
                                   offsets.data()) != 0 ||
          in == before) {
        break;
      }
      out.append(units.data(), o);
    }
  }
  return out;
}

// Whether the zero bytes of `s` (starting at an even position) stand at
// every other place, and at which: 1 little-endian, 2 big-endian, 0 none.
int Utf16ByZeros(std::string_view s) {
  std::size_t even = 0;
  std::size_t odd = 0;
  const std::size_t pairs = s.size() / 2;
  std::size_t i = 0;
  // Bytes 0, 2, 4 and 6 of a little-endian word stand at even places.
  for (; i + 8 <= s.size(); i += 8) {
    const uint64_t zeros = ZeroBytes(Load64(s.data() + i));
    if (zeros == 0) continue;  // most words of most text
    even += static_cast<std::size_t>(std::popcount(zeros & 0x0080008000800080ull));
    odd += static_cast<std::size_t>(std::popcount(zeros & 0x8000800080008000ull));
  }
  for (; i + 1 < s.size(); i += 2) {
    even += s[i] == '\0';
    odd += s[i + 1] == '\0';
  }
  // Text in UTF-16 has zero high bytes wherever it has Latin letters,
  // digits, blanks or line ends, and almost never a zero low byte.
  if (pairs < 2) return 0;
  if (odd * 8 >= pairs && even * 16 <= odd) return 1;
  if (even * 8 >= pairs && odd * 16 <= even) return 2;
  return 0;
}

// Whether `units` read as text: no lone surrogate and no NUL.
bool PlausibleUtf16(const std::u16string& units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u == 0 || u == 0xFFFD) return false;
  }
  return true;
}

bool IsAsciiLetter(char16_t u) { return (u | 0x20) >= 'a' && (u | 0x20) <= 'z'; }

// Letters of the alphabets whose words may mix with Latin letters:
// accented Latin, Greek, Cyrillic; and the marks that stand inside words.
bool MayStandInAWord(char16_t u) {
  if (u >= 0xC0 && u <= 0x24F) return u != 0xD7 && u != 0xF7;
  if (u >= 0x370 && u <= 0x52F) return true;
  return u == 0x2018 || u == 0x2019 || u == 0xB7 || u == 0xAD || u == 0x2010 || u == 0x2011;
}

// Capitals of Latin, Greek and Cyrillic, near enough for telling a word
// that a wrong code page has put a capital into.
bool IsCapital(char16_t u) {
  if (u < 0x80) return u >= 'A' && u <= 'Z';
  if (u >= 0xC0 && u <= 0xDE) return u != 0xD7;
  if (u >= 0x100 && u <= 0x137) return u % 2 == 0;
  if (u >= 0x139 && u <= 0x148) return u % 2 == 1;
  if (u >= 0x14A && u <= 0x177) return u % 2 == 0;
  if (u >= 0x178 && u <= 0x17D) return u == 0x178 || u % 2 == 1;
  return (u >= 0x391 && u <= 0x3A9) || (u >= 0x400 && u <= 0x42F);
}

// A letter of the alphabets that MayStandInAWord names.
bool IsLetter(char16_t u) {
  if (u < 0x80) return IsAsciiLetter(u);
  if (u >= 0xC0 && u <= 0x24F) return u != 0xD7 && u != 0xF7;
  return u >= 0x370 && u <= 0x52F;
}

bool IsSmall(char16_t u) { return IsLetter(u) && !IsCapital(u); }

struct Reading {
  std::size_t non_ascii = 0;
  std::size_t undecodable = 0;  // U+FFFD
  std::size_t c1 = 0;           // C1 controls: bytes a DOS code page means as letters
  // A sign, box or ideograph between two letters, or a capital between
  // two small letters.
  std::size_t odd_in_word = 0;
};

Reading Read(const std::u16string& units) {
  Reading r;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u < 0x80) continue;
    ++r.non_ascii;
    if (u == 0xFFFD) ++r.undecodable;
    if (u >= 0x80 && u <= 0x9F) ++r.c1;
    if (i == 0 || i + 1 == units.size()) continue;
    const char16_t before = units[i - 1];
    const char16_t after = units[i + 1];
    if ((IsLetter(before) && IsLetter(after) && !MayStandInAWord(u)) ||
        (IsSmall(before) && IsSmall(after) && IsCapital(u))) {
      ++r.odd_in_word;
    }
  }
  return r;
}

// Whether the text reads as text in `code_page`: nothing undecodable, no
// C1 control, and rarely a sign inside a Latin word, as a wrong code page
// puts there in place of accented letters.
bool ReadsPlausibly(uint16_t code_page, std::string_view head, std::string_view tail) {
  Reading r = Read(Decode(code_page, head));
  if (!tail.empty()) {
    // A multi-byte character may be cut at the tail's start: it is read
    // from its first line end on.
    const std::size_t lf = tail.find('\n');
    if (lf != std::string_view::npos) {
      const Reading t = Read(Decode(code_page, tail.substr(lf + 1)));
      r.non_ascii += t.non_ascii;
      r.undecodable += t.undecodable;
      r.c1 += t.c1;
      r.odd_in_word += t.odd_in_word;
    }
  }
  return r.undecodable == 0 && r.c1 == 0 && r.odd_in_word * 50 <= r.non_ascii;
}

// The detector's guess as an offered code page, or nothing.
std::optional<uint16_t> DetectorGuess(std::string_view head, std::string_view tail) {
  const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
  if (!detector) return std::nullopt;
  if (uchardet_handle_data(detector.get(), head.data(), head.size()) != 0) return std::nullopt;
  if (!tail.empty() && uchardet_handle_data(detector.get(), tail.data(), tail.size()) != 0) {
    return std::nullopt;
  }
  uchardet_data_end(detector.get());
  const char* charset = uchardet_get_charset(detector.get());
  if (charset == nullptr || *charset == '\0') return std::nullopt;
  return CodePageByName(charset);
}

std::size_t HighBytes(std::string_view s) {
  std::size_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const uint64_t bits = Load64(s.data() + i) & kHighBits;
    if (bits != 0) high += static_cast<std::size_t>(std::popcount(bits));
  }
  for (; i < s.size(); ++i) high += static_cast<uint8_t>(s[i]) >= 0x80;
  return high;
}

}  // namespace

const char* CodePageSourceName(CodePageSource source) {
  switch (source) {
    case CodePageSource::kAsked:
      return "asked";
    case CodePageSource::kByteOrderMark:
      return "byte-order mark";
    case CodePageSource::kValidUtf8:
      return "valid UTF-8";
    case CodePageSource::kUtf16Zeros:
      return "UTF-16 zeros";
    case CodePageSource::kDetector:
      return "detector";
    case CodePageSource::kAsciiOnly:
      return "ASCII only";
    case CodePageSource::kUnknown:
      break;
  }
  return "unknown";
}

CodePageChoice DetectCodePage(std::string_view head, std::string_view tail, uint32_t size,
                              uint16_t fallback) {
  bool non_ascii = false;
  const bool cut = !tail.empty();
  if (ValidUtf8(head, false, cut, &non_ascii) && ValidUtf8(tail, true, false, &non_ascii) &&
      non_ascii) {
    return Chosen(kUtf8, CodePageSource::kValidUtf8, "no byte-order mark, valid UTF-8");
  }
  if (size % 2 == 0) {
    const int order = Utf16ByZeros(head);
    const int tail_order = Utf16ByZeros(tail);
    if (order != 0 && (tail_order == 0 || tail_order == order)) {
      const uint16_t code_page = order == 1 ? kUtf16Le : kUtf16Be;
      if (PlausibleUtf16(Decode(code_page, head)) && PlausibleUtf16(Decode(code_page, tail))) {
        return Chosen(code_page, CodePageSource::kUtf16Zeros,
                      "no byte-order mark, a zero byte in every other place");
      }
    }
  }
  const std::size_t high = HighBytes(head) + HighBytes(tail);
  if (high == 0) {
    return Chosen(fallback, CodePageSource::kAsciiOnly,
                  "no byte-order mark, ASCII only, the system's code page");
  }
  if (high >= kMinEvidence) {
    const std::string_view sample = head.substr(0, kGuessBytes);
    const std::optional<uint16_t> guess = DetectorGuess(sample, tail);
    // When the system's code page reads the text as plausibly, the text
    // does not tell them apart: the guess is taken only if they read it
    // alike.
    if (guess && *guess != kUtf8 && ReadsPlausibly(*guess, sample, tail) &&
        (*guess == fallback || !ReadsPlausibly(fallback, sample, tail) ||
         (Decode(*guess, sample) == Decode(fallback, sample) &&
          Decode(*guess, tail) == Decode(fallback, tail)))) {
      return Chosen(*guess, CodePageSource::kDetector, "no byte-order mark, guessed from the text");
    }
  }
  return Chosen(fallback, CodePageSource::kUnknown,
                "no byte-order mark, could not tell the encoding, the system's code page "
                "(give another with --code-page)");
}

uint16_t EffectiveCodePage(const LayoutSettings& settings) {
  const uint16_t code_page = settings.code_page.value_or(GetACP());
  if (!kxv::bdt::IsCodePageOffered(code_page)) {
    throw Error(
        fmt::format("code page {} is not offered; see the offered ones with "
                    "'kxview --list-code-pages'",
                    code_page));
  }
  return code_page;
}

uint16_t FileCodePage(const InputFile& file, const LayoutSettings& settings) {
  const uint16_t marked = file.bom().code_page;
  return marked != 0 ? marked : EffectiveCodePage(settings);
}

CodePageChoice ChooseCodePage(InputFile& file, const LayoutSettings& settings) {
  const uint16_t code_page = EffectiveCodePage(settings);
  if (settings.code_page) {
    return Chosen(code_page, CodePageSource::kAsked, "asked for with --code-page");
  }
  if (const ByteOrderMark bom = file.bom(); bom.code_page != 0) {
    return Chosen(bom.code_page, CodePageSource::kByteOrderMark, "byte-order mark");
  }
  const uint32_t size = file.size();
  std::string head(std::min(size, kChoiceHeadBytes), '\0');
  head.resize(file.ReadAt(0, static_cast<uint32_t>(head.size()), head.data()));
  std::string tail;
  if (size > kChoiceHeadBytes) {
    const uint32_t start = std::max(kChoiceHeadBytes, size - kChoiceTailBytes) & ~1u;
    tail.resize(size - start);
    tail.resize(file.ReadAt(start, static_cast<uint32_t>(tail.size()), tail.data()));
  }
  return DetectCodePage(head, tail, size, code_page);
}

LayoutSettings WithCodePage(const LayoutSettings& settings, const CodePageChoice& choice) {
  LayoutSettings out = settings;
  // With a mark the filter reads the mark's encoding whatever it is given.
  if (choice.source != CodePageSource::kByteOrderMark) out.code_page = choice.code_page;
  return out;
}

std::string UndecodableMessage(uint64_t count, uint16_t code_page, std::string_view name) {
  const std::string of = name.empty() ? std::string() : "'" + ShownText(name) + "': ";
  return fmt::format(
      "{}{} character{} could not be decoded in {} and show as U+FFFD; if the text looks wrong, "
      "give its code page with --code-page (see 'kxview --list-code-pages')",
      of, count, count == 1 ? "" : "s", NameOf(code_page));
}

void ReportUndecodable(uint64_t count, uint16_t code_page, bool quiet, std::string_view name) {
  if (quiet || count == 0) return;
  std::fprintf(stderr, "kxview: %s\n", UndecodableMessage(count, code_page, name).c_str());
}

}  // namespace kxv::viewer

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
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bdt/include/kxv/translator.h"
#include "host/code_pages.h"
#include "host/kxvwser.h"
#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"
#include "viewer/document/code_page_names.h"
#include "viewer/document/decode_sample.h"
#include "viewer/document/text_score.h"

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
  CodePageChoice choice;
  choice.code_page = code_page;
  choice.source = source;
  choice.reason = fmt::format("{}: {}", NameOf(code_page), why);
  return choice;
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// What a look at `s` as UTF-8 found. A sequence cut by the start of the
// piece (`cut_start`) is passed over; one cut by its end is `cut_end`.
struct Utf8Look {
  std::size_t sequences = 0;   // well-formed sequences of two to four bytes
  std::size_t ill_formed = 0;  // bytes or prefixes that start no character
  bool cut_end = false;
};

void LookAsUtf8(std::string_view s, bool cut_start, Utf8Look* look) {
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
      ++look->ill_formed;
      ++p;
      continue;
    }
    ++p;
    bool formed = true;
    for (int k = 0; k < n; ++k, ++p) {
      if (p == end) {
        look->cut_end = true;
        return;
      }
      const uint8_t lo = k == 0 ? low : 0x80;
      const uint8_t hi = k == 0 ? high : 0xBF;
      if (*p < lo || *p > hi) {
        formed = false;
        break;
      }
    }
    // A broken sequence is one ill-formed prefix; the byte that broke it
    // is looked at afresh.
    if (formed) {
      ++look->sequences;
    } else {
      ++look->ill_formed;
    }
  }
}

// A file is UTF-8 that is UTF-8 but for a few ill-formed sequences: at
// most one in every kUtf8BytesPerFlaw bytes (at least one), and far
// fewer than its well-formed ones. Its last character may be cut, as
// `head -c` cuts it.
constexpr std::size_t kUtf8BytesPerFlaw = 10000;
constexpr std::size_t kUtf8SequencesPerFlaw = 8;

bool MostlyUtf8(const Utf8Look& look, std::size_t bytes) {
  if (look.sequences == 0) return false;
  if (look.ill_formed == 0) return true;
  return look.ill_formed <= std::max<std::size_t>(1, bytes / kUtf8BytesPerFlaw) &&
         look.sequences >= kUtf8SequencesPerFlaw * look.ill_formed;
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
  Reading r = Read(DecodeSample(code_page, head));
  if (!tail.empty()) {
    // A multi-byte character may be cut at the tail's start: it is read
    // from its first line end on.
    const std::size_t lf = tail.find('\n');
    if (lf != std::string_view::npos) {
      const Reading t = Read(DecodeSample(code_page, tail.substr(lf + 1)));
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

// The DOS code pages, which the detector does not know: told apart by
// how well the text reads in each. Where two read the sample alike, the
// one first here names them.
constexpr uint16_t kDosCodePages[] = {437, 850, 858, 852, 855, 857, 860, 861,
                                      862, 863, 864, 865, 866, 869, 737, 775};
// The scores are taken on this much of the head.
constexpr std::size_t kScoreBytes = 64u << 10;
// Of two readings, the better one is taken when it scores this many
// points more on the characters they read differently, and at least a
// kLeadShare-th of the points the rest of the text scores.
constexpr int64_t kMinLead = 4;
constexpr int64_t kLeadShare = 50;

// The bytes of `s` without the data of a printer's bit images (ESC K, L,
// Y, Z, ESC * and ESC ^ with their column counts), which are no text in
// any code page: only for scoring how the text reads.
std::string WithoutBitImages(std::string_view s) {
  constexpr char kEsc = 0x1B;
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != kEsc || i + 1 >= s.size()) {
      out.push_back(s[i++]);
      continue;
    }
    const char command = s[i + 1];
    std::size_t head = 0;  // the command's bytes before its data
    std::size_t per_column = 0;
    if (command == 'K' || command == 'L' || command == 'Y' || command == 'Z') {
      head = 4;
      per_column = 1;
    } else if ((command == '*' || command == '^') && i + 2 < s.size()) {
      const auto mode = static_cast<uint8_t>(s[i + 2]);
      head = 5;
      per_column = command == '^' ? 2 : mode >= 71 ? 6 : mode >= 32 ? 3 : 1;
    }
    if (per_column == 0 || i + head > s.size()) {
      out.push_back(s[i++]);
      continue;
    }
    const auto n1 = static_cast<uint8_t>(s[i + head - 2]);
    const auto n2 = static_cast<uint8_t>(s[i + head - 1]);
    i = std::min(s.size(), i + head + (n1 + 256 * std::size_t{n2}) * per_column);
  }
  return out;
}

struct Scored {
  uint16_t code_page = 0;
  std::u16string head;
  std::u16string tail;
  TextScore score;
};

std::string_view FromFirstLine(std::string_view tail) {
  const std::size_t lf = tail.find('\n');
  return lf == std::string_view::npos ? std::string_view() : tail.substr(lf + 1);
}

// The code page among the system's and the DOS ones in which the text
// reads best, when one reads it as text and the system's does not read
// it as well; a second that reads it nearly as well and otherwise makes
// the choice one that could not tell them apart.
std::optional<CodePageChoice> ChooseByScore(std::string_view head, std::string_view tail,
                                            uint16_t fallback) {
  const std::string head_text = WithoutBitImages(head.substr(0, kScoreBytes));
  const std::string tail_text = WithoutBitImages(FromFirstLine(tail));
  head = head_text;
  tail = tail_text;
  std::vector<Scored> readings;  // one for each different decoding
  const auto consider = [&](uint16_t code_page) {
    if (!kxv::bdt::IsCodePageOffered(code_page)) return;
    Scored r{code_page, DecodeSample(code_page, head), DecodeSample(code_page, tail), {}};
    for (const Scored& other : readings) {
      if (other.head == r.head && other.tail == r.tail) return;
    }
    r.score = ScoreText(r.head);
    r.score += ScoreText(r.tail);
    readings.push_back(std::move(r));
  };
  consider(fallback);
  for (const uint16_t code_page : kDosCodePages) consider(code_page);
  const auto by_points = [](const Scored& a, const Scored& b) {
    return a.score.points < b.score.points;
  };
  const auto best = std::max_element(readings.begin(), readings.end(), by_points);
  if (best == readings.end() || best->code_page == fallback || !ReadsAsText(best->score)) {
    return std::nullopt;
  }
  const Scored* second = nullptr;
  for (const Scored& r : readings) {
    if (&r != &*best && (second == nullptr || r.score.points > second->score.points)) second = &r;
  }
  // The two are told apart by the characters they read differently.
  int64_t lead = 0;
  if (second != nullptr && ReadsAsText(second->score)) {
    int64_t best_points = 0;
    int64_t second_points = 0;
    ScoreDifferences(best->head, second->head, &best_points, &second_points);
    ScoreDifferences(best->tail, second->tail, &best_points, &second_points);
    lead = best_points - second_points;
  }
  if (second != nullptr && ReadsAsText(second->score) &&
      lead < std::max<int64_t>(kMinLead, (best->score.points - lead) / kLeadShare)) {
    const std::string one = NameOf(best->code_page);
    const std::string other = NameOf(second->code_page);
    CodePageChoice choice =
        Chosen(best->code_page, CodePageSource::kUnknown,
               fmt::format("no byte-order mark, could not tell {} from {}, read as {} (give "
                           "another with --code-page)",
                           one, other, one));
    choice.alternatives = {best->code_page, second->code_page};
    choice.warning = fmt::format(
        "could not tell whether the text is in {} or in {}; it is read as {} (give another "
        "with --code-page)",
        one, other, one);
    return choice;
  }
  return Chosen(best->code_page, CodePageSource::kScored,
                "no byte-order mark, the text reads best in this code page");
}

// EBCDIC's blank, and the bytes of its letters and digits.
constexpr uint8_t kEbcdicBlank = 0x40;
bool IsEbcdicLetterOrDigit(uint8_t b) {
  const uint8_t low = b & 0x0F;
  const uint8_t high = b & 0xF0;
  if (high == 0xF0) return low <= 9;
  if (high == 0x80 || high == 0x90 || high == 0xC0 || high == 0xD0) return low >= 1 && low <= 9;
  if (high == 0xA0 || high == 0xE0) return low >= 2 && low <= 9;
  return false;
}

struct BlankCounts {
  std::size_t ebcdic = 0;  // bytes of the EBCDIC blank
  std::size_t ascii = 0;   // bytes of the ASCII blank
};

// The blanks of both kinds in `s`, sixteen bytes at a time: the look at
// every file's first megabytes begins with it.
BlankCounts CountBlanks(std::string_view s) {
  BlankCounts counts;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const uint8_t* const end = p + s.size();
#if defined(__SSE2__)
  const __m128i ebcdic = _mm_set1_epi8(static_cast<char>(kEbcdicBlank));
  const __m128i ascii = _mm_set1_epi8(' ');
  const __m128i zero = _mm_setzero_si128();
  // Per-byte counters, each counting down by one per hit (a match is -1),
  // summed before they can wrap: at most 255 rounds.
  const auto sum = [&](__m128i counters) {
    const __m128i sad = _mm_sad_epu8(_mm_sub_epi8(zero, counters), zero);
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sad)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sad, 8)));
  };
  while (end - p >= 16) {
    __m128i e = zero;
    __m128i a = zero;
    for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      e = _mm_add_epi8(e, _mm_cmpeq_epi8(v, ebcdic));
      a = _mm_add_epi8(a, _mm_cmpeq_epi8(v, ascii));
    }
    counts.ebcdic += sum(e);
    counts.ascii += sum(a);
  }
#endif
  for (; p != end; ++p) {
    counts.ebcdic += *p == kEbcdicBlank;
    counts.ascii += *p == ' ';
  }
  return counts;
}

// Whether `s` reads as EBCDIC text and not as text of an ASCII code page:
// the EBCDIC blank stands where words part, ASCII's blank and small
// letters hardly ever, and letters, digits and blanks make most of it.
bool LooksLikeEbcdic(std::string_view s) {
  if (s.size() < 16) return false;
  // The blanks alone first: they turn away ASCII text, nearly every file,
  // before the slower count below.
  const BlankCounts first = CountBlanks(s);
  if (first.ebcdic * 20 < s.size() || first.ascii * 10 > first.ebcdic) return false;
  std::size_t blanks = 0;
  std::size_t ascii_blanks = 0;
  std::size_t ascii_small = 0;
  std::size_t words = 0;
  for (const char c : s) {
    const auto b = static_cast<uint8_t>(c);
    blanks += b == kEbcdicBlank;
    ascii_blanks += b == ' ';
    ascii_small += b >= 'a' && b <= 'z';
    words += b == kEbcdicBlank || IsEbcdicLetterOrDigit(b);
  }
  return blanks * 20 >= s.size() && ascii_blanks * 10 <= blanks && ascii_small * 10 <= s.size() &&
         words * 10 >= s.size() * 7;
}

// The EBCDIC code pages, US first: where the text reads alike in several,
// the first of them.
constexpr uint16_t kEbcdicCodePages[] = {37,   1047, 1140, 273,  277,  278,  280,  284,
                                         285,  297,  500,  871,  875,  1141, 1142, 1143,
                                         1144, 1145, 1146, 1147, 1148, 1149};

uint16_t ChooseEbcdic(std::string_view head, std::string_view tail) {
  head = head.substr(0, kScoreBytes);
  uint16_t best = kEbcdicCodePages[0];
  int64_t best_points = 0;
  bool first = true;
  for (const uint16_t code_page : kEbcdicCodePages) {
    if (!kxv::bdt::IsCodePageOffered(code_page)) continue;
    TextScore score = ScoreText(DecodeSample(code_page, head));
    score += ScoreText(DecodeSample(code_page, tail));
    if (first || score.points > best_points) {
      best = code_page;
      best_points = score.points;
      first = false;
    }
  }
  return best;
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
    case CodePageSource::kScored:
      return "scored";
    case CodePageSource::kEbcdic:
      return "EBCDIC";
    case CodePageSource::kAsciiOnly:
      return "ASCII only";
    case CodePageSource::kUnknown:
      break;
  }
  return "unknown";
}

CodePageChoice DetectCodePage(std::string_view head, std::string_view tail, uint32_t size,
                              uint16_t fallback) {
  // A character cut where the head ends is no flaw when the tail follows.
  Utf8Look look;
  LookAsUtf8(head, false, &look);
  if (!tail.empty()) {
    look.cut_end = false;
    LookAsUtf8(tail, true, &look);
  }
  if (MostlyUtf8(look, head.size() + tail.size())) {
    const std::size_t flaws = look.ill_formed + (look.cut_end ? 1 : 0);
    if (flaws == 0) {
      return Chosen(kUtf8, CodePageSource::kValidUtf8, "no byte-order mark, valid UTF-8");
    }
    CodePageChoice choice =
        Chosen(kUtf8, CodePageSource::kValidUtf8,
               fmt::format("no byte-order mark, valid UTF-8 but for {} ill-formed sequence{}{}",
                           flaws, flaws == 1 ? "" : "s",
                           look.cut_end ? " (the last character is cut by the file's end)" : ""));
    choice.flaws = flaws;
    if (look.cut_end) {
      choice.warning = "its last character is cut by the file's end and shows as U+FFFD";
    }
    return choice;
  }
  if (size % 2 == 0) {
    const int order = Utf16ByZeros(head);
    const int tail_order = Utf16ByZeros(tail);
    if (order != 0 && (tail_order == 0 || tail_order == order)) {
      const uint16_t code_page = order == 1 ? kUtf16Le : kUtf16Be;
      if (PlausibleUtf16(DecodeSample(code_page, head)) &&
          PlausibleUtf16(DecodeSample(code_page, tail))) {
        return Chosen(code_page, CodePageSource::kUtf16Zeros,
                      "no byte-order mark, a zero byte in every other place");
      }
    }
  }
  if (LooksLikeEbcdic(head) && (tail.empty() || LooksLikeEbcdic(tail))) {
    return Chosen(ChooseEbcdic(head, tail), CodePageSource::kEbcdic,
                  "no byte-order mark, EBCDIC (0x40 as the blank, letters from 0x81 to 0xE9)");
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
         (DecodeSample(*guess, sample) == DecodeSample(fallback, sample) &&
          DecodeSample(*guess, tail) == DecodeSample(fallback, tail)))) {
      return Chosen(*guess, CodePageSource::kDetector, "no byte-order mark, guessed from the text");
    }
  }
  if (high >= kMinEvidence) {
    if (std::optional<CodePageChoice> scored = ChooseByScore(head, tail, fallback)) {
      return *scored;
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
  // Read into room that is not zeroed first: zeroing megabytes costs as
  // much as looking at them.
  const uint32_t wanted = std::min(size, kChoiceHeadBytes);
  const auto room = std::make_unique_for_overwrite<char[]>(wanted);
  const std::string_view head(room.get(), file.ReadAt(0, wanted, room.get()));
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

void ReportChoice(const CodePageChoice& choice, bool quiet, std::string_view name) {
  if (quiet || choice.warning.empty()) return;
  const std::string of = name.empty() ? std::string() : "'" + ShownText(name) + "': ";
  std::fprintf(stderr, "kxview: %s%s\n", of.c_str(), choice.warning.c_str());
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

#include "viewer/document/text_score.h"

namespace kxv::viewer {

namespace {

bool IsAsciiLetter(char16_t u) { return (u | 0x20) >= 'a' && (u | 0x20) <= 'z'; }

enum class Script : uint8_t { kNone, kLatin, kGreek, kCyrillic, kHebrew, kArabic };

Script ScriptOf(char16_t u) {
  if (u < 0x80) return IsAsciiLetter(u) ? Script::kLatin : Script::kNone;
  if (u >= 0xC0 && u <= 0x24F) return u == 0xD7 || u == 0xF7 ? Script::kNone : Script::kLatin;
  if (u == 0xAA || u == 0xBA) return Script::kNone;
  if (u == 0xB5) return Script::kGreek;  // the micro sign, which some pages give for mu
  if (u >= 0x386 && u <= 0x3FF) return Script::kGreek;
  if (u >= 0x400 && u <= 0x52F) return Script::kCyrillic;
  if (u >= 0x5D0 && u <= 0x5EA) return Script::kHebrew;
  if ((u >= 0x621 && u <= 0x64A) || (u >= 0xFE70 && u <= 0xFEFC)) return Script::kArabic;
  return Script::kNone;
}

bool IsBox(char16_t u) { return u >= 0x2500 && u <= 0x259F; }

// The letters that make up most words of Russian and of Greek: a reading
// that gives them often is likelier than one that gives the rare ones of
// the same alphabet.
bool IsFrequent(char16_t u) {
  constexpr std::u16string_view kCyrillic = u"оеаинтсрвлкмОЕАИНТСРВЛКМ";
  constexpr std::u16string_view kGreek = u"αοιετσνηκρπυάέίόήύώΑΟΙΕΤΣΝΗΚΡΠΥ";
  if (u >= 0x400 && u <= 0x4FF) return kCyrillic.find(u) != std::u16string_view::npos;
  if (u >= 0x386 && u <= 0x3FF) return kGreek.find(u) != std::u16string_view::npos;
  return false;
}

// What may stand beside a box-drawing character in a drawing: another,
// a blank, a line end, the ASCII that draws lines.
bool DrawsBeside(char16_t u) {
  return IsBox(u) || u == ' ' || u == '\r' || u == '\n' || u == '\t' || u == '-' || u == '=' ||
         u == '|' || u == '+' || u == '_' || u == 0 || u == 0x0F || u == 0x12;
}

// The points of one character above ASCII, by what stands beside it.
constexpr int kInWord = 3;        // a letter beside a letter
constexpr int kAlone = 1;         // a letter between non-letters
constexpr int kDrawing = 2;       // a box or block character among its own
constexpr int kUndecodable = -8;  // U+FFFD, a C1 control
constexpr int kOdd = -4;          // a sign inside a word, a capital inside a small word
constexpr int kBesideBox = -2;    // a letter touching a box-drawing character
constexpr int kFrequent = 2;      // a frequent letter of its alphabet, inside a word

int PointsOf(char16_t before2, char16_t before, char16_t u, char16_t after) {
  if (u == 0xFFFD || (u >= 0x80 && u <= 0x9F)) return kUndecodable;
  const Script script = ScriptOf(u);
  const Script left = ScriptOf(before);
  const Script right = ScriptOf(after);
  if (IsBox(u)) {
    if (left != Script::kNone && right != Script::kNone) return kOdd;
    if (DrawsBeside(before) || DrawsBeside(after)) return kDrawing;
    return 0;
  }
  if (script == Script::kNone) {
    // A sign between two letters, as a wrong code page puts in place of
    // a letter.
    if (left != Script::kNone && right != Script::kNone && !MayStandInAWord(u)) return kOdd;
    return 0;
  }
  const bool in_word = left != Script::kNone || right != Script::kNone;
  int points = in_word ? kInWord : kAlone;
  if (in_word && IsFrequent(u)) points += kFrequent;
  if (IsBox(before) || IsBox(after)) points += kBesideBox;
  // Scripts mixed inside one word.
  if ((left != Script::kNone && left != script) || (right != Script::kNone && right != script)) {
    points += kOdd;
  }
  // A capital after a small letter; a small letter after two capitals
  // and before a small one reads, after one capital too.
  if (IsCapital(u) && IsSmall(before)) points += kOdd;
  // Portuguese puts its tilde vowels before o, e and s ("não", "mãe",
  // "ões"); elsewhere they stand where another page has its umlauts.
  if (u == 0xE3 || u == 0xF5 || u == 0xC3 || u == 0xD5) {
    const char16_t next = after | 0x20;
    if (next != 'o' && next != 'e' && next != 's') points += kOdd;
  }
  // Greek's final sigma ends its word.
  if (u == 0x3C2 && right != Script::kNone) points += kOdd;
  // The same letter three times over: a drawing's line read as letters.
  if (u == before && u == before2) points += kOdd;
  return points;
}

}  // namespace

bool MayStandInAWord(char16_t u) {
  if (u >= 0xC0 && u <= 0x24F) return u != 0xD7 && u != 0xF7;
  if (u >= 0x370 && u <= 0x52F) return true;
  return u == 0x2018 || u == 0x2019 || u == 0xB7 || u == 0xAD || u == 0x2010 || u == 0x2011;
}

bool IsCapital(char16_t u) {
  if (u < 0x80) return u >= 'A' && u <= 'Z';
  if (u >= 0xC0 && u <= 0xDE) return u != 0xD7;
  if (u >= 0x100 && u <= 0x137) return u % 2 == 0;
  if (u >= 0x139 && u <= 0x148) return u % 2 == 1;
  if (u >= 0x14A && u <= 0x177) return u % 2 == 0;
  if (u >= 0x178 && u <= 0x17D) return u == 0x178 || u % 2 == 1;
  return (u >= 0x391 && u <= 0x3A9) || (u >= 0x400 && u <= 0x42F);
}

bool IsLetter(char16_t u) {
  if (u < 0x80) return IsAsciiLetter(u);
  if (u >= 0xC0 && u <= 0x24F) return u != 0xD7 && u != 0xF7;
  return u >= 0x370 && u <= 0x52F;
}

bool IsSmall(char16_t u) { return IsLetter(u) && !IsCapital(u); }

namespace {

int PointsAt(std::u16string_view units, std::size_t i) {
  const char16_t before = i > 0 ? units[i - 1] : u' ';
  const char16_t before2 = i > 1 ? units[i - 2] : u' ';
  const char16_t after = i + 1 < units.size() ? units[i + 1] : u' ';
  return PointsOf(before2, before, units[i], after);
}

}  // namespace

TextScore ScoreText(std::u16string_view units) {
  TextScore s;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u < 0x80) continue;
    ++s.non_ascii;
    if (u == 0xFFFD || u <= 0x9F) ++s.undecodable;
    s.points += PointsAt(units, i);
  }
  return s;
}

void ScoreDifferences(std::u16string_view a, std::u16string_view b, int64_t* a_points,
                      int64_t* b_points) {
  if (a.size() != b.size()) {
    *a_points += ScoreText(a).points;
    *b_points += ScoreText(b).points;
    return;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    // A character scores by its neighbours: where they differ, it counts.
    const bool differs = a[i] != b[i] || (i > 0 && a[i - 1] != b[i - 1]) ||
                         (i > 1 && a[i - 2] != b[i - 2]) ||
                         (i + 1 < a.size() && a[i + 1] != b[i + 1]);
    if (!differs) continue;
    if (a[i] >= 0x80) *a_points += PointsAt(a, i);
    if (b[i] >= 0x80) *b_points += PointsAt(b, i);
  }
}

TextScore& operator+=(TextScore& a, const TextScore& b) {
  a.points += b.points;
  a.non_ascii += b.non_ascii;
  a.undecodable += b.undecodable;
  return a;
}

bool ReadsAsText(const TextScore& score) {
  return score.non_ascii > 0 && score.points * 2 >= static_cast<int64_t>(3 * score.non_ascii) &&
         score.undecodable * 100 <= score.non_ascii;
}

}  // namespace kxv::viewer

// The proof of absence from a file's bytes, checked against the filter's
// own search over the same file: whenever the proof says "absent", the
// filter must find nothing.
#include "viewer/precheck/search_precheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/viewer/kxview_runner.h"
#include "viewer/common/utf.h"
#include "viewer/document/bdt_context.h"
#include "viewer/document/document.h"

namespace kxv::viewer {
namespace {

using kxv::test::TempDir;
using kxv::test::WriteFile;

// The two answers about one file and one text. Both may be false, when the proof cannot tell and
// the filter finds nothing, but both true would be a wrong proof.
struct Outcome {
  bool proved_absent = false;
  bool filter_found = false;
};

// Writes `bytes` to a file and asks both the proof and the filter's search.
Outcome Ask(const std::string& bytes, uint16_t code_page, const std::u16string& text,
            bool ignore_case, bool ignore_accents) {
  ::setenv("KXV_FILTER", KXV_FILTER_PATH, 1);
  const TempDir dir;
  WriteFile(dir / "doc.txt", bytes);
  LayoutSettings settings;
  settings.code_page = code_page;
  settings.quiet = true;
  InputFile file(dir / "doc.txt");
  Outcome outcome;
  outcome.proved_absent = ProvedAbsent(file, settings, text, ignore_case, ignore_accents);
  Document session(file, settings, nullptr);
  outcome.filter_found = session.FindNext(0, text, ignore_case, ignore_accents).has_value();
  return outcome;
}

// The units are written as they come, so a surrogate pair stays two units in order, and no
// byte-order mark is added: the callers put FF FE or FE FF in front. U+6F22 becomes 22 6F, or 6F
// 22 with `big_endian`.
std::string Utf16(const std::u16string& units, bool big_endian) {
  std::string out;
  for (char16_t u : units) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out.push_back(big_endian ? high : low);
    out.push_back(big_endian ? low : high);
  }
  return out;
}

std::string Utf8(const std::u16string& units) { return Utf16ToUtf8(units); }

// `filler` repeated in lines up to `size` bytes, then `tail`.
std::string Filled(std::size_t size, const std::string& tail) {
  std::string out;
  const std::string line = "the quick brown fox jumps over the lazy dog, again and again\n";
  while (out.size() + line.size() <= size) out += line;
  // Dots fill the rest so that `tail` starts exactly at `size`. For 16381, 268 lines of 61 bytes
  // make 16348 and 33 dots follow, so "needle" takes the offsets 16381 to 16386 and crosses 16384.
  out.append(size - out.size(), '.');
  return out + tail;
}

TEST(SearchPrecheck, ProvesAbsenceOnlyWhereTheFilterFindsNothing) {
  // U+1F600 is a surrogate pair here, four bytes in UTF-8 and in UTF-16. The absent rows search
  // for U+6F22 directly before it: both characters are in the text, but not next to each other.
  const std::u16string cjk = u"\u6F22\u5B57 \U0001F600 text\n";
  const std::string long_line =
      "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor\n";
  const std::u16string long_text =  // 70 units, the line in capitals
      u"LOREM IPSUM DOLOR SIT AMET, CONSECTETUR ADIPISCING ELIT, SED DO EIUSMOD";
  // Ignoring case turns letters into classes, and a class pattern holds at most 64 positions, so
  // only the start of this longer text can be looked for. A different last unit therefore goes
  // unseen and the proof gives no answer, while a different first unit is enough to prove absence.
  std::u16string long_tail_differs = long_text;
  long_tail_differs.back() = u'X';
  std::u16string long_head_differs = long_text;
  long_head_differs.front() = u'X';
  // The overstruck rows hold the text for the filter but not as adjacent bytes: in N BS N A BS A
  // the letters of NA are apart, and a proof from a plain byte search would be wrong. A unit with
  // no byte in the page, such as U+03A9 in 1252, stays absent even there, since no striking over
  // can produce it.
  const struct {
    const char* name;
    std::string bytes;
    uint16_t code_page;
    std::u16string text;
    bool ignore_case;
    bool ignore_accents;
    // False does not say that the text is present. With `found` false too, the row is one where
    // the proof gives no answer, as in the multi-byte page 932 or with case ignored in UTF-8.
    bool absent;  // what the proof must say
    bool found;   // what the filter must find
  } cases[] = {
      {"cp1252, absent", "The summer was warm.\n", 1252, u"winter", false, false, true, false},
      {"cp1252, present", "The summer was warm.\n", 1252, u"summer", false, false, false, true},
      {"cp1252, other case without -i", "l'\xE9t\xE9 pass\xE9\n", 1252, u"\u00C9T\u00C9", false,
       false, true, false},
      {"cp1252, ignore case", "l'\xE9t\xE9 pass\xE9\n", 1252, u"\u00C9T\u00C9", true, false, false,
       true},
      {"cp1252, ignore case, absent", "l'\xE9t\xE9 pass\xE9\n", 1252, u"\u00C9TA", true, false,
       true, false},
      {"cp1252, accent without the option", "un cafe noir\n", 1252, u"caf\u00E9", false, false,
       true, false},
      {"cp1252, ignore accents", "un cafe noir\n", 1252, u"caf\u00E9", false, true, false, true},
      {"cp1252, ignore case and accents", "un CAF\xC9 noir\n", 1252, u"cafe", true, true, false,
       true},
      // Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character: all are U+FFFD.
      {"cp1252, unit of several bytes", "x\x8Dy\n", 1252, u"x\uFFFDy", false, false, false, true},
      {"cp1252, unit of several bytes, absent", "x\x8Dz\n", 1252, u"x\uFFFDy", false, false, true,
       false},
      {"cp1252, unit of no byte", "Omega\n", 1252, u"\u03A9", false, false, true, false},
      {"cp1252, line feed inside the text", "ab\ncd\n", 1252, u"b\nc", false, false, false, true},
      {"hit across the filter's block end", Filled(16381, "needle\n"), 1252, u"NEEDLE", true, false,
       false, true},
      {"hit across the read block's end", Filled((1u << 20) - 3, "needle\n"), 1252, u"needle",
       false, false, false, true},
      {"classes across the read block's end", Filled((1u << 20) - 3, "needle\n"), 1252, u"NEEDLE",
       true, false, false, true},
      {"hit at the start", "needle and more\n", 1252, u"needle", false, false, false, true},
      {"hit at the very end", "more and needle", 1252, u"NEEDLE", true, false, false, true},
      {"text longer than the file", "need", 1252, u"needle", false, false, true, false},
      {"decomposed text is normalised", "caf\xE9\n", 1252, u"cafe\u0301", false, false, false,
       true},
      {"decomposed text, absent", "cafe\n", 1252, u"cafe\u0301", false, false, true, false},
      {"long text, ignore case", long_line, 1252, long_text, true, false, false, true},
      {"long text, its start present", long_line, 1252, long_tail_differs, true, false, false,
       false},
      {"long text, its start absent", long_line, 1252, long_head_differs, true, false, true, false},
      {"overstruck heading", "N\bNA\bAM\bME\bE\n", 1252, u"NAME", false, false, false, true},
      {"overstruck heading, any case", "N\bNA\bAM\bME\bE\n", 1252, u"name", true, false, false,
       true},
      {"underlined word", "_\bf_\bi_\bl_\be\n", 1252, u"file", false, false, false, true},
      {"overstruck, utf-8", "\xEF\xBB\xBFN\bN\xC3\xA9\b\xC3\xA9\n", 1252, u"N\u00E9", false, false,
       false, true},
      {"overstruck, utf-16", std::string("\xFF\xFEN\0\b\0N\0A\0", 10), 1252, u"NA", false, false,
       false, true},
      {"overstruck, a unit of no byte", "N\bNA\bA\n", 1252, u"N\u03A9", false, false, true, false},
      {"cp437", "caf\x82 au lait\n", 437, u"caf\u00E9", false, false, false, true},
      {"cp437, absent", "caf\x82 au lait\n", 437, u"caf\u00E8", false, false, true, false},
      {"utf-8 mark, present", "\xEF\xBB\xBF" + Utf8(cjk), 1252, u"\u5B57 \U0001F600", false, false,
       false, true},
      {"utf-8 mark, absent", "\xEF\xBB\xBF" + Utf8(cjk), 1252, u"\u6F22\U0001F600", false, false,
       true, false},
      {"utf-8 by code page", Utf8(cjk), 65001, u"\U0001F600 te", false, false, false, true},
      {"utf-8, ignore case is not proved", "\xEF\xBB\xBF" + Utf8(cjk), 1252, u"zzz", true, false,
       false, false},
      {"utf-8, U+FFFD is not proved",
       "\xEF\xBB\xBF"
       "a\xFF"
       "b\n",
       1252, u"a\uFFFDb", false, false, false, true},
      {"utf-8, lone surrogate is not proved",
       "\xEF\xBB\xBF"
       "a\xED\xA0\x80"
       "b\n",
       1252, u"a\xD800", false, false, false, false},
      {"utf-16le mark, present", "\xFF\xFE" + Utf16(cjk, false), 1252, u"\u5B57 \U0001F600", false,
       false, false, true},
      {"utf-16le mark, absent", "\xFF\xFE" + Utf16(cjk, false), 1252, u"\u6F22\U0001F600", false,
       false, true, false},
      {"utf-16be mark, present", "\xFE\xFF" + Utf16(cjk, true), 1252, u"\u5B57 \U0001F600", false,
       false, false, true},
      {"utf-16be mark, absent", "\xFE\xFF" + Utf16(cjk, true), 1252, u"\u6F22\U0001F600", false,
       false, true, false},
      // The bytes 41 00 stand at an odd offset, inside two other units.
      {"utf-16, bytes at an odd offset", std::string("\xFF\xFE\x00\x41\x00\x00", 6), 1252, u"A",
       false, false, false, false},
      {"cp932 is not proved", "\x82\xA0\x82\xA2\n", 932, u"\u3046", false, false, false, false},
      {"cp932, present", "\x82\xA0\x82\xA2\n", 932, u"\u3044", false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = Ask(c.bytes, c.code_page, c.text, c.ignore_case, c.ignore_accents);
    EXPECT_EQ(got.filter_found, c.found);
    EXPECT_EQ(got.proved_absent, c.absent);
    // The one rule that no row may break, checked on the answers themselves and so also for a row
    // whose expectations are wrong.
    EXPECT_FALSE(got.proved_absent && got.filter_found);
  }
}

TEST(SearchPrecheck, PlansWithoutReadingWhenAUnitHasNoByte) {
  // The plan is made from the code page, the text and the flags, with no file at hand. `context`
  // stays in scope for as long as its handle is used below.
  const ScopedContext context(kxv::bdt::ContextSettings{});
  const HBdt bdt = context.get();
  // kAbsent settles the matter without a scan, kScan names a pattern to look for in the bytes, and
  // kMaybe leaves the search to the filter. U+00E9 in UTF-8 is C3 A9, one byte per position, and
  // so a literal; with case ignored, abc gives two bytes per position and so classes. Digits have
  // neither case nor accents and stay literal under the flags.
  const struct {
    const char* name;
    uint16_t code_page;
    std::u16string text;
    uint32_t flags;
    PrecheckPlan::Kind kind;
    bool literal;
  } cases[] = {
      {"no byte gives the unit", 1252, u"a\u03A9", 0, PrecheckPlan::Kind::kAbsent, false},
      {"a surrogate in a single-byte page", 1252, u"\U0001F600", 0, PrecheckPlan::Kind::kAbsent,
       false},
      {"one byte per unit", 1252, u"abc", 0, PrecheckPlan::Kind::kScan, true},
      {"case gives classes", 1252, u"abc", kCompareIgnoreCase, PrecheckPlan::Kind::kScan, false},
      {"digits have one byte under every flag", 1252, u"123", 3, PrecheckPlan::Kind::kScan, true},
      {"utf-8 exact", 65001, u"\u00E9", 0, PrecheckPlan::Kind::kScan, true},
      {"utf-8 with flags", 65001, u"a", kCompareIgnoreAccents, PrecheckPlan::Kind::kMaybe, false},
      {"multi-byte page", 936, u"a", 0, PrecheckPlan::Kind::kMaybe, false},
      {"zero unit", 1252, std::u16string(u"a\0b", 3), 0, PrecheckPlan::Kind::kMaybe, false},
      {"empty text", 1252, u"", 0, PrecheckPlan::Kind::kMaybe, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PrecheckPlan plan = PlanPrecheck(bdt, c.code_page, c.text, c.flags);
    EXPECT_EQ(plan.kind, c.kind);
    // A pattern comes with kScan and with no other kind. ASSERT ends the whole test at the first
    // row that breaks this, not just the row.
    ASSERT_EQ(plan.pattern.has_value(), c.kind == PrecheckPlan::Kind::kScan);
    if (plan.pattern) {
      EXPECT_EQ(plan.pattern->literal(), c.literal);
    }
  }
}

TEST(SearchPrecheck, IsOffOnlyForZero) {
  const struct {
    const char* name;
    const char* value;  // null: unset
    bool enabled;
  } cases[] = {
      {"unset", nullptr, true}, {"zero", "0", false}, {"one", "1", true}, {"empty", "", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.value == nullptr) {
      ::unsetenv("KXV_SEARCH_PRECHECK");
    } else {
      ::setenv("KXV_SEARCH_PRECHECK", c.value, 1);
    }
    // One process sees all the values in turn, so the variable has to be read at each call: an
    // answer kept from the first row, true, would fail on "zero".
    EXPECT_EQ(PrecheckEnabled(), c.enabled);
  }
  ::unsetenv("KXV_SEARCH_PRECHECK");
}

TEST(SearchPrecheck, LeavesTracedAndRefusedSettingsToTheFilter) {
  const TempDir dir;
  WriteFile(dir / "doc.txt", "plain text\n");
  InputFile file(dir / "doc.txt");
  LayoutSettings plain;
  plain.code_page = 1252;
  // This has to hold first: a proof that never says absent would pass the two checks below as
  // well. The settings there differ from `plain` in one field each, so that field alone changes
  // the answer.
  ASSERT_TRUE(ProvedAbsent(file, plain, u"absent", false, false));
  LayoutSettings traced = plain;
  traced.trace_path = dir / "trace.txt";
  EXPECT_FALSE(ProvedAbsent(file, traced, u"absent", false, false));
  LayoutSettings bad_font = plain;
  // The byte FF occurs in no valid UTF-8. Such a font name must bring no proof, and no exception
  // either, so that the filter gets to judge it.
  bad_font.font_name = "\xFF";
  EXPECT_FALSE(ProvedAbsent(file, bad_font, u"absent", false, false));
}

}  // namespace
}  // namespace kxv::viewer

// The proof of absence over generated documents and texts cut out of them
// or changed: a text cut out of a document is never proved absent, and a
// text proved absent is never found by the filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "tests/viewer/kxview_runner.h"
#include "viewer/common/utf.h"
#include "viewer/document/document.h"
#include "viewer/precheck/search_precheck.h"

namespace kxv::viewer {
namespace {

enum class Encoding { kCp1252, kUtf8 };

struct Doc {
  std::string bytes;
  std::u16string units;    // what a correct decoding gives
  std::u16string visible;  // the units as the search reads them
};

// The characters the documents are made of; all of them are in cp1252.
const char16_t kLetters[] = u"aAbBeEiIsSzZ\u00E9\u00C9\u00E8\u00EF\u00CF\u00DF\u00F1\u0153\u0152";

char16_t Pick(std::mt19937& rng, std::u16string_view from) { return from[rng() % from.size()]; }

void Put(Doc& d, Encoding e, char16_t unit) {
  d.units.push_back(unit);
  d.visible.push_back(unit);
  if (e == Encoding::kUtf8) {
    d.bytes += Utf16ToUtf8(std::u16string(1, unit));
  } else if (unit == u'\u0153' || unit == u'\u0152') {
    d.bytes.push_back(unit == u'\u0153' ? '\x9C' : '\x8C');
  } else {
    d.bytes.push_back(static_cast<char>(unit));
  }
}

// A letter struck over: followed by BS and itself, or after an
// underscore and BS; the search reads the letter once.
void PutStruck(Doc& d, Encoding e, char16_t letter, bool underlined) {
  Put(d, e, underlined ? u'_' : letter);
  Put(d, e, u'\b');
  Put(d, e, letter);
  d.visible.resize(d.visible.size() - 3);
  d.visible.push_back(letter);
}

// Words of letters between spaces and line ends, with form feeds, other
// control codes, escape sequences, bytes without a character, and in
// UTF-8 CJK and characters outside the BMP; with `overstrike`, words
// struck over as man pages strike them too.
Doc Generate(uint32_t seed, Encoding e, std::size_t size, bool overstrike = false) {
  std::mt19937 rng(seed);
  Doc d;
  if (e == Encoding::kUtf8) d.bytes = "\xEF\xBB\xBF";
  while (d.bytes.size() < size) {
    const uint32_t what = rng() % 100;
    if (overstrike && what < 35) {
      const bool underlined = rng() % 2 == 0;
      for (uint32_t n = 1 + rng() % 8; n > 0; --n) {
        PutStruck(d, e, Pick(rng, kLetters), underlined);
      }
      Put(d, e, u' ');
    } else if (what < 70) {
      for (uint32_t n = 1 + rng() % 8; n > 0; --n) Put(d, e, Pick(rng, kLetters));
      Put(d, e, u' ');
    } else if (what < 80) {
      Put(d, e, u'\n');
    } else if (what < 82) {
      Put(d, e, u'\f');
    } else if (what < 85) {
      Put(d, e, Pick(rng, u"\x0F\x12\r\t"));
    } else if (what < 88) {
      Put(d, e, u'\x1B');
      Put(d, e, Pick(rng, u"EF0A"));
    } else if (what < 91) {
      // No character: U+FFFD.
      d.bytes.push_back(e == Encoding::kUtf8 ? '\xFF' : '\x81');
      d.units.push_back(u'\uFFFD');
    } else if (e == Encoding::kUtf8) {
      for (char16_t u : std::u16string(what < 96 ? u"\u4E2D\u6587" : u"\U0001F600")) {
        d.units.push_back(u);
      }
      d.bytes += Utf16ToUtf8(what < 96 ? u"\u4E2D\u6587" : u"\U0001F600");
    } else {
      Put(d, e, u'\u00E9');
    }
  }
  return d;
}

// A text like `text` with one unit changed: another letter, or the same
// one in the other case or with an accent.
std::u16string Changed(std::mt19937& rng, std::u16string text) {
  char16_t& u = text[rng() % text.size()];
  switch (rng() % 3) {
    case 0:
      u = Pick(rng, kLetters);
      break;
    case 1:  // in these letters, bit 5 tells the cases apart
      u = static_cast<char16_t>(u >= u'a' && u <= u'z' ? u - 32 : u | 32);
      break;
    default:
      u = Pick(rng, u"\u00E0\u00C0\u00EA\u00CA\u00FC\u00DC");
      break;
  }
  return text;
}

TEST(SearchPrecheckProperty, CutTextsAreNeverProvedAbsentAndProvedOnesAreNeverFound) {
  ::setenv("KXV_FILTER", KXV_FILTER_PATH, 1);
  const kxv::test::TempDir dir;
  int proved = 0;
  int changed_found = 0;
  for (Encoding e : {Encoding::kCp1252, Encoding::kUtf8}) {
    for (uint32_t seed = 1; seed <= 10; ++seed) {
      SCOPED_TRACE(::testing::Message()
                   << (e == Encoding::kUtf8 ? "utf-8" : "cp1252") << " seed " << seed);
      const Doc doc = Generate(seed, e, 24000);
      kxv::test::WriteFile(dir / "doc.txt", doc.bytes);
      LayoutSettings settings;
      settings.code_page = 1252;
      settings.quiet = true;
      InputFile file(dir / "doc.txt");
      Document session(file, settings, nullptr);
      std::mt19937 rng(seed * 7919);
      for (int round = 0; round < 40; ++round) {
        const std::size_t length = 1 + rng() % 12;
        const std::size_t at = rng() % (doc.units.size() - length);
        const std::u16string cut = doc.units.substr(at, length);
        const bool ignore_case = rng() % 2 == 0;
        const bool ignore_accents = rng() % 3 == 0;
        SCOPED_TRACE(::testing::Message() << "round " << round << " at " << at);
        EXPECT_FALSE(ProvedAbsent(file, settings, cut, ignore_case, ignore_accents));

        const std::u16string text = Changed(rng, cut);
        const bool absent = ProvedAbsent(file, settings, text, ignore_case, ignore_accents);
        const bool found = session.FindNext(0, text, ignore_case, ignore_accents).has_value();
        EXPECT_FALSE(absent && found);
        proved += absent ? 1 : 0;
        changed_found += found ? 1 : 0;
      }
    }
  }
  // The changed texts put both answers to the test.
  EXPECT_GT(proved, 150);
  EXPECT_GT(changed_found, 150);
}

TEST(SearchPrecheckProperty, TextsReadThroughOverstrikesAreNeverProvedAbsent) {
  ::setenv("KXV_FILTER", KXV_FILTER_PATH, 1);
  const kxv::test::TempDir dir;
  int found = 0;
  for (Encoding e : {Encoding::kCp1252, Encoding::kUtf8}) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(::testing::Message()
                   << (e == Encoding::kUtf8 ? "utf-8" : "cp1252") << " seed " << seed);
      const Doc doc = Generate(seed, e, 24000, /*overstrike=*/true);
      kxv::test::WriteFile(dir / "doc.txt", doc.bytes);
      LayoutSettings settings;
      settings.code_page = 1252;
      settings.quiet = true;
      InputFile file(dir / "doc.txt");
      Document session(file, settings, nullptr);
      std::mt19937 rng(seed * 7919);
      for (int round = 0; round < 30; ++round) {
        const std::size_t length = 1 + rng() % 12;
        const std::size_t at = rng() % (doc.visible.size() - length);
        const std::u16string cut = doc.visible.substr(at, length);
        const bool ignore_case = rng() % 2 == 0;
        SCOPED_TRACE(::testing::Message() << "round " << round << " at " << at);
        const bool absent = ProvedAbsent(file, settings, cut, ignore_case, false);
        const std::optional<Hit> hit = session.FindNext(0, cut, ignore_case, false);
        EXPECT_FALSE(absent && hit);
        // The walk may begin where the bytes say a hit can first begin,
        // and finds the same first hit as from the start.
        if (hit) {
          ++found;
          const std::optional<uint32_t> first =
              FirstPossibleHit(file, settings, cut, ignore_case, false, 0);
          ASSERT_TRUE(first);
          EXPECT_LE(*first, hit->offset);
        }
      }
    }
  }
  EXPECT_GT(found, 100);
}

}  // namespace
}  // namespace kxv::viewer

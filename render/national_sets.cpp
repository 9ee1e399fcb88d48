/*
 * Replaces twelve ASCII characters with the glyphs that a numbered national character set puts in
 * their places. A character is first looked up in kPlaces, and its index there then picks the
 * glyph from the row of the wanted set. The two tables are tied only by that index, so reordering
 * kPlaces means reordering every row alike. All of it is constant data, so a call depends on
 * nothing but its two arguments.
 */
#include "render/national_sets.h"

#include <array>

namespace kxv {

namespace {

// The twelve places, in the order of each set's row below.
constexpr std::array<char16_t, 12> kPlaces = {u'#', u'$', u'@', u'[', u'\\', u']',
                                              u'^', u'`', u'{', u'|', u'}',  u'~'};

struct NationalSet {
  // Matched by value, not used as an index, so the numbers may have gaps, as between 13 and 64.
  uint16_t number;
  // Needs all twelve entries, unchanged characters included: one left out would be zero and be
  // returned as NUL.
  std::array<char16_t, 12> glyphs;
};

// As the printer's manuals give them; set 0 (USA) is ASCII itself.
constexpr NationalSet kSets[] = {
    {1,
     {u'#', u'$', u'\u00E0', u'\u00B0', u'\u00E7', u'\u00A7', u'^', u'`', u'\u00E9', u'\u00F9',
      u'\u00E8', u'\u00A8'}},  // France
    {2,
     {u'#', u'$', u'\u00A7', u'\u00C4', u'\u00D6', u'\u00DC', u'^', u'`', u'\u00E4', u'\u00F6',
      u'\u00FC', u'\u00DF'}},                                                             // Germany
    {3, {u'\u00A3', u'$', u'@', u'[', u'\\', u']', u'^', u'`', u'{', u'|', u'}', u'~'}},  // UK
    {4,
     {u'#', u'$', u'@', u'\u00C6', u'\u00D8', u'\u00C5', u'^', u'`', u'\u00E6', u'\u00F8',
      u'\u00E5', u'~'}},  // Denmark I
    {5,
     {u'#', u'\u00A4', u'\u00C9', u'\u00C4', u'\u00D6', u'\u00C5', u'\u00DC', u'\u00E9', u'\u00E4',
      u'\u00F6', u'\u00E5', u'\u00FC'}},  // Sweden
    {6,
     {u'#', u'$', u'@', u'\u00B0', u'\\', u'\u00E9', u'^', u'\u00F9', u'\u00E0', u'\u00F2',
      u'\u00E8', u'\u00EC'}},  // Italy
    {7,
     {u'\u20A7', u'$', u'@', u'\u00A1', u'\u00D1', u'\u00BF', u'^', u'`', u'\u00A8', u'\u00F1',
      u'}', u'~'}},                                                                      // Spain I
    {8, {u'#', u'$', u'@', u'[', u'\u00A5', u']', u'^', u'`', u'{', u'|', u'}', u'~'}},  // Japan
    {9,
     {u'#', u'\u00A4', u'\u00C9', u'\u00C6', u'\u00D8', u'\u00C5', u'\u00DC', u'\u00E9', u'\u00E6',
      u'\u00F8', u'\u00E5', u'\u00FC'}},  // Norway
    {10,
     {u'#', u'$', u'\u00C9', u'\u00C6', u'\u00D8', u'\u00C5', u'\u00DC', u'\u00E9', u'\u00E6',
      u'\u00F8', u'\u00E5', u'\u00FC'}},  // Denmark II
    {11,
     {u'#', u'$', u'\u00E1', u'\u00A1', u'\u00D1', u'\u00BF', u'\u00E9', u'`', u'\u00ED', u'\u00F1',
      u'\u00F3', u'\u00FA'}},  // Spain II
    {12,
     {u'#', u'$', u'\u00E1', u'\u00A1', u'\u00D1', u'\u00BF', u'\u00E9', u'\u00FC', u'\u00ED',
      u'\u00F1', u'\u00F3', u'\u00FA'}},  // Latin America
    {13, {u'#', u'$', u'@', u'[', u'\u20A9', u']', u'^', u'`', u'{', u'|', u'}', u'~'}},  // Korea
    {64,
     {u'#', u'$', u'\u00A7', u'\u00B0', u'\'', u'"', u'\u00B6', u'`', u'\u00A9', u'\u00AE',
      u'\u2020', u'\u2122'}},  // Legal
};

}  // namespace

// For example, set 2 and '[' give place 3 and so U+00C4, while 'A' has no place and comes back as
// it is.
char16_t NationalGlyph(uint16_t set, char16_t unit) {
  int place = -1;
  for (int k = 0; k < static_cast<int>(kPlaces.size()); ++k) {
    if (kPlaces[k] == unit) place = k;
  }
  if (place < 0) return unit;
  for (const NationalSet& s : kSets) {
    if (s.number == set) return s.glyphs[static_cast<std::size_t>(place)];
  }
  // Set 0 ends here, as does any number without a row, such as 14: the unit stays ASCII.
  return unit;
}

}  // namespace kxv

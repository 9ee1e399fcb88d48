// The matcher: the search text and the match rule over the interpreter,
// which the search walk and the highlight of drawn pages both use.
#pragma once

#include <cstdint>

#include "host/handles.h"
#include "render/interpreter.h"

namespace kxv {

class Matcher : public Interpreter {
 public:
  Matcher(uint16_t file, HBdt bdt, FltIo* io) : Interpreter(file, bdt, io) {}
  ~Matcher() override {
    ReleaseSearchText();
    delete[] search_borders;
  }

  // The search text (not owned; null only stops the highlight) and its
  // flags (search/match.cpp).
  uint16_t SetSearchText(const char16_t* text, uint32_t flags);
  // The match rule. On a hit, hit_units is the number of units the hit
  // spans from the current one: more than the search text's length when
  // overstruck characters (a unit, BS) stand in it.
  uint16_t MatchSearchText() final;
  // The first BS or ESC in the decoded units from `from` on, or their
  // end: the match rule reads the units from there on apart.
  const char16_t* NextStrikeOrEscape(const char16_t* from);
  // Decodes afresh from the current character's first byte, keeping it
  // current; the match rule's re-read.
  void ReReadAtCurrent();
  // Whether the search text stands, unit for unit under `flags`, at `at`,
  // which has the text's length of units in hand and no BS among them and
  // the unit behind (search/match.cpp). It compares as the match rule does,
  // but knows from earlier comparisons in the same units where no hit can
  // begin (the shifts of Knuth, Morris and Pratt), so that the units of a
  // walk are compared a bounded number of times whatever the text.
  bool MatchesInPlace(const char16_t* at, uint32_t flags);

  // The search walk (search/search.cpp): from the reader's position to the
  // next hit of `text`; 1 on a hit, the hit's first unit current.
  uint16_t FindNext(const char16_t* text, uint32_t flags, uint32_t option);
  void ReleaseSearchText();

  char16_t* search_normalized = nullptr;  // owned: the normalised search text
  uint32_t search_flags = 0;              // given with the search text
  uint32_t search_option = 0;             // the fourth argument of the last search
  // The first BS or ESC at or after bs_from in the block decoded at bs_block_pos
  // with bs_block_units units is at bs_at.
  const char16_t* bs_from = nullptr;
  const char16_t* bs_at = nullptr;
  uint32_t bs_block_pos = 0;
  uint16_t bs_block_units = 0;

  // The shifts: search_borders[k] is the length of the longest proper
  // prefix of the text's first k units that is also their suffix, for the
  // text, length and flags noted beside it. Null when it could not be had:
  // then every start is compared in full.
  uint16_t* search_borders = nullptr;
  const char16_t* borders_text = nullptr;
  uint16_t borders_length = 0;
  uint32_t borders_flags = 0;
  // No hit begins from skip_from up to before skip_to, and at skip_to the
  // first skip_known units of the text are known to stand; all of it holds
  // in the block noted beside it, for the text of the borders.
  const char16_t* skip_from = nullptr;
  const char16_t* skip_to = nullptr;
  uint16_t skip_known = 0;
  uint32_t skip_block_pos = 0;
  uint16_t skip_block_units = 0;
  uint16_t skip_code_page = 0;
  // Unit comparisons made by MatchesInPlace, for the tests that bound them.
  uint64_t unit_comparisons = 0;

 private:
  // ComparePrefix's answer when a unit in hand differs.
  static constexpr uint32_t kMismatch = 0xFFFFFFFFu;
  // Compares the text with the `available` units in hand from `at` (no BS
  // among them), starting where earlier comparisons left what is known:
  // kMismatch, or how many of the text's units stand there when every
  // unit compared does (the text's length on a hit).
  uint32_t ComparePrefix(const char16_t* at, uint32_t available, uint32_t flags);
  void NoteSkipBlock();
  bool Borders(uint32_t flags);
  bool SameUnit(char16_t a, char16_t b, uint32_t flags);
};

}  // namespace kxv

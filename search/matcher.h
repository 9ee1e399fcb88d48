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
  ~Matcher() override { ReleaseSearchText(); }

  // The search text (not owned; null only stops the highlight) and its
  // flags (search/match.cpp).
  uint16_t SetSearchText(const char16_t* text, uint32_t flags);
  // The match rule. On a hit, hit_units is the number of units the hit
  // spans from the current one: more than the search text's length when
  // overstruck characters (a unit, BS) stand in it.
  uint16_t MatchSearchText() final;
  // The first BS in the decoded units from `from` on, or their end.
  const char16_t* NextBackspace(const char16_t* from);
  // Decodes afresh from the current character's first byte, keeping it
  // current; the match rule's re-read.
  void ReReadAtCurrent();

  // The search walk (search/search.cpp): from the reader's position to the
  // next hit of `text`; 1 on a hit, the hit's first unit current.
  uint16_t FindNext(const char16_t* text, uint32_t flags, uint32_t option);
  void ReleaseSearchText();

  char16_t* search_normalized = nullptr;  // owned: the normalised search text
  uint32_t search_flags = 0;              // given with the search text
  uint32_t search_option = 0;             // the fourth argument of the last search
  // The first BS at or after bs_from in the block decoded at bs_block_pos
  // with bs_block_units units is at bs_at.
  const char16_t* bs_from = nullptr;
  const char16_t* bs_at = nullptr;
  uint32_t bs_block_pos = 0;
  uint16_t bs_block_units = 0;
};

}  // namespace kxv

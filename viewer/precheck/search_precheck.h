// Proof from the file's bytes alone that the filter's search can find no
// hit anywhere in the file, so that a search for an absent text costs one
// read of the file instead of the scan and the filter's walk.
//
// A hit is a run of consecutive units of the file's decoding that compare
// equal to the normalised search text, unit by unit, and so stands on one
// run of consecutive bytes; or, through overstrikes or a control sequence, it holds a BS or an ESC.
// Where it can be said which bytes each unit of the text can come from, a file that holds no such
// run of bytes holds no hit. Where it cannot, the answer is "maybe" and the filter searches.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/handles.h"
#include "viewer/document/file_io.h"
#include "viewer/document/settings.h"
#include "viewer/precheck/byte_pattern.h"

namespace kxv::viewer {

// The flags of BDT_CompareStrings.
inline constexpr uint32_t kCompareIgnoreCase = 1;
inline constexpr uint32_t kCompareIgnoreAccents = 2;

// What the file's bytes must hold for a hit to be possible.
struct PrecheckPlan {
  enum class Kind {
    kAbsent,  // no byte sequence decodes to a hit: there is none
    kMaybe,   // nothing can be said without the filter
    kScan,    // a hit needs an occurrence of `pattern`
  };
  Kind kind = Kind::kMaybe;
  std::optional<BytePattern> pattern;
  // The bytes of a BS in the code page, when it has them. The search reads
  // a unit followed by BS as struck over, so a hit through an overstrike
  // need not stand on `pattern`; but then a BS stands less than `reach`
  // bytes after the hit's first byte.
  std::optional<BytePattern> backspace;
  // The same for the bytes of ESC "[": the search passes over an ANSI
  // control sequence within a hit (a colour change in a word).
  std::optional<BytePattern> escape;
  uint32_t reach = 0;
};

// The plan for the normalised search text `text`, compared under `flags`,
// in a file decoded with `code_page` (not 0). Single-byte code pages and,
// with flags 0, UTF-8 and UTF-16 are planned; every other case is kMaybe.
// For a text of more than BytePattern::kMaxClassPositions units that needs
// classes, the pattern is of its first units only: their absence suffices.
PrecheckPlan PlanPrecheck(HBdt bdt, uint16_t code_page, std::u16string_view text, uint32_t flags);

// Whether `pattern` occurs in the file; true also when the file could not
// be read whole. `on_read` hears of every block read.
bool PatternInFile(InputFile& file, const BytePattern& pattern,
                   const std::function<void(uint32_t bytes)>& on_read = {});

// Where the first occurrence of `pattern` at or after byte `start` of the
// file begins; `start` itself when the file could not be read whole (the
// caller then searches from there); nothing when there is none.
std::optional<uint32_t> FirstOccurrence(InputFile& file, const BytePattern& pattern, uint32_t start,
                                        const std::function<void(uint32_t bytes)>& on_read = {});

// Where the first hit that `plan` (of kind kScan) allows can begin at or
// after byte `start`: the first occurrence of its pattern, or less than
// its reach before the first BS; `start` itself when the file could not be
// read whole; nothing when there is neither.
std::optional<uint32_t> FirstCandidate(InputFile& file, const PrecheckPlan& plan, uint32_t start,
                                       const std::function<void(uint32_t bytes)>& on_read = {});

// The first byte position at or after `start` where a hit of the filter's
// search for `text` can begin: no hit begins between `start` and it.
// Nothing when it is certain that no hit begins at or after `start`;
// `start` itself when nothing can be said (see ProvedAbsent for when).
std::optional<uint32_t> FirstPossibleHit(InputFile& file, const LayoutSettings& settings,
                                         const std::u16string& text, bool ignore_case,
                                         bool ignore_accents, uint32_t start,
                                         const std::function<void(uint32_t bytes)>& on_read = {});

// FirstPossibleHit in two steps, so that the reading can go on in another
// thread while the filter scans the same file: the constructor decides
// what the filter will decide of the file (its line ends) and plans, in
// the calling thread; Find only reads the file, through ReadAsFilter.
class PossibleHitFinder {
 public:
  PossibleHitFinder(InputFile& file, const LayoutSettings& settings, const std::u16string& text,
                    bool ignore_case, bool ignore_accents);
  // As FirstPossibleHit from `start`.
  std::optional<uint32_t> Find(uint32_t start,
                               const std::function<void(uint32_t bytes)>& on_read = {}) const;

 private:
  InputFile& file_;
  PrecheckPlan plan_;  // kMaybe also where the settings let nothing be said
};

// True only when it is certain that the filter's search for `text` (as
// the user gave it) with these options finds no hit anywhere in `file`
// read under `settings`; false means "maybe". Also false while a trace is
// asked for (the filter's walk is then wanted) and for settings the filter
// would refuse. Throws Error as EffectiveCodePage.
bool ProvedAbsent(InputFile& file, const LayoutSettings& settings, const std::u16string& text,
                  bool ignore_case, bool ignore_accents,
                  const std::function<void(uint32_t bytes)>& on_read = {});

// False when the environment variable KXV_SEARCH_PRECHECK is "0".
bool PrecheckEnabled();

}  // namespace kxv::viewer

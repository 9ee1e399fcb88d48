// Which code page a file is read in: the one place that decides it.
//
// The code page of a file that has no byte-order mark: the one asked for
// with --code-page, else the one its bytes show, else the system's.
//
// Without a code page asked for, a byte-order mark decides; else text that
// is UTF-8 (but for a few ill-formed sequences) and not ASCII alone is
// UTF-8; else text whose zero bytes stand at every other place is UTF-16
// without a mark; else text with EBCDIC's blanks and letters is EBCDIC;
// else the charset detector's guess, when it names an offered code page
// and the text reads plausibly in it; else the DOS code page the text
// reads best in, when it reads better than in the system's; else the
// system's code page. Only the first bytes and
// the last ones are looked at, never the whole of a long file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/document/file_io.h"
#include "viewer/document/settings.h"

namespace kxv::viewer {

// How much of a file the choice reads: its start and its end.
constexpr uint32_t kChoiceHeadBytes = 4u << 20;
constexpr uint32_t kChoiceTailBytes = 64u << 10;

enum class CodePageSource {
  kAsked,          // --code-page
  kByteOrderMark,  // the mark decides: the code page is the mark's
  kValidUtf8,
  kUtf16Zeros,
  kDetector,
  kScored,     // the text reads best in it, of the DOS code pages and the system's
  kEbcdic,     // the bytes are EBCDIC: the EBCDIC code page it reads best in
  kAsciiOnly,  // any code page reads it: the system's
  kUnknown,    // could not tell: the system's, or the better of two it names
};

// "asked", "byte-order mark", "valid UTF-8", "UTF-16 zeros", "detector",
// "scored", "EBCDIC", "ASCII only", "unknown".
const char* CodePageSourceName(CodePageSource source);

struct CodePageChoice {
  uint16_t code_page = 0;  // for the text of a file without a mark
  CodePageSource source = CodePageSource::kUnknown;
  std::string reason;  // "UTF-8: no byte-order mark, valid UTF-8"
  // Ill-formed sequences of a file taken as UTF-8 all the same, a cut last
  // character among them.
  std::size_t flaws = 0;
  // What the user should hear of the choice, or empty: a last character
  // left out, code pages the text could not tell apart.
  std::string warning;
  // The code pages the text could not tell apart, the chosen one first;
  // empty when it could tell.
  std::vector<uint16_t> alternatives;
};

// What bytes without a mark show: `head` is the file's start, `tail` its
// end from an even position (empty when `head` holds the whole file), and
// `size` the file's length; `fallback` is the system's code page.
CodePageChoice DetectCodePage(std::string_view head, std::string_view tail, uint32_t size,
                              uint16_t fallback);

// The code page the settings give a file without a byte-order mark: the
// one asked for, else the system's ANSI code page. Throws Error when it
// is not offered.
uint16_t EffectiveCodePage(const LayoutSettings& settings);

// The code page the filter decodes `file` with under `settings`: the one
// its byte-order mark sets, else EffectiveCodePage. Throws Error as that.
uint16_t FileCodePage(const InputFile& file, const LayoutSettings& settings);

// The choice for `file` under `settings`. Throws Error when the code page
// asked for or the system's is not offered.
CodePageChoice ChooseCodePage(InputFile& file, const LayoutSettings& settings);

// `settings` with the chosen code page asked for, so that every document
// and every look at the bytes read the file alike.
LayoutSettings WithCodePage(const LayoutSettings& settings, const CodePageChoice& choice);

// Says `choice.warning` once on standard error, unless `quiet` or none; of
// the file `name` when it is not empty.
void ReportChoice(const CodePageChoice& choice, bool quiet, std::string_view name = {});

// After a render or a search: says once on standard error how many
// characters could not be decoded, and what to do, unless `quiet` or none;
// of the file `name` when it is not empty, as among several files.
void ReportUndecodable(uint64_t count, uint16_t code_page, bool quiet, std::string_view name = {});
// The words of that report, without the program's name.
std::string UndecodableMessage(uint64_t count, uint16_t code_page, std::string_view name = {});

}  // namespace kxv::viewer

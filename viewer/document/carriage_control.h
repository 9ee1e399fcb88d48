// ASA carriage control: listings whose first character on every line is
// the paper's move before the line ('1' a new page), as mainframe and
// Fortran programs print them. The setting, or the file's bytes where it
// is left to the automatic choice, decide once per file whether the
// filter reads column 1 so (BDT_GetCarriageControl).
#pragma once

#include <cstdint>
#include <string>

#include "viewer/document/file_io.h"
#include "viewer/document/settings.h"

namespace kxv::viewer {

// What the first 4096 lines of the first megabyte of a file, as the
// filter reads it (cut into records when it is), show of their first
// characters in its code page (EBCDIC too). The count stops early where
// the answer is known: at a form feed, or at more lines without a control
// than the rule allows. Lines begin at the start of the file (after a
// byte-order mark) and after every line feed; the empty rest after the
// last one is none.
struct AsaEvidence {
  uint32_t lines = 0;
  uint32_t controls = 0;   // lines that begin with ' ', '0', '-', '1' or '+'
  uint32_t spaces = 0;     // of them, with ' '
  uint32_t new_pages = 0;  // with '1'
  uint32_t form_feeds = 0;
  bool byte_file = true;  // false for UTF-16 and multi-byte code pages
};
AsaEvidence FindAsaEvidence(InputFile& file, uint16_t code_page);

// Whether a file of `evidence` can be nothing but an ASA listing: nearly
// every line begins with a control, ' ' the most of them, '1' lines
// recur, and no form feed stands in it. Empty lines count against it.
bool IsAsaListing(const AsaEvidence& evidence);

// Decides once per file, from `settings` and, for the automatic choice,
// from its bytes. Throws Error as EffectiveCodePage.
void DecideCarriageControl(InputFile& file, const LayoutSettings& settings);

// What `info` says of the carriage control, empty when the file's lines
// have none.
std::string CarriageControlText(InputFile& file, const LayoutSettings& settings);

}  // namespace kxv::viewer

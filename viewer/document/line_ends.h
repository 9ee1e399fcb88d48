// The line-end switch of a printer, "line feed on carriage return": files
// whose lines end in CR alone are read with each such CR as a line feed.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/document/file_io.h"
#include "viewer/document/settings.h"

namespace kxv::viewer {

// Whether CR alone ends the lines of `file`: it holds a CR and no LF in
// its first megabyte, or no LF at all. Reads at most up to the first LF,
// or the first megabyte when a CR stands in it.
bool CrAloneEndsLines(InputFile& file, CrUnit unit);

// Decides once per file, from `settings` and, for the automatic choice,
// from its bytes, how its CRs reach the filter (InputFile::ReadAsFilter).
// The code page is that of the file's decoding. Throws Error as
// EffectiveCodePage.
void DecideLineEnds(InputFile& file, const LayoutSettings& settings);

// What `info` says of the line ends, empty when CR is read as it stands.
std::string LineEndsText(const InputFile& file, const LayoutSettings& settings);

}  // namespace kxv::viewer

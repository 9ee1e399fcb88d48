// The switch of a dot-matrix printer that chose its command set: the
// IBM-style printer, or ESC/P, where some of the same bytes mean other
// things. Chosen once per file: as the settings ask, or, automatically,
// ESC/P when the file uses a command that only ESC/P has.
#pragma once

#include <cstdint>
#include <string>

#include "viewer/document/file_io.h"
#include "viewer/document/settings.h"

namespace kxv::viewer {

struct EmulationChoice {
  uint32_t emulation = 0;  // host/emulation.h
  std::string reason;      // what `info` says of it
};

// The first command of `bytes` that only ESC/P has (ESC @, ESC *, ESC x,
// ESC k, ESC t, ESC (, and ESC R followed by the number of a national
// set), as its offset, or -1. Bit images are passed over
// by their length, so that their dots are never read as commands.
int64_t FirstEscpCommand(const uint8_t* bytes, std::size_t size);

// The command set for `file` under `settings`. The automatic choice reads
// the first megabyte; a UTF-16 file is never ESC/P. `code_page` is that of
// the file's decoding.
EmulationChoice ChooseEmulation(InputFile& file, const LayoutSettings& settings,
                                uint16_t code_page);

// "ibm" or "escp", as the option names them.
const char* EmulationName(uint32_t emulation);

}  // namespace kxv::viewer

/*
 * Decides whether a file's CRs are to be read as line feeds, and says so in words. DecideLineEnds
 * finds the unit width and byte order from the code page, scans the bytes only for the automatic
 * setting, and stores the answer in the InputFile. LineEndsText reads that stored answer, so it
 * has to come after the decision.
 */
#include "viewer/document/line_ends.h"

#include <algorithm>
#include <vector>

#include "host/code_pages.h"
#include "viewer/document/code_page_choice.h"
#include "viewer/document/decode_sample.h"

namespace kxv::viewer {

namespace {

constexpr uint32_t kFirstMegabyte = 1u << 20;
constexpr uint32_t kBlock = 1u << 16;

CrUnit CrUnitOf(uint16_t code_page) {
  if (code_page == kCodePageUtf16Be) return CrUnit::kUtf16Be;
  if (code_page == kCodePageUtf16Le) return CrUnit::kUtf16Le;
  // Byte 25 hex is the line feed in EBCDIC but a percent sign in ASCII, so decoding it tells the
  // families apart without a list of code pages.
  if (DecodeSample(code_page, "\x25") == u"\n") return CrUnit::kEbcdic;
  return CrUnit::kByte;
}

}  // namespace

bool CrAloneEndsLines(InputFile& file, CrUnit unit) {
  const uint32_t step = unit == CrUnit::kByte || unit == CrUnit::kEbcdic ? 1 : 2;
  const bool big = unit == CrUnit::kUtf16Be;
  // No larger than the file: a small file's check zeroes no more.
  const uint32_t room = std::min(kBlock, file.size());
  std::vector<uint8_t> block(room);
  bool cr_early = false;  // in the first megabyte
  bool cr = false;
  for (uint32_t position = 0; position < file.size(); position += room) {
    const uint32_t got = file.ReadAt(position, room, block.data());
    // kBlock is even, so a two-byte unit does not straddle two full blocks; an odd byte at the end
    // of the file is passed over.
    for (uint32_t i = 0; i + step <= got; i += step) {
      const uint32_t at = position + i;
      // The first megabyte had a CR and no LF, so the rest is not read. When the first CR comes
      // later, the scan goes on to an LF or the end.
      if (cr_early && at >= kFirstMegabyte) return true;
      const uint16_t u = step == 1 ? block[i]
                         : big     ? static_cast<uint16_t>(block[i] << 8 | block[i + 1])
                                   : static_cast<uint16_t>(block[i + 1] << 8 | block[i]);
      // In EBCDIC the byte 0A is not a line feed, so it must not settle the matter there.
      if (u == '\n' && unit != CrUnit::kEbcdic) return false;
      if ((u == kEbcdicLineFeed || u == kEbcdicNewLine) && unit == CrUnit::kEbcdic) return false;
      if (u == '\r') {
        cr = true;
        if (at < kFirstMegabyte) cr_early = true;
      }
    }
    if (got < room) break;
  }
  // No LF in the file: a CR there ends its lines.
  return cr;
}

void DecideLineEnds(InputFile& file, const LayoutSettings& settings) {
  if (file.line_ends_decided()) return;
  const CrUnit unit = CrUnitOf(FileCodePage(file, settings));
  // Records are cut by their length: they hold no line ends to look at.
  if (file.record_cut()) {
    file.set_cr_line_ends(false, unit);
    return;
  }
  bool on = settings.cr_line_end == CrLineEnd::kOn;
  if (settings.cr_line_end == CrLineEnd::kAuto) on = CrAloneEndsLines(file, unit);
  file.set_cr_line_ends(on, unit);
}

std::string LineEndsText(const InputFile& file, const LayoutSettings& settings) {
  if (!file.cr_line_ends()) return "";
  if (settings.cr_line_end == CrLineEnd::kOn) return "CR read as a line feed (--cr-line-end on)";
  return "CR read as a line feed: the lines end in CR alone (--cr-line-end off reads it as a "
         "return to the margin)";
}

}  // namespace kxv::viewer

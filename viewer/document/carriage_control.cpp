#include "viewer/document/carriage_control.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "host/code_pages.h"
#include "viewer/document/code_page_choice.h"

namespace kxv::viewer {

namespace {

constexpr uint32_t kFirstMegabyte = 1u << 20;
// A file of fewer lines says too little to be taken for a listing.
constexpr uint32_t kFewestLines = 8;
// "Nearly every line": at most 3 in 100 without a control.
constexpr uint32_t kControlsPercent = 97;

CrUnit CrUnitOf(uint16_t code_page) {
  if (code_page == kCodePageUtf16Be) return CrUnit::kUtf16Be;
  if (code_page == kCodePageUtf16Le) return CrUnit::kUtf16Le;
  return CrUnit::kByte;
}

bool IsControl(uint8_t b) { return b == ' ' || b == '0' || b == '-' || b == '1' || b == '+'; }

}  // namespace

AsaEvidence FindAsaEvidence(InputFile& file, CrUnit unit) {
  AsaEvidence e;
  if (unit != CrUnit::kByte) {
    e.byte_file = false;
    return e;
  }
  const uint32_t size = file.size() < kFirstMegabyte ? file.size() : kFirstMegabyte;
  std::vector<uint8_t> bytes(size);
  const uint32_t got = file.ReadAt(0, size, bytes.data());
  uint32_t at = std::min<uint32_t>(file.bom().length, got);
  bool line_start = true;
  for (; at < got; ++at) {
    const uint8_t b = bytes[at];
    if (b == '\f') ++e.form_feeds;
    if (line_start) {
      ++e.lines;
      if (IsControl(b)) ++e.controls;
      if (b == ' ') ++e.spaces;
      if (b == '1') ++e.new_pages;
    }
    line_start = b == '\n';
  }
  return e;
}

bool IsAsaListing(const AsaEvidence& e) {
  return e.byte_file && e.form_feeds == 0 && e.lines >= kFewestLines && e.new_pages >= 2 &&
         uint64_t{e.controls} * 100 >= uint64_t{e.lines} * kControlsPercent &&
         uint64_t{e.spaces} * 2 >= e.controls;
}

void DecideCarriageControl(InputFile& file, const LayoutSettings& settings) {
  if (file.carriage_control_decided()) return;
  bool asa = settings.carriage_control == CarriageControl::kAsa;
  if (settings.carriage_control == CarriageControl::kAuto) {
    asa = IsAsaListing(FindAsaEvidence(file, CrUnitOf(FileCodePage(file, settings))));
  }
  file.set_asa_carriage_control(asa);
}

std::string CarriageControlText(InputFile& file, const LayoutSettings& settings) {
  if (!file.asa_carriage_control()) return "";
  if (settings.carriage_control == CarriageControl::kAsa) {
    return "ASA, column 1 moves the paper and is not printed (--carriage-control asa)";
  }
  const AsaEvidence e = FindAsaEvidence(file, CrUnitOf(FileCodePage(file, settings)));
  return fmt::format(
      "ASA, column 1 moves the paper and is not printed: {} of {} lines begin with ' ', "
      "'0', '-', '1' or '+', {} of them with '1' (a new page), and no form feed "
      "(--carriage-control none prints column 1)",
      e.controls, e.lines, e.new_pages);
}

}  // namespace kxv::viewer

#include "viewer/document/carriage_control.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/code_pages.h"
#include "viewer/document/code_page_choice.h"
#include "viewer/document/decode_sample.h"

namespace kxv::viewer {

namespace {

constexpr uint32_t kFirstMegabyte = 1u << 20;
// A file of fewer lines says too little to be taken for a listing.
constexpr uint32_t kFewestLines = 8;
// "Nearly every line": at most 3 in 100 without a control.
constexpr uint32_t kControlsPercent = 97;

bool IsControl(char16_t u) { return u == ' ' || u == '0' || u == '-' || u == '1' || u == '+'; }

// The unit of every byte of a single-byte code page (EBCDIC's among
// them); none for the others.
std::optional<std::array<char16_t, 256>> UnitsOfBytes(uint16_t code_page) {
  if (code_page == kCodePageUtf16Be || code_page == kCodePageUtf16Le) return std::nullopt;
  std::string all(256, '\0');
  for (int b = 0; b < 256; ++b) all[static_cast<std::size_t>(b)] = static_cast<char>(b);
  const std::u16string units = DecodeSample(code_page, all);
  if (units.size() != 256) return std::nullopt;
  std::array<char16_t, 256> out{};
  std::copy(units.begin(), units.end(), out.begin());
  return out;
}

}  // namespace

AsaEvidence FindAsaEvidence(InputFile& file, uint16_t code_page) {
  AsaEvidence e;
  // A UTF-8 file's controls and line ends are its ASCII bytes.
  const std::optional<std::array<char16_t, 256>> units =
      code_page == kCodePageUtf8 ? std::nullopt : UnitsOfBytes(code_page);
  if (!units && code_page != kCodePageUtf8) {
    e.byte_file = false;
    return e;
  }
  const auto unit_of = [&units](uint8_t b) { return units ? (*units)[b] : char16_t{b}; };
  const uint32_t size = std::min(file.filter_size(), kFirstMegabyte);
  std::vector<uint8_t> bytes(size);
  const uint32_t got = file.ReadStream(0, size, bytes.data());
  uint32_t at = std::min<uint32_t>(file.bom().length, got);
  bool line_start = true;
  for (; at < got; ++at) {
    const char16_t u = unit_of(bytes[at]);
    if (u == u'\f') ++e.form_feeds;
    if (line_start) {
      ++e.lines;
      if (IsControl(u)) ++e.controls;
      if (u == u' ') ++e.spaces;
      if (u == u'1') ++e.new_pages;
    }
    line_start = u == u'\n';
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
    asa = IsAsaListing(FindAsaEvidence(file, FileCodePage(file, settings)));
  }
  file.set_asa_carriage_control(asa);
}

std::string CarriageControlText(InputFile& file, const LayoutSettings& settings) {
  if (!file.asa_carriage_control()) return "";
  if (settings.carriage_control == CarriageControl::kAsa) {
    return "ASA, column 1 moves the paper and is not printed (--carriage-control asa)";
  }
  const AsaEvidence e = FindAsaEvidence(file, FileCodePage(file, settings));
  return fmt::format(
      "ASA, column 1 moves the paper and is not printed: {} of {} lines begin with ' ', "
      "'0', '-', '1' or '+', {} of them with '1' (a new page), and no form feed "
      "(--carriage-control none prints column 1)",
      e.controls, e.lines, e.new_pages);
}

}  // namespace kxv::viewer

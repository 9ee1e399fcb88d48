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
constexpr uint32_t kBlock = 1u << 16;
// The lines looked at, at most.
constexpr uint32_t kMostLines = 4096;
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
  if (code_page == kCodePageUtf16Be || code_page == kCodePageUtf16Le) {
    e.byte_file = false;
    return e;
  }
  // EBCDIC's controls and line feed are other bytes; every other code page
  // offered has ASCII's.
  std::array<char16_t, 256> units{};
  for (int b = 0; b < 256; ++b) units[static_cast<std::size_t>(b)] = static_cast<char16_t>(b);
  if (DecodeSample(code_page, "\xF1\x25") == u"1\n") {
    const std::optional<std::array<char16_t, 256>> ebcdic = UnitsOfBytes(code_page);
    if (!ebcdic) {
      e.byte_file = false;
      return e;
    }
    units = *ebcdic;
  }
  // Read in blocks, and no further than the answer is known: a form feed,
  // or more lines without a control than the most lines looked at allow.
  const uint32_t size = std::min(file.filter_size(), kFirstMegabyte);
  // No larger than what is read: a small file's check zeroes no more.
  std::vector<uint8_t> block(std::min(kBlock, size));
  uint32_t at = std::min<uint32_t>(file.bom().length, size);
  bool line_start = true;
  while (at < size) {
    const uint32_t got = file.ReadStream(at, std::min(kBlock, size - at), block.data());
    if (got == 0) break;
    for (uint32_t i = 0; i < got; ++i) {
      const char16_t u = units[block[i]];
      if (u == u'\f') {
        ++e.form_feeds;
        return e;
      }
      if (line_start) {
        if (e.lines == kMostLines) return e;
        ++e.lines;
        if (IsControl(u)) ++e.controls;
        if (u == u' ') ++e.spaces;
        if (u == u'1') ++e.new_pages;
        if (e.lines - e.controls > kMostLines * (100 - kControlsPercent) / 100) return e;
      }
      line_start = u == u'\n';
    }
    at += got;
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

// The settings every command takes: the emulated printer's layout, given
// to the filter through its layout operations, and the host's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kxv::viewer {

// Whether a CR not followed by LF ends a line (viewer/line_ends.h).
enum class CrLineEnd { kAuto, kOn, kOff };

// Whether column 1 of every line is an ASA carriage control
// (viewer/carriage_control.h).
enum class CarriageControl { kAuto, kAsa, kNone };
// The printer's command set (viewer/emulation.h): chosen from the file, or
// the IBM-style printer, or ESC/P.
enum class Emulation { kAuto, kIbm, kEscp };

struct LayoutSettings {
  std::optional<uint16_t> code_page;  // files without a mark; none: GetACP
  std::optional<uint16_t> lines_per_page;
  std::optional<uint16_t> lines_per_inch;
  std::optional<uint16_t> point_size;
  std::optional<uint16_t> font_id;       // none: chosen by country
  std::optional<std::string> font_name;  // UTF-8
  std::optional<uint32_t> margin_left;   // 1/1440 inch
  std::optional<uint32_t> margin_top;    // 1/1440 inch
  std::optional<uint16_t> country;       // none: from the locale
  CrLineEnd cr_line_end = CrLineEnd::kAuto;
  CarriageControl carriage_control = CarriageControl::kAuto;
  Emulation emulation = Emulation::kAuto;
  uint16_t pins = 24;  // of the ESC/P printer: 24 or 9
  // Fixed-length records without line ends: a line after every so many
  // bytes (viewer/document/record_cut.h). None: the file's own line ends.
  std::optional<uint32_t> record_length;
  std::string trace_path;  // empty: no trace
  bool quiet = false;
  uint64_t max_memory = 0;  // bytes; 0: a quarter of the machine's
};

// The country number of the rendering context.
uint16_t EffectiveCountry(const LayoutSettings& settings);

}  // namespace kxv::viewer

// How pages are set on paper, decided once for every command that draws
// them (render, batch, print, serve): what the command asks for, from its
// command line or a settings file (whose entries are options put before
// the command line's own), else the system's paper and the defaults.
#pragma once

#include <optional>
#include <string>

#include "bdt/include/kxv/output.h"
#include "viewer/common/units.h"

namespace kxv::viewer {

// What a command asks for; each left empty takes the system's or the
// default.
struct PaperAsked {
  std::string paper{};  // a name or a size ParsePaper reads; empty: the system's
  bool landscape = false;
  std::string fit{};            // "auto" or "none"; empty: auto
  std::string wrap{};           // "on" or "off"; empty: on
  std::optional<double> dpi{};  // empty: kDefaultDpi
};

// The resolution of pictures drawn without one asked for.
inline constexpr double kDefaultDpi = 150;

struct PaperSettings {
  std::string paper_name{};  // as asked, else the system's (SystemPaperName)
  PaperSize paper{};         // its size, turned sideways for landscape
  bool landscape = false;
  kxv::bdt::FitMode fit = kxv::bdt::FitMode::kAuto;
  bool wrap = true;
  double dpi = kDefaultDpi;
};

// Throws Error as ParsePaper, and for a fit or wrap it does not know.
PaperSettings ResolvePaperSettings(const PaperAsked& asked);

}  // namespace kxv::viewer

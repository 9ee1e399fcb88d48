/*
 * Turns lengths and paper sizes written by users, or set for the system, into twips and points.
 * Text is lowered, split into number and unit, and converted through inches, the common measure of
 * all the units here. The system's paper goes through the same parser first, and libpaper's own
 * measures serve only for names that parser refuses.
 */
#include "viewer/common/units.h"

#include <fmt/format.h>
#include <paper.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

constexpr double kTwipsPerInch = 1440;
constexpr double kPointsPerInch = 72;
constexpr double kMmPerInch = 25.4;

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A plain non-negative decimal number that fills the whole text.
std::optional<double> ParseNumber(std::string_view text) {
  // from_chars would accept a minus sign. It also reads "inf" and "nan", which the isfinite test
  // below turns away, and stops at junk, which the comparison with `end` catches.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Inches per one of `unit`, or nothing for an unknown unit.
std::optional<double> InchesPer(std::string_view unit, bool points_allowed) {
  if (unit == "in") return 1.0;
  if (unit == "mm") return 1.0 / kMmPerInch;
  if (points_allowed && unit == "pt") return 1.0 / kPointsPerInch;
  return std::nullopt;
}

// Splits "12.5mm" into the number and the unit letters at its end.
std::pair<std::string_view, std::string_view> SplitUnit(std::string_view text) {
  std::size_t cut = text.size();
  while (cut > 0 && std::isalpha(static_cast<unsigned char>(text[cut - 1]))) --cut;
  return {text.substr(0, cut), text.substr(cut)};
}

constexpr double Mm(double mm) { return mm / kMmPerInch; }

struct NamedPaper {
  const char* name;
  double width_in;
  double height_in;
};

// Sides are in inches, and names must be lower case, since they are compared with lowered text.
constexpr NamedPaper kPapers[] = {
    {"letter", 8.5, 11},
    {"legal", 8.5, 14},
    {"executive", 7.25, 10.5},
    {"tabloid", 11, 17},
    {"ledger", 17, 11},
    {"a3", Mm(297), Mm(420)},
    {"a4", Mm(210), Mm(297)},
    {"a5", Mm(148), Mm(210)},
    {"b5", Mm(176), Mm(250)},
    // 132 columns at 10 characters per inch, with margins.
    {"fanfold", 14.875, 11},
    {"fanfold-narrow", 8.5, 11},
};

}  // namespace

uint32_t ParseLengthTwips(std::string_view text) {
  const std::string lower = Lower(text);
  // Both parts are views into `lower`, which must outlive them.
  const auto [number, unit] = SplitUnit(lower);
  const auto per = InchesPer(unit, /*points_allowed=*/true);
  const auto value = ParseNumber(number);
  if (!value || !per) {
    throw Error(
        fmt::format("'{}' is not a length: write a number and its unit, such as 0.5in, "
                    "12.7mm or 36pt",
                    text));
  }
  const double inches = *value * *per;
  if (inches >= 1000) {
    throw Error(fmt::format("'{}' is too long for a margin: keep it under 1000in", text));
  }
  // "12.7mm" is 12.7 / 25.4 = 0.5 inches, so 720 twips. The limit above keeps the result below
  // 1,440,000, well within 32 bits.
  return static_cast<uint32_t>(std::lround(inches * kTwipsPerInch));
}

PaperSize ParsePaper(std::string_view text) {
  const std::string lower = Lower(text);
  for (const NamedPaper& p : kPapers) {
    if (lower == p.name) return {p.width_in * kPointsPerInch, p.height_in * kPointsPerInch};
  }
  const auto [dims, unit] = SplitUnit(lower);
  // Centimetres are known for paper only, and points for margins only.
  const auto per = unit == "cm" ? std::optional<double>(10 / kMmPerInch)
                                : InchesPer(unit, /*points_allowed=*/false);
  const std::size_t x = dims.find('x');
  std::optional<double> w;
  std::optional<double> h;
  // "8.5x11in" splits at the x into 8.5 and 11, which become 612 by 792 points. Without an x both
  // sides stay empty and the text is refused; a second x makes the height unreadable.
  if (x != std::string_view::npos) {
    w = ParseNumber(dims.substr(0, x));
    h = ParseNumber(dims.substr(x + 1));
  }
  if (!per || !w || !h) {
    throw Error(
        fmt::format("'{}' is not a paper size: use a name such as letter, a4 or fanfold, or "
                    "width x height with a unit, such as 8.5x11in, 210x297mm or 21x29.7cm",
                    text));
  }
  const double w_in = *w * *per;
  const double h_in = *h * *per;
  if (w_in < 1 || h_in < 1 || w_in > 200 || h_in > 200) {
    throw Error(
        fmt::format("paper '{}' is out of range: each side must lie between 1in and 200in", text));
  }
  return {w_in * kPointsPerInch, h_in * kPointsPerInch};
}

// Falls back to letter whenever libpaper cannot start, names no paper, or names one that neither
// table knows.
PaperSize SystemPaper() {
  PaperSize found = ParsePaper("letter");
  if (paperinit() != 0) return found;
  if (char* name = systempapername()) {
    try {
      // The error is caught here so that the name is still freed and paperdone still runs.
      found = ParsePaper(name);
    } catch (const Error&) {
      if (const struct paper* known = paperinfo(name)) {
        found = {paperpswidth(known), paperpsheight(known)};
      }
    }
    std::free(name);
  }
  paperdone();
  // Written as "not greater than zero" so that a NaN is replaced too.
  if (!(found.width_pt > 0) || !(found.height_pt > 0)) found = ParsePaper("letter");
  return found;
}

std::string SystemPaperName() {
  std::string found = "letter";
  if (paperinit() != 0) return found;
  if (char* name = systempapername()) {
    try {
      // Called only to learn whether it throws; a name it accepts is answered as it stands.
      ParsePaper(name);
      found = name;
    } catch (const Error&) {
      if (const struct paper* known = paperinfo(name)) {
        // A paper only libpaper knows is spelled out in a form ParsePaper reads: 595 by 842 points
        // become "8.2639x11.6944in".
        found = fmt::format("{:.4f}x{:.4f}in", paperpswidth(known) / kPointsPerInch,
                            paperpsheight(known) / kPointsPerInch);
      }
    }
    std::free(name);
  }
  paperdone();
  return found;
}

PaperSize Landscape(PaperSize paper) { return {paper.height_pt, paper.width_pt}; }

PaperSize PaperFor(std::string_view asked, bool landscape) {
  const PaperSize paper = asked.empty() ? SystemPaper() : ParsePaper(asked);
  // Landscape swaps the sides whatever their shape, so "ledger", already 17 by 11, comes out 11 by
  // 17.
  return landscape ? Landscape(paper) : paper;
}

}  // namespace kxv::viewer

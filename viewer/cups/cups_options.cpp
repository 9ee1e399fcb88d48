#include "viewer/cups/cups_options.h"

#include <cups/cups.h>
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "viewer/cli/layout_options.h"
#include "viewer/common/error.h"
#include "viewer/common/shown_text.h"
#include "viewer/common/units.h"

namespace kxv::viewer {

namespace {

constexpr std::string_view kOwnPrefix = "kxv-";
constexpr double kTwipsPerPoint = 20;

// The layout options that a job may not set: the trace would be written
// where a remote user says, as the filter's user, and quiet is the
// filter's own, as is help.
constexpr std::string_view kRefused[] = {"trace", "quiet", "help"};

std::optional<double> Number(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

bool Truth(std::string_view value) {
  return value != "no" && value != "off" && value != "false" && value != "0";
}

// The paper one entry of a media or PageSize list names, if it names one:
// a name (a4, letter), a size (210x297mm), a PWG name whose last part is
// its size (iso_a4_210x297mm) or a custom size in points (Custom.612x792).
std::optional<PaperSize> PaperOf(std::string_view entry) {
  std::string text(entry);
  constexpr std::string_view kCustom = "Custom.";
  if (text.compare(0, kCustom.size(), kCustom) == 0) {
    text.erase(0, kCustom.size());
    const std::size_t x = text.find('x');
    if (x != std::string::npos) {
      const auto w = Number(std::string_view(text).substr(0, x));
      const auto h = Number(std::string_view(text).substr(x + 1));
      if (w && h) text = fmt::format("{}x{}in", *w / 72, *h / 72);
    }
  }
  for (const std::string& candidate :
       {text, text.substr(text.rfind('_') == std::string::npos ? 0 : text.rfind('_') + 1)}) {
    try {
      return ParsePaper(candidate);
    } catch (const Error&) {
    }
  }
  return std::nullopt;
}

// The first entry of the comma-separated `list` that is a paper.
std::optional<PaperSize> PaperOfList(std::string_view list) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (auto paper = PaperOf(list.substr(0, comma))) return paper;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return std::nullopt;
}

std::string PaperText(PaperSize p) {
  return fmt::format("{}x{}in", p.width_pt / 72, p.height_pt / 72);
}

class Reader {
 public:
  explicit Reader(CupsRender& out) : out_(out) {}

  void Standard(std::string_view name, std::string_view value) {
    if (name == "media" || name == "PageSize" || name == "media-size") {
      if (const auto paper = PaperOfList(value)) {
        out_.render.paper = PaperText(*paper);
      } else if (name != "media") {
        // media also names trays and kinds of paper, which need no note.
        Note(name, value, "it names no paper size kxv knows");
      }
    } else if (name == "landscape") {
      out_.render.landscape = Truth(value);
    } else if (name == "orientation-requested") {
      out_.render.landscape = value == "4" || value == "5";
    } else if (name == "cpi") {
      const auto cpi = Number(value);
      if (!cpi || *cpi < 1 || *cpi > 120) {
        Note(name, value, "a pitch is from 1 to 120 characters per inch");
      } else if (std::lround(*cpi) == 12) {
        out_.layout.point_size = 0;  // the printer's own 12-pitch font
      } else {
        // The fonts are fixed-pitch, 0.6 of their size wide: 120 / pitch
        // points give the pitch.
        out_.layout.point_size = static_cast<uint16_t>(std::max(1L, std::lround(120 / *cpi)));
      }
    } else if (name == "lpi") {
      const auto lpi = Number(value);
      if (!lpi || std::lround(*lpi) < 1 || std::lround(*lpi) > 1440) {
        Note(name, value, "line spacing is from 1 to 1440 lines per inch");
      } else {
        out_.layout.lines_per_inch = static_cast<uint16_t>(std::lround(*lpi));
      }
    } else if (name == "page-left" || name == "page-top") {
      const auto points = Number(value);
      if (!points || *points < 0 || *points > 14400) {
        Note(name, value, "a margin is from 0 to 14400 points");
      } else {
        const auto twips = static_cast<uint32_t>(std::lround(*points * kTwipsPerPoint));
        (name == "page-left" ? out_.layout.margin_left : out_.layout.margin_top) = twips;
      }
    } else if (name == "page-right" || name == "page-bottom") {
      Note(name, value,
           "the page's lines end where the file ends them, and its form length sets "
           "the last line");
    }
  }

  void Own(std::string_view name, std::string_view value) {
    const std::string option(name.substr(kOwnPrefix.size()));
    const std::string given = fmt::format("{}={}", name, value);
    CLI::App app;
    AddLayoutOptions(&app, out_.layout, text_);
    const CLI::Option* found = option.size() > 1 ? app.get_option_no_throw("--" + option) : nullptr;
    for (std::string_view refused : kRefused) {
      if (option == refused) found = nullptr;
    }
    if (found == nullptr) {
      throw Error(
          fmt::format("'{}' is not an option of kxv's filter; its options are kxv- and "
                      "a layout option of kxview, such as kxv-code-page=437 (see "
                      "'kxview render --help')",
                      ShownText(name)));
    }
    try {
      // One argument, so that a value that begins with a dash stays a value.
      std::vector<std::string> args{fmt::format("--{}={}", option, value)};
      app.parse(args);
    } catch (const CLI::ParseError& e) {
      throw Error(fmt::format("option '{}': {}", ShownText(given), e.what()));
    }
  }

  void Finish() {
    try {
      FinishLayout(out_.layout, text_);
    } catch (const Error& e) {
      throw Error(fmt::format("a kxv- option: {}", e.what()));
    }
  }

 private:
  void Note(std::string_view name, std::string_view value, std::string_view why) {
    out_.notes.push_back(
        fmt::format("option {}={} is not applied: {}", ShownText(name), ShownText(value), why));
  }

  CupsRender& out_;
  LayoutText text_;
};

}  // namespace

CupsRender ReadCupsOptions(std::string_view options) {
  CupsRender out;
  cups_option_t* parsed = nullptr;
  const std::string text(options);
  const int count = cupsParseOptions(text.c_str(), 0, &parsed);
  std::vector<std::pair<std::string, std::string>> own;
  try {
    Reader reader(out);
    for (int i = 0; i < count; ++i) {
      const std::string_view name = parsed[i].name;
      const std::string_view value = parsed[i].value != nullptr ? parsed[i].value : "";
      if (name.substr(0, kOwnPrefix.size()) == kOwnPrefix) {
        own.emplace_back(name, value);
      } else {
        reader.Standard(name, value);
      }
    }
    cupsFreeOptions(count, parsed);
    parsed = nullptr;
    for (const auto& [name, value] : own) reader.Own(name, value);
    reader.Finish();
  } catch (...) {
    cupsFreeOptions(count, parsed);
    throw;
  }
  return out;
}

}  // namespace kxv::viewer

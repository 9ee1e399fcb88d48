#include "viewer/output/fit_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace kxv::viewer {

namespace {

// At most this many groups of pages are named one by one.
constexpr std::size_t kGroupsNamed = 4;

// "page 4", "pages 3-9", "pages 1-2, 5".
std::string PagesText(const std::vector<uint32_t>& numbers) {
  std::string ranges;
  for (std::size_t i = 0; i < numbers.size();) {
    // Extends a run while the numbers are consecutive, which needs them in ascending order. For
    // {0, 1, 4}, j stops at 1 and gives "1-2", then 4 gives "5".
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!ranges.empty()) ranges += ", ";
    ranges += i == j ? fmt::format("{}", numbers[i] + 1)
                     : fmt::format("{}-{}", numbers[i] + 1, numbers[j] + 1);
    i = j + 1;
  }
  return (numbers.size() == 1 ? "page " : "pages ") + ranges;
}

int Percent(double scale) { return static_cast<int>(std::floor(scale * 100 + 1e-9)); }

// What the scale was chosen for: "to fit 132 columns".
std::string Reason(const kxv::bdt::PageFit& f) {
  constexpr uint32_t kInch = 1440;
  // Its text is on the paper; the rest of its form is not.
  if (!f.by_width && f.smallest) {
    return fmt::format("for a form of {} lines, as small as legible type goes", f.lines);
  }
  if (!f.by_width) return fmt::format("to fit {} lines", f.lines);
  // A wide margin, not the text, is then what needs the room.
  if (f.left > kInch) {
    return fmt::format("to fit {} columns after a left margin of {:g}in", f.columns,
                       std::round(f.left * 10.0 / kInch) / 10);
  }
  return fmt::format("to fit {} columns", f.columns);
}

std::string ScaledMessage(const std::vector<uint32_t>& pages,
                          const std::vector<kxv::bdt::PageFit>& fits) {
  struct Group {
    int percent;
    std::string reason;
    std::vector<uint32_t> pages;
  };
  std::vector<Group> groups;
  for (std::size_t k = 0; k < fits.size() && k < pages.size(); ++k) {
    if (fits[k].scale >= 1 || fits[k].lines_wrapped > 0 || fits[k].sheets > 1) continue;
    const int percent = Percent(fits[k].scale);
    const std::string reason = Reason(fits[k]);
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) {
      return x.percent == percent && x.reason == reason;
    });
    if (g == groups.end()) {
      groups.push_back({percent, reason, {}});
      g = groups.end() - 1;
    }
    g->pages.push_back(pages[k]);
  }
  std::string out;
  std::size_t others = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i >= kGroupsNamed) {
      others += groups[i].pages.size();
      continue;
    }
    if (!out.empty()) out += "; ";
    out += fmt::format("{} scaled to {}% {}", PagesText(groups[i].pages), groups[i].percent,
                       groups[i].reason);
  }
  if (others > 0) {
    out += fmt::format("; {} more page{} scaled to fit", others, others == 1 ? "" : "s");
  }
  return out;
}

std::string Plural(uint64_t n, const char* what) {
  return fmt::format("{} {}{}", n, what, n == 1 ? "" : "s");
}

// "2 pages wrapped (pages 3-4): 5 lines longer than the paper at 50% go
// on in 210 more rows".
std::string WrapMessage(const std::vector<uint32_t>& pages,
                        const std::vector<kxv::bdt::PageFit>& fits) {
  std::vector<uint32_t> wrapped;
  uint64_t lines = 0;
  uint64_t rows = 0;
  int low = 100;
  int high = 0;
  for (std::size_t k = 0; k < fits.size() && k < pages.size(); ++k) {
    if (fits[k].lines_wrapped == 0) continue;
    wrapped.push_back(pages[k]);
    lines += fits[k].lines_wrapped;
    rows += fits[k].rows_added;
    low = std::min(low, Percent(fits[k].scale));
    high = std::max(high, Percent(fits[k].scale));
  }
  if (wrapped.empty()) return {};
  const std::string at =
      low == high ? fmt::format("{}%", low) : fmt::format("{}% to {}%", low, high);
  return fmt::format("{} wrapped ({}): {} longer than the paper at {} {} on in {} more {}",
                     Plural(wrapped.size(), "page"), PagesText(wrapped), Plural(lines, "line"), at,
                     lines == 1 ? "goes" : "go", rows, rows == 1 ? "row" : "rows");
}

// "1 page continued (page 7) on 2 more sheets at 41%".
std::string ContinueMessage(const std::vector<uint32_t>& pages,
                            const std::vector<kxv::bdt::PageFit>& fits) {
  std::vector<uint32_t> continued;
  uint64_t more = 0;
  int low = 100;
  int high = 0;
  for (std::size_t k = 0; k < fits.size() && k < pages.size(); ++k) {
    if (fits[k].sheets <= 1) continue;
    continued.push_back(pages[k]);
    more += fits[k].sheets - 1;
    low = std::min(low, Percent(fits[k].scale));
    high = std::max(high, Percent(fits[k].scale));
  }
  if (continued.empty()) return {};
  const std::string at =
      low == high ? fmt::format("{}%", low) : fmt::format("{}% to {}%", low, high);
  return fmt::format("{} continued ({}) on {} more {} at {}", Plural(continued.size(), "page"),
                     PagesText(continued), more, more == 1 ? "sheet" : "sheets", at);
}

std::string CutMessage(const std::vector<uint32_t>& pages,
                       const std::vector<kxv::bdt::PageFit>& fits) {
  std::vector<uint32_t> cut_pages;
  uint64_t lines = 0;
  uint32_t columns = 0;
  // Pages drawn smaller and cut all the same were at their smallest.
  bool smallest = false;
  for (std::size_t k = 0; k < fits.size() && k < pages.size(); ++k) {
    if (fits[k].lines_cut == 0 && fits[k].columns_cut == 0) continue;
    smallest = smallest || fits[k].scale < 1;
    cut_pages.push_back(pages[k]);
    lines += fits[k].lines_cut;
    columns = std::max(columns, fits[k].columns_cut);
  }
  if (cut_pages.empty()) return {};
  std::string what;
  if (lines > 0) what = fmt::format("{} line{} below its bottom", lines, lines == 1 ? "" : "s");
  if (columns > 0) {
    if (!what.empty()) what += " and ";
    what += fmt::format("up to {} column{} past its right edge", columns, columns == 1 ? "" : "s");
  }
  if (smallest) {
    return fmt::format(
        "the paper cuts off text on {} even at the smallest legible scale: {}; --wrap off "
        "draws such pages smaller",
        PagesText(cut_pages), what);
  }
  return fmt::format("the paper cuts off text on {}: {}; --fit auto draws such pages smaller",
                     PagesText(cut_pages), what);
}

}  // namespace

kxv::bdt::PageForm FormOf(const PrinterState& record, const PrinterState* next) {
  kxv::bdt::PageForm form;
  form.top = record.margin_top;
  // A form of 0 lines or fewer ends a page at every line feed.
  int32_t lines = std::max(record.lines_per_page, 1);
  // Only ever shorter: the text the page holds is measured anyway, so a
  // form taken too short never cuts a line, where one too long would draw
  // the page smaller than its text needs.
  if (next != nullptr) lines = std::min(lines, std::max(next->lines_per_page, 1));
  form.lines = static_cast<uint32_t>(lines);
  form.spacing = static_cast<uint32_t>(std::max(record.line_spacing, 0));
  // A form that is a length (the ESC/P printer's, once its spacing
  // changed) holds the whole lines of the page's first spacing in it.
  if (record.form_by_length != 0 && record.line_spacing > 0) {
    form.lines = static_cast<uint32_t>(std::max(record.form_length / record.line_spacing, 1));
  }
  return form;
}

kxv::bdt::PageForm FormOfPage(uint32_t page, uint32_t pages,
                              const std::function<PrinterState(uint32_t)>& record_of) {
  const PrinterState record = record_of(page);
  if (page + 1 >= pages) return FormOf(record);
  const PrinterState next = record_of(page + 1);
  return FormOf(record, &next);
}

std::string FitMessage(const std::vector<uint32_t>& pages,
                       const std::vector<kxv::bdt::PageFit>& fits) {
  std::string out;
  for (std::string part : {ScaledMessage(pages, fits), WrapMessage(pages, fits),
                           ContinueMessage(pages, fits), CutMessage(pages, fits)}) {
    if (part.empty()) continue;
    if (!out.empty()) out += "; ";
    out += part;
  }
  return out;
}

}  // namespace kxv::viewer

#include "bdt/include/kxv/fit_sink.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <tuple>
#include <vector>

#include "bdt/include/kxv/code_points.h"
#include "bdt/output/cell_font.h"
#include "bdt/output/cell_metrics.h"
#include "bdt/output/char_cells.h"
#include "bdt/output/page_fonts.h"
#include "bdt/output/page_pen.h"

namespace kxv::bdt {

namespace {

constexpr double kMostMargin = 720;  // half an inch, in twips
// Tabs are measured to their next stop whatever the paper: a page scaled
// to hold what they reach has that stop on it when drawn.
constexpr double kNoEdge = std::numeric_limits<double>::infinity();
// A twentieth of a twip is no reason to wrap a line.
constexpr double kSlackTwips = 0.05;

// One call of a page, held until the page ends.
struct Call {
  enum Kind : uint8_t {
    kImaging,
    kBeginDocument,
    kEndDocument,
    kSetPosition,
    kMoveInline,
    kMoveBaseline,
    kSpaceIncrement,
    kCharAdjustment,
    kTextColor,
    kTextOrientation,
    kTextAttributes,  // a: the attributes, b: the foreground, c: the background
    kBindFont,        // a: index into the page's bindings
    kSelectFont,
    kTabStop,
    kBackCell,
    kRun,  // a, b: start and length in the page's text
    kHighlightedRun,
    kStruckRun,  // a, b as kRun; c: the style, with kStruckHighlighted
    kBitImage,   // a: index into the page's images
  };
  Kind kind;
  int64_t a = 0;
  int64_t b = 0;
  uint32_t c = 0;
};

// Where a held run lies, as measured: its first cell's left edge, its
// baseline, and its font's cell and size, in twips.
struct RunAt {
  double x;
  double baseline;
  double cell;
  double size;
  uint32_t cells = 0;
  std::size_t line = 0;  // its line, an index into the page's lines
};

// Marks a held struck run as highlighted, beside its style bits.
constexpr uint32_t kStruckHighlighted = 0x80000000u;

// A line of text on the page, by its baseline.
struct Line {
  double baseline;
  double top = std::numeric_limits<double>::infinity();  // of its highest cell
  double bottom = 0;                                     // of its lowest cell
  double right = 0;                                      // of its rightmost cell
  double cell = 0;                                       // the width of that cell
  uint32_t cells = 0;
};

// How a page too big for the paper at its smallest scale goes on: each
// line longer than `limit` is cut into rows of whole cells, the first from
// the left margin, the others after the mark, one below the other at
// `pitch`; everything below such a line moves down by the rows it added.
// Rows that then reach below the paper go on on further sheets, each
// starting at the top of the first row it holds (`breaks`), which stands
// where the page's first line stands (`sheet_top`).
struct Wrap {
  bool on = false;  // the runs are put where they go, on their sheets
  double sheet_top = 0;
  std::vector<double> breaks;
  double limit = 0;
  double pitch = 0;
  uint32_t rows_added = 0;

  // Off, keeping the room of `breaks` for the next page.
  void Reset() {
    std::vector<double> kept = std::move(breaks);
    kept.clear();
    *this = Wrap{};
    breaks = std::move(kept);
  }
};

// Drawn at the start of each row a long line goes on in: an arrow no text
// of a legacy file is likely to hold.
constexpr char16_t kContinuedMark[] = u"\u21AA";
constexpr uint32_t kMarkCells = 2;  // the mark and a space after it

// The line of a run that shows no cell.
constexpr std::size_t kNoLine = std::numeric_limits<std::size_t>::max();

// A page is held until it ends unless it holds more than this; the rest
// of such a page goes on as it comes, at the scale decided for what was
// held. Files without line feeds or form feeds are one page however long
// they are, and a page is held as UTF-16.
constexpr std::size_t kMostHeldUnits = std::size_t{1} << 22;
constexpr std::size_t kMostHeldCalls = std::size_t{1} << 20;

class FitSink final : public OutputSink {
 public:
  explicit FitSink(const OutputOptions& options) : options_(options), fonts_(options.face_name) {}

  void set_behind(std::unique_ptr<OutputSink> behind) { behind_ = std::move(behind); }
  // Of the n-th sheet the sink behind begins.
  double ScaleOf(uint32_t n) const {
    const uint32_t page = SheetOf(n).page;
    return page < fits_.size() ? fits_[page].scale : 1;
  }
  // Every sheet but those of the pages set on several is a page of its
  // own; so is one still to come.
  Sheet SheetOf(uint32_t n) const {
    const auto it = std::upper_bound(continued_.begin(), continued_.end(), n,
                                     [](uint32_t v, const Continued& c) { return v < c.first; });
    if (it == continued_.begin()) return {n, 0, 1};
    const Continued& c = *(it - 1);
    if (n - c.first < c.count) return {c.page, n - c.first, c.count};
    return {n - c.extra, 0, 1};
  }

  void Imaging(bool on) override {
    if (Live()) return behind_->Imaging(on);
    calls_.push_back({Call::kImaging, on ? 1 : 0});
  }
  void BeginDocument() override {
    if (Live()) return behind_->BeginDocument();
    calls_.push_back({Call::kBeginDocument});
  }
  void EndDocument() override {
    if (Live()) return behind_->EndDocument();
    calls_.push_back({Call::kEndDocument});
  }
  void BeginPage() override {
    if (page_open_) EndPage();
    page_open_ = true;
    calls_.clear();
    text_.clear();
    page_bindings_.clear();
    page_images_.clear();
    lines_.clear();
    pen_.Reset();
    top_ = 0;
    left_ = 0;
    positioned_ = false;
    right_ = 0;
    bottom_ = 0;
    columns_ = 0;
    smallest_size_ = 0;
    pitch_ = 0;
    runs_.clear();
    wrap_.Reset();
  }
  void EndPage() override {
    if (!page_open_) return;
    page_open_ = false;
    if (streaming_) {
      streaming_ = false;
      CountCuts(fits_.back());
      behind_->EndPage();
      return;
    }
    fits_.push_back(Decide());
    CountCuts(fits_.back());
    Replay();
    behind_->EndPage();
  }
  void SetPosition(uint32_t top, uint32_t left) override {
    if (Live()) {
      behind_->SetPosition(top, left);
    } else {
      calls_.push_back({Call::kSetPosition, top, left});
    }
    if (!page_open_) return;
    pen_.SetPosition(top, left);
    if (!positioned_) top_ = top;
    positioned_ = true;
    left_ = left;
  }
  void MoveInline(uint32_t inline_pos) override {
    if (Live()) {
      behind_->MoveInline(inline_pos);
    } else {
      calls_.push_back({Call::kMoveInline, inline_pos});
    }
    if (page_open_) pen_.MoveInline(inline_pos);
  }
  void MoveBaseline(int32_t advance) override {
    if (Live()) {
      behind_->MoveBaseline(advance);
    } else {
      calls_.push_back({Call::kMoveBaseline, advance});
    }
    if (page_open_) {
      pen_.MoveBaseline(advance, kCellAscent * Font().size_pt() * kTwipsPerPoint);
      if (advance > 0) pitch_ = advance;
    }
  }
  void MoveToTabStop(uint32_t margin) override {
    if (Live()) {
      behind_->MoveToTabStop(margin);
    } else {
      calls_.push_back({Call::kTabStop, margin});
    }
    if (page_open_) bdt::MoveToTabStop(pen_, Font(), margin, kNoEdge);
  }
  void MoveBackCell(uint32_t margin) override {
    if (Live()) {
      behind_->MoveBackCell(margin);
    } else {
      calls_.push_back({Call::kBackCell, margin});
    }
    if (page_open_) bdt::MoveBackCell(pen_, Font(), margin);
  }
  void SetSpaceIncrement(int32_t value) override {
    if (Live()) return behind_->SetSpaceIncrement(value);
    calls_.push_back({Call::kSpaceIncrement, value});
  }
  void SetCharAdjustment(int32_t value) override {
    if (Live()) return behind_->SetCharAdjustment(value);
    calls_.push_back({Call::kCharAdjustment, value});
  }
  void SetTextColor(uint32_t color) override {
    if (Live()) return behind_->SetTextColor(color);
    calls_.push_back({Call::kTextColor, color});
  }
  void SetTextAttributes(uint32_t attributes, uint32_t foreground, uint32_t background) override {
    if (Live()) return behind_->SetTextAttributes(attributes, foreground, background);
    calls_.push_back({Call::kTextAttributes, attributes, foreground, background});
  }
  void SetTextOrientation(int32_t orientation, int32_t angle) override {
    if (Live()) return behind_->SetTextOrientation(orientation, angle);
    calls_.push_back({Call::kTextOrientation, orientation, angle});
  }
  void BindFont(const FontBinding& binding) override {
    fonts_.Bind(binding);
    if (Live()) return behind_->BindFont(binding);
    calls_.push_back({Call::kBindFont, static_cast<int64_t>(page_bindings_.size())});
    page_bindings_.push_back(binding);
  }
  void SelectFont(uint16_t local_id) override {
    fonts_.Select(local_id);
    if (Live()) return behind_->SelectFont(local_id);
    calls_.push_back({Call::kSelectFont, local_id});
  }
  void WriteRun(std::u16string_view units, bool highlighted) override {
    if (page_open_) Measure(units);
    if (!Live()) Place(units);
    if (Live()) return behind_->WriteRun(units, highlighted);
    calls_.push_back({highlighted ? Call::kHighlightedRun : Call::kRun,
                      static_cast<int64_t>(text_.size()), static_cast<int64_t>(units.size())});
    Held(units);
  }
  // A struck run keeps the cells of the font in force, bold or not.
  void WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t style) override {
    if (page_open_) Measure(units);
    if (!Live()) Place(units);
    if (Live()) return behind_->WriteStruckRun(units, highlighted, style);
    calls_.push_back({Call::kStruckRun, static_cast<int64_t>(text_.size()),
                      static_cast<int64_t>(units.size()),
                      style | (highlighted ? kStruckHighlighted : 0)});
    Held(units);
  }
  // A bit image takes its box on the page, as text does, but is no line.
  void DrawBitImage(const BitImage& image) override {
    if (page_open_) {
      const double ascent = kCellAscent * Font().size_pt() * kTwipsPerPoint;
      const double x0 = pen_.x();
      const double top = pen_.Baseline(ascent) - ascent;
      pen_.Advance(image.width_twips());
      if (image.columns > 0 && image.height_twips() > 0) {
        right_ = std::max(right_, x0 + image.width_twips());
        bottom_ = std::max(bottom_, top + image.height_twips());
      }
    }
    if (Live()) return behind_->DrawBitImage(image);
    calls_.push_back({Call::kBitImage, static_cast<int64_t>(page_images_.size())});
    HeldImage& held = page_images_.emplace_back();
    const double ascent = kCellAscent * Font().size_pt() * kTwipsPerPoint;
    held.x = pen_.x() - image.width_twips();
    held.baseline = pen_.Baseline(ascent);
    held.top = held.baseline - ascent;
    held.image = image;
    held.bytes.assign(image.data.begin(), image.data.end());
    held.image.data = {};
  }
  bool WantsCallsWhileImagingOff() const override { return behind_->WantsCallsWhileImagingOff(); }

  bool Finish(std::string* error) override {
    EndPage();
    return behind_->Finish(error);
  }
  std::vector<std::string> Files() const override { return behind_->Files(); }
  uint32_t PagesEmitted() const override { return behind_->PagesEmitted(); }
  std::vector<PageFit> Fits() const override { return fits_; }
  double LastPageScale() const override { return fits_.empty() ? 1 : fits_.back().scale; }

 private:
  // Keeps a run's text with the page.
  void Held(std::u16string_view units) {
    text_.append(units);
    if (text_.size() > kMostHeldUnits || calls_.size() > kMostHeldCalls) {
      // The page is set on the paper by what it has shown so far.
      // Its lines are not wrapped: what follows goes on unchanged.
      fits_.push_back(Decide(false));
      Replay();
      calls_.clear();
      runs_.clear();
      text_.clear();
      page_bindings_.clear();
      page_images_.clear();
      streaming_ = true;
    }
  }

  // Whether a call goes on at once: outside a page, or in a page too long
  // to hold.
  bool Live() const { return !page_open_ || streaming_; }

  CellFont& Font() { return fonts_.Current(); }

  // Lines come down the page one after the other, and an overprinted
  // line is the one just drawn: only the last few are looked at.
  Line& LineAt(double baseline) {
    constexpr std::size_t kLooked = 8;
    for (std::size_t k = lines_.size(); k > 0 && lines_.size() - k < kLooked; --k) {
      if (lines_[k - 1].baseline == baseline) return lines_[k - 1];
    }
    lines_.push_back({baseline});
    return lines_.back();
  }

  // Where the run lies, as the drawing will put it.
  void Measure(std::u16string_view units) {
    if (units.empty()) return;
    CellFont& f = Font();
    const double cell = f.cell_twips();
    const double size = f.size_pt() * kTwipsPerPoint;
    const double x0 = pen_.x();
    const double baseline = pen_.Baseline(kCellAscent * size);
    last_run_ = {x0, baseline, cell, size, 0, kNoLine};
    if (cell > 0 && (smallest_size_ == 0 || size < smallest_size_)) smallest_size_ = size;
    // A run of ASCII, most of every text, is counted by its cells alone,
    // in a loop the compiler can run over many units at once.
    uint32_t cells = 0;
    char16_t any = 0;
    for (const char16_t u : units) {
      any |= u;
      cells += AsciiCells(u);
    }
    if (any >= 0x80) {
      cells = 0;
      for (std::size_t i = 0; i < units.size();) {
        const CodePoint cp = CodePointAt(units, i);
        i += cp.units;
        cells += f.Lookup(cp.value).cells;
      }
    }
    pen_.Advance(cells * cell);
    last_run_.cells = cells;
    if (cells == 0 || cell <= 0) return;
    const double x1 = x0 + cells * cell;
    const double bottom = baseline + kCellDescent * size;
    right_ = std::max(right_, x1);
    bottom_ = std::max(bottom_, bottom);
    columns_ = std::max(columns_, static_cast<uint32_t>(std::lround((x1 - left_) / cell)));
    Line& line = LineAt(baseline);
    last_run_.line = static_cast<std::size_t>(&line - lines_.data());
    line.top = std::min(line.top, baseline - kCellAscent * size);
    line.bottom = std::max(line.bottom, bottom);
    line.cells += cells;
    if (x1 >= line.right) {
      line.right = x1;
      line.cell = cell;
    }
  }

  // Keeps where the run just measured lies, with the held page.
  void Place(std::u16string_view units) {
    if (!units.empty()) runs_.push_back(last_run_);
  }

  // The scale of the open page, from what it has shown; with `may_wrap`,
  // no smaller than type of kSmallestTypePt, its long lines wrapped and
  // what is then below the paper on further sheets.
  PageFit Decide(bool may_wrap = true) {
    const auto n = static_cast<uint32_t>(fits_.size());
    const PageForm form = options_.page_form ? options_.page_form(n) : PageForm{};
    const double form_bottom =
        form.lines > 0 ? form.top + static_cast<double>(form.lines) * form.spacing : 0;
    const double top = form.lines > 0 ? form.top : top_;
    const double width = right_ > 0 ? right_ + std::min<double>(left_, kMostMargin) : 0;
    const double lowest = std::max(bottom_, form_bottom);
    const double height = lowest > 0 ? lowest + std::min(top, kMostMargin) : 0;
    const double paper_width = options_.page_width_pt * kTwipsPerPoint;
    const double paper_height = options_.page_height_pt * kTwipsPerPoint;

    PageFit fit;
    fit.columns = columns_;
    fit.left = static_cast<uint32_t>(left_);
    fit.lines = bottom_ > form_bottom ? static_cast<uint32_t>(lines_.size()) : form.lines;
    fit.by_width = width * paper_height > height * paper_width;
    if (options_.fit == FitMode::kAuto) {
      fit.scale = FitScale(width, height, paper_width, paper_height);
      const double smallest =
          smallest_size_ > 0 ? std::min(1.0, kSmallestTypePt * kTwipsPerPoint / smallest_size_) : 0;
      // A page whose left margin leaves no room for rows is drawn
      // smaller still.
      const bool too_wide = FitScale(width, 0, paper_width, paper_height) < smallest;
      if (options_.wrap && may_wrap && fit.scale < smallest &&
          (!too_wide || WrapsInto(paper_width / smallest))) {
        fit.scale = smallest;
        fit.smallest = true;
        PlanWrap(fit, form, paper_width / smallest);
        PlanSheets(fit, top, paper_height / smallest);
        // Only too tall for its form: drawn as it comes, at the smallest
        // scale.
        if (fit.lines_wrapped == 0 && fit.sheets == 1) wrap_.Reset();
        if (!too_wide) fit.by_width = false;
      }
    }
    return fit;
  }

  // The rows a line goes on in: 1 unless it is wrapped.
  uint32_t RowsOf(const Line& l) const {
    if (!wrap_.on || l.cell <= 0) return 1;
    const double first_end = FirstEnd(l.cell);
    if (l.right <= first_end + kSlackTwips) return 1;
    const double span = Span(l.cell);
    return 1 + static_cast<uint32_t>(std::ceil((l.right - first_end) / span - 1e-9));
  }
  // Where the first row of a line of `cell` ends: on a cell boundary from
  // the left margin, at least one cell in.
  double FirstEnd(double cell) const {
    const double cells = std::max(1.0, std::floor((wrap_.limit - left_) / cell + 1e-9));
    return left_ + cells * cell;
  }
  // Where further rows start: at the left margin, their mark in it, or
  // after the mark where the margin has no room for it.
  double Indent(double cell) const {
    return left_ >= kMarkCells * cell ? left_ : left_ + kMarkCells * cell;
  }
  // The width each further row holds, in whole cells.
  double Span(double cell) const {
    return std::max(1.0, std::floor((wrap_.limit - Indent(cell)) / cell + 1e-9)) * cell;
  }

  // Whether rows of `paper_width` twips hold enough of a line to be read:
  // where the left margin alone leaves no such room, the page is drawn
  // smaller instead.
  bool WrapsInto(double paper_width) const {
    constexpr double kFewestCells = 20;
    double widest = 0;
    for (const Line& l : lines_) widest = std::max(widest, l.cell);
    const double limit = paper_width - std::min<double>(left_, kMostMargin);
    return widest > 0 && limit - (left_ + kMarkCells * widest) >= kFewestCells * widest;
  }

  // Decides how the open page's long lines wrap at `paper_width` twips.
  void PlanWrap(PageFit& fit, const PageForm& form, double paper_width) {
    wrap_.on = true;
    wrap_.limit = paper_width - std::min<double>(left_, kMostMargin);
    wrap_.pitch = form.spacing > 0 ? form.spacing : pitch_;
    if (wrap_.pitch <= 0) wrap_.pitch = smallest_size_;
    // Rows added above each baseline, lines sorted top to bottom.
    shifts_.clear();
    for (const Line& l : lines_) shifts_.push_back({l.baseline, RowsOf(l) - 1});
    std::sort(shifts_.begin(), shifts_.end(),
              [](const Shift& a, const Shift& b) { return a.baseline < b.baseline; });
    uint32_t above = 0;
    for (Shift& sh : shifts_) {
      const uint32_t added = sh.rows;
      sh.rows = above;
      above += added;
      if (added > 0) ++fit.lines_wrapped;
    }
    fit.rows_added = above;
    wrap_.rows_added = above;
    fit.by_width = true;
  }

  // Decides where the open page's rows, wrapped, go on further sheets of
  // `sheet_height` twips, the first line `top` twips from the top and
  // as much room left at the bottom as Decide leaves.
  void PlanSheets(PageFit& fit, double top, double sheet_height) {
    wrap_.sheet_top = top;
    wrap_.breaks.clear();
    const double lowest = sheet_height - std::min(top, kMostMargin) + kSlackTwips;
    order_.clear();
    for (std::size_t k = 0; k < lines_.size(); ++k) order_.push_back(k);
    std::sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) {
      return lines_[a].baseline < lines_[b].baseline;
    });
    double offset = 0;
    for (const std::size_t k : order_) {
      const Line& l = lines_[k];
      if (l.bottom <= 0) continue;
      const double shift = RowsAbove(l.baseline) * wrap_.pitch;
      const uint32_t rows = RowsOf(l);
      for (uint32_t r = 0; r < rows; ++r) {
        const double row_top = l.top + shift + r * wrap_.pitch;
        const double row_bottom = l.bottom + shift + r * wrap_.pitch;
        // A row taller than the sheet stays where it starts.
        if (row_bottom - offset > lowest && row_top - offset > top + kSlackTwips) {
          wrap_.breaks.push_back(row_top);
          offset = row_top - top;
        }
      }
    }
    fit.sheets = static_cast<uint32_t>(wrap_.breaks.size()) + 1;
  }

  // The sheet, from 0, of a row whose top is at `row_top` on the page as
  // wrapped, and how far up that sheet moves what it shows.
  uint32_t SheetAt(double row_top) const {
    const auto it =
        std::upper_bound(wrap_.breaks.begin(), wrap_.breaks.end(), row_top + kSlackTwips);
    return static_cast<uint32_t>(it - wrap_.breaks.begin());
  }
  double OffsetOf(uint32_t sheet) const {
    return sheet == 0 ? 0 : wrap_.breaks[sheet - 1] - wrap_.sheet_top;
  }

  // Rows added above the line at `baseline`.
  uint32_t RowsAbove(double baseline) const {
    auto it = std::lower_bound(shifts_.begin(), shifts_.end(), baseline,
                               [](const Shift& s, double b) { return s.baseline < b; });
    if (it == shifts_.end()) return wrap_.rows_added;
    return it->rows;
  }

  // What the paper cuts off the page at its scale: lines whose cells
  // reach below it, and cells that start at its right edge or past it.
  void CountCuts(PageFit& fit) const {
    const double paper_width = options_.page_width_pt * kTwipsPerPoint / fit.scale;
    const double paper_height = options_.page_height_pt * kTwipsPerPoint / fit.scale;
    if (wrap_.on) {
      for (const Line& l : lines_) {
        if (l.bottom <= 0) continue;
        const double shift = RowsAbove(l.baseline) * wrap_.pitch;
        const uint32_t rows = RowsOf(l);
        for (uint32_t r = 0; r < rows; ++r) {
          const double row_top = l.top + shift + r * wrap_.pitch;
          const double row_bottom = l.bottom + shift + r * wrap_.pitch;
          if (row_bottom - OffsetOf(SheetAt(row_top)) > paper_height) {
            ++fit.lines_cut;
            break;
          }
        }
      }
      return;
    }
    for (const Line& l : lines_) {
      if (l.bottom > paper_height) ++fit.lines_cut;
      if (l.right > paper_width) {
        const double past = std::floor((l.right - paper_width) / l.cell);
        const uint32_t cut = past >= l.cells ? l.cells : static_cast<uint32_t>(past);
        fit.columns_cut = std::max(fit.columns_cut, cut);
      }
    }
  }

  // Hands the held calls on, from the page's beginning, a sheet at a
  // time; the caller ends the last sheet.
  void Replay() {
    const auto page = static_cast<uint32_t>(fits_.size() - 1);
    const uint32_t count = wrap_.on ? static_cast<uint32_t>(wrap_.breaks.size()) + 1 : 1;
    if (count > 1) {
      const uint32_t extra = continued_.empty() ? 0 : continued_.back().extra;
      continued_.push_back({page + extra, page, count, extra + count - 1});
    }
    for (uint32_t sheet = 0; sheet < count; ++sheet) {
      if (sheet > 0) behind_->EndPage();
      ReplaySheet(sheet, count);
    }
  }

  // The held calls of one sheet of the page: every call that sets how
  // text is drawn, and the runs and images that lie on it.
  void ReplaySheet(uint32_t sheet, uint32_t count) {
    OutputSink& b = *behind_;
    b.BeginPage();
    sheet_ = sheet;
    offset_ = OffsetOf(sheet);
    std::size_t run = 0;
    marked_.clear();
    for (const Call& c : calls_) {
      if (wrap_.on) {
        // Runs are put where they go themselves; the moves that put them
        // where they were measured go no further.
        switch (c.kind) {
          case Call::kSetPosition:
          case Call::kMoveInline:
          case Call::kMoveBaseline:
          case Call::kTabStop:
          case Call::kBackCell:
            continue;
          case Call::kRun:
          case Call::kHighlightedRun:
          case Call::kStruckRun:
            ReplayWrapped(c, runs_[run++]);
            continue;
          case Call::kBitImage:
            ReplayImage(static_cast<std::size_t>(c.a));
            continue;
          default:
            break;
        }
      }
      switch (c.kind) {
        case Call::kImaging:
          b.Imaging(c.a != 0);
          break;
        case Call::kBeginDocument:
          if (sheet == 0) b.BeginDocument();
          break;
        case Call::kEndDocument:
          if (sheet + 1 == count) b.EndDocument();
          break;
        case Call::kSetPosition:
          b.SetPosition(static_cast<uint32_t>(c.a), static_cast<uint32_t>(c.b));
          break;
        case Call::kMoveInline:
          b.MoveInline(static_cast<uint32_t>(c.a));
          break;
        case Call::kMoveBaseline:
          b.MoveBaseline(static_cast<int32_t>(c.a));
          break;
        case Call::kSpaceIncrement:
          b.SetSpaceIncrement(static_cast<int32_t>(c.a));
          break;
        case Call::kCharAdjustment:
          b.SetCharAdjustment(static_cast<int32_t>(c.a));
          break;
        case Call::kTextColor:
          b.SetTextColor(static_cast<uint32_t>(c.a));
          break;
        case Call::kTextOrientation:
          b.SetTextOrientation(static_cast<int32_t>(c.a), static_cast<int32_t>(c.b));
          break;
        case Call::kTextAttributes:
          b.SetTextAttributes(static_cast<uint32_t>(c.a), static_cast<uint32_t>(c.b),
                              static_cast<uint32_t>(c.c));
          break;
        case Call::kBindFont:
          b.BindFont(page_bindings_[static_cast<std::size_t>(c.a)]);
          break;
        case Call::kSelectFont:
          b.SelectFont(static_cast<uint16_t>(c.a));
          break;
        case Call::kTabStop:
          b.MoveToTabStop(static_cast<uint32_t>(c.a));
          break;
        case Call::kBackCell:
          b.MoveBackCell(static_cast<uint32_t>(c.a));
          break;
        case Call::kStruckRun:
          b.WriteStruckRun(std::u16string_view(text_).substr(static_cast<std::size_t>(c.a),
                                                             static_cast<std::size_t>(c.b)),
                           (c.c & kStruckHighlighted) != 0, c.c & ~kStruckHighlighted);
          break;
        case Call::kBitImage: {
          HeldImage& held = page_images_[static_cast<std::size_t>(c.a)];
          held.image.data = held.bytes;
          b.DrawBitImage(held.image);
          break;
        }
        case Call::kRun:
        case Call::kHighlightedRun:
          b.WriteRun(std::u16string_view(text_).substr(static_cast<std::size_t>(c.a),
                                                       static_cast<std::size_t>(c.b)),
                     c.kind == Call::kHighlightedRun);
          break;
      }
    }
  }

  // A held run, cut where its line's rows end, each piece put on its row.
  void ReplayWrapped(const Call& c, const RunAt& at) {
    const std::u16string_view units = std::u16string_view(text_).substr(
        static_cast<std::size_t>(c.a), static_cast<std::size_t>(c.b));
    const double above = RowsAbove(at.baseline) * wrap_.pitch;
    const double first_end = FirstEnd(at.cell);
    const double span = Span(at.cell);
    const double indent = Indent(at.cell);
    // The top of the row `row` of the run's line, which decides its sheet.
    const double line_top =
        at.line != kNoLine ? lines_[at.line].top : at.baseline - kCellAscent * at.size;
    auto sheet_of_row = [&](uint32_t row) { return SheetAt(line_top + above + row * wrap_.pitch); };
    // The row of the cell at x, and where it lands in that row.
    auto row_of = [&](double x) -> std::pair<uint32_t, double> {
      if (at.cell <= 0 || x + at.cell <= first_end + kSlackTwips) return {0, x};
      const double past = std::max(0.0, x - first_end);
      const auto k = static_cast<uint32_t>(std::floor(past / span + 1e-9));
      return {k + 1, indent + (past - k * span)};
    };
    double x = at.x;
    std::size_t start = 0;
    uint32_t cells = 0;
    uint32_t row = 0;
    double landed = 0;
    std::tie(row, landed) = row_of(x);
    // A run none of whose rows lies on this sheet is passed over whole.
    const uint32_t last_row = row_of(x + std::max<uint32_t>(at.cells, 1) * at.cell - at.cell).first;
    if (sheet_of_row(row) > sheet_ || sheet_of_row(last_row) < sheet_) return;
    auto flush = [&](std::size_t end) {
      if (end <= start || sheet_of_row(row) != sheet_) return;
      const double baseline = at.baseline + above + row * wrap_.pitch - offset_;
      if (row > 0) Mark(baseline, at);
      behind_->SetPosition(Twips(baseline - kCellAscent * at.size), Twips(landed));
      const std::u16string_view piece = units.substr(start, end - start);
      if (c.kind == Call::kStruckRun) {
        behind_->WriteStruckRun(piece, (c.c & kStruckHighlighted) != 0, c.c & ~kStruckHighlighted);
      } else {
        behind_->WriteRun(piece, c.kind == Call::kHighlightedRun);
      }
    };
    for (std::size_t i = 0; i < units.size();) {
      const CodePoint cp = CodePointAt(units, i);
      const uint32_t n = ClassifyCodePoint(cp.value).cells;
      if (n > 0) {
        const auto [r, where] = row_of(x + cells * at.cell);
        if (r != row) {
          flush(i);
          start = i;
          row = r;
          landed = where;
        }
      }
      cells += n;
      i += cp.units;
    }
    flush(units.size());
  }

  // A held bit image where it lies, moved down as its line is, when it
  // lies on this sheet.
  void ReplayImage(std::size_t k) {
    HeldImage& held = page_images_[k];
    const double top = held.top + RowsAbove(held.baseline) * wrap_.pitch;
    if (SheetAt(top) != sheet_) return;
    behind_->SetPosition(Twips(top - offset_), Twips(held.x));
    held.image.data = held.bytes;
    behind_->DrawBitImage(held.image);
  }

  // The mark at the start of the row whose baseline is given, once.
  void Mark(double baseline, const RunAt& at) {
    if (std::find(marked_.begin(), marked_.end(), baseline) != marked_.end()) return;
    marked_.push_back(baseline);
    behind_->SetPosition(Twips(baseline - kCellAscent * at.size),
                         Twips(Indent(at.cell) - kMarkCells * at.cell));
    behind_->WriteRun(kContinuedMark, false);
  }

  static uint32_t Twips(double v) { return static_cast<uint32_t>(std::lround(std::max(0.0, v))); }

  struct Shift {
    double baseline;
    uint32_t rows;
  };

  OutputOptions options_;
  std::unique_ptr<OutputSink> behind_;
  std::vector<PageFit> fits_;

  PageFonts fonts_;

  // The open page: its calls and what they draw where. Reused from page to
  // page, so that a document of like pages allocates nothing once the
  // first few are through.
  bool page_open_ = false;
  bool streaming_ = false;  // its first calls went on; the rest follow as they come
  std::vector<Call> calls_;
  std::u16string text_;
  std::vector<FontBinding> page_bindings_;
  // A bit image held with its own copy of the data.
  struct HeldImage {
    BitImage image;
    std::vector<uint8_t> bytes;
    double x = 0;  // where it was measured: its left edge, its top, its line's baseline
    double top = 0;
    double baseline = 0;
  };
  std::vector<HeldImage> page_images_;
  std::vector<Line> lines_;
  PagePen pen_;
  double top_ = 0;
  double left_ = 0;
  bool positioned_ = false;
  double right_ = 0;
  double bottom_ = 0;
  uint32_t columns_ = 0;
  double smallest_size_ = 0;  // of the fonts its runs are drawn in
  double pitch_ = 0;          // the last move down a line
  RunAt last_run_{};
  std::vector<RunAt> runs_;  // of the held runs, in order
  Wrap wrap_;
  std::vector<Shift> shifts_;
  std::vector<std::size_t> order_;  // the page's lines, top to bottom
  std::vector<double> marked_;      // baselines of rows marked so far
  uint32_t sheet_ = 0;              // the sheet being handed on, of the page
  double offset_ = 0;               // how far up it moves what it shows
  // The pages set on more than one sheet, in order: the first of their
  // sheets, the page, its count of sheets, and the sheets more than pages
  // up to its last.
  struct Continued {
    uint32_t first;
    uint32_t page;
    uint32_t count;
    uint32_t extra;
  };
  std::vector<Continued> continued_;
};

}  // namespace

double FitScale(double width, double height, double paper_width, double paper_height) {
  // A twentieth of a twip is no reason to draw a page smaller.
  constexpr double kSlack = 0.05;
  double scale = 1;
  if (width > paper_width + kSlack) scale = std::min(scale, paper_width / width);
  if (height > paper_height + kSlack) scale = std::min(scale, paper_height / height);
  return scale;
}

std::unique_ptr<OutputSink> MakeFitSink(const OutputOptions& options,
                                        std::unique_ptr<OutputSink> (*make)(const OutputOptions&,
                                                                            std::string*),
                                        std::string* error) {
  auto fit = std::make_unique<FitSink>(options);
  OutputOptions behind = options;
  const FitSink* decides = fit.get();
  behind.page_scale = [decides](uint32_t n) { return decides->ScaleOf(n); };
  behind.sheet_of = [decides](uint32_t n) { return decides->SheetOf(n); };
  // The sink behind asks for the file of each sheet it draws.
  if (options.page_target) {
    behind.page_target = [decides, page_target = options.page_target](uint32_t n) {
      return page_target(decides->SheetOf(n).page);
    };
  }
  if (options.page_path) {
    behind.page_path = [decides, page_path = options.page_path,
                        sheet_path = options.sheet_path](uint32_t n) {
      const Sheet sheet = decides->SheetOf(n);
      if (sheet.index == 0) return page_path(sheet.page);
      return sheet_path ? sheet_path(sheet.page, sheet.index)
                        : SheetPath(page_path(sheet.page), sheet.index);
    };
  }
  std::unique_ptr<OutputSink> sink = make(behind, error);
  if (!sink) return nullptr;
  fit->set_behind(std::move(sink));
  return fit;
}

}  // namespace kxv::bdt

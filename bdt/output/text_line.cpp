/*
 * Builds one line under a moving cursor and hands it out as UTF-8. Units are simply appended while
 * the cursor stands at the line's end; the first put anywhere else lays them out in cells, where
 * overprints and wide characters are settled. The line then stays in cells until TakeUtf8 empties
 * it.
 */
#include "bdt/output/text_line.h"

#include "bdt/include/kxv/code_points.h"
#include "bdt/output/char_cells.h"

namespace kxv::bdt {

namespace {

bool IsBlank(char32_t c) { return c == 0 || c == U' '; }

// What shows of `below` struck over by `above`.
char32_t Overprint(char32_t below, char32_t above) {
  if (IsBlank(below)) return above;
  // An underscore below needs no test: 'A' over '_' falls through to the last return and shows
  // 'A'.
  if (IsBlank(above) || above == U'_' || above == below) return below;
  return above;
}

// The cells of a character; the printable Latin-1 ones take one, which
// spares the lookup for most text.
uint8_t CellsOf(char32_t c) {
  if ((c > 0x20 && c < 0x7F) || (c > 0xA0 && c <= 0xFF && c != 0xAD)) return 1;
  return ClassifyCodePoint(c).cells;
}

}  // namespace

void TextLine::Put(std::u16string_view units) {
  if (!in_cells_ && cursor_ == plain_cells_) {
    for (std::size_t i = 0; i < units.size();) {
      const CodePoint cp = CodePointAt(units, i);
      plain_cells_ += CellsOf(cp.value);
      i += cp.units;
    }
    plain_.append(units);
    cursor_ = plain_cells_;
    return;
  }
  if (!in_cells_) ToCells();
  for (std::size_t i = 0; i < units.size();) {
    const CodePoint cp = CodePointAt(units, i);
    PutChar(cp.value, units.substr(i, cp.units), CellsOf(cp.value));
    i += cp.units;
  }
}

void TextLine::Tab() {
  // A cursor on a stop goes to the next one: 7 gives 8, 8 gives 16.
  const std::size_t stop = (cursor_ / 8 + 1) * 8;
  if (!in_cells_ && cursor_ == plain_cells_) {
    plain_.append(stop - cursor_, u' ');
    plain_cells_ = stop;
  }
  cursor_ = stop;
}

void TextLine::ToCells() {
  const std::size_t cursor = cursor_;
  // Set before Put, which would otherwise find the cursor away from the end and call back here
  // without end.
  in_cells_ = true;
  cursor_ = 0;
  Put(plain_);
  cursor_ = cursor;
}

void TextLine::AddMarks(Cell& cell, std::u16string_view units) {
  // A cell's marks stay together at the end of marks_.
  if (cell.marks_size == 0 || cell.marks_at + cell.marks_size != marks_.size()) {
    const std::u16string old = marks_.substr(cell.marks_at, cell.marks_size);
    cell.marks_at = static_cast<uint32_t>(marks_.size());
    marks_ += old;
  }
  marks_.append(units);
  cell.marks_size += static_cast<uint32_t>(units.size());
}

void TextLine::PutChar(char32_t c, std::u16string_view units, uint8_t cells) {
  if (cells == 0) {
    // A mark or a control unit goes with the character before it.
    if (cursor_ == 0) {
      lead_.append(units);
      return;
    }
    std::size_t k = cursor_ - 1;
    if (k >= cells_.size()) cells_.resize(k + 1);
    // After a wide character the cursor follows its second cell, but marks belong to its first.
    if (cells_[k].second && k > 0) --k;
    AddMarks(cells_[k], units);
    return;
  }
  if (cursor_ == cells_.size()) {
    // The common case: the line grows at its end.
    cells_.push_back(Cell{c});
    if (cells == 2) cells_.push_back(Cell{0, true});
    cursor_ += cells;
    return;
  }
  // Fills a gap left by a tab with cells never put. It comes before `at` is taken, since resizing
  // may move the cells.
  if (cells_.size() < cursor_ + cells) cells_.resize(cursor_ + cells);
  const auto width_at = [&](std::size_t k) -> std::size_t {
    return k + 1 < cells_.size() && cells_[k + 1].second ? 2 : 1;
  };
  Cell& at = cells_[cursor_];
  if (!at.second && at.c != 0 && width_at(cursor_) == cells) {
    const char32_t shown = Overprint(at.c, c);
    // Marks go with the character they were put on: an underscore over it keeps them, another
    // character drops them.
    if (shown != at.c) at.marks_size = 0;
    at.c = shown;
  } else {
    // Over part of a wide character: the whole of it gives way.
    const std::size_t end = cursor_ + cells;
    // No half of a wide character may remain. With one in cells 4 and 5, a narrow character put at
    // 5 empties 4, and one put at 4 empties 5.
    if (at.second && cursor_ > 0) cells_[cursor_ - 1] = Cell{};
    if (end < cells_.size() && cells_[end].second) cells_[end] = Cell{};
    at = Cell{c};
    if (cells == 2) cells_[cursor_ + 1] = Cell{0, true};
  }
  cursor_ += cells;
}

void TextLine::TakeUtf8(std::string& out) {
  if (!in_cells_) {
    AppendUtf16AsUtf8(out, plain_);
    plain_.clear();
    plain_cells_ = 0;
    cursor_ = 0;
    return;
  }
  in_cells_ = false;
  plain_.clear();
  plain_cells_ = 0;
  AppendUtf16AsUtf8(out, lead_);
  const std::u16string_view marks = marks_;
  for (const Cell& cell : cells_) {
    if (!cell.second) {
      const char32_t c = cell.c == 0 ? U' ' : cell.c;
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else {
        AppendUtf8(out, c);
      }
    }
    if (cell.marks_size != 0) {
      AppendUtf16AsUtf8(out, marks.substr(cell.marks_at, cell.marks_size));
    }
  }
  cells_.clear();
  marks_.clear();
  lead_.clear();
  cursor_ = 0;
}

}  // namespace kxv::bdt

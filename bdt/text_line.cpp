/*
 * Builds a line of text in character cells, so that characters struck over one another merge
 * before output. Put splits UTF-16 into code points, and PutChar lays each at the cursor, merging
 * with or replacing what stands there. TakeUtf8 writes the cells in order and empties the line for
 * reuse.
 */
#include "bdt/text_line.h"

#include "bdt/char_cells.h"
#include "bdt/code_points.h"

namespace kxv::bdt {

namespace {

bool IsBlank(char32_t c) { return c == 0 || c == U' '; }

// What shows of `below` struck over by `above`.
char32_t Overprint(char32_t below, char32_t above) {
  if (IsBlank(below)) return above;
  // An underscore loses in either order: _ over A keeps A here, and A over _ falls through to A.
  if (IsBlank(above) || above == U'_' || above == below) return below;
  return above;
}

}  // namespace

void TextLine::Put(std::u16string_view units) {
  for (std::size_t i = 0; i < units.size();) {
    const CodePoint cp = CodePointAt(units, i);
    const CellClass cls = ClassifyCodePoint(cp.value);
    PutChar(cp.value, units.substr(i, cp.units), cls.cells);
    i += cp.units;
  }
}

void TextLine::PutChar(char32_t c, std::u16string_view units, uint8_t cells) {
  if (cells == 0) {
    // A mark or a control unit goes with the character before it.
    if (cursor_ == 0) {
      lead_.append(units);
    } else {
      std::size_t k = cursor_ - 1;
      // Marks belong on a wide character's first cell, not its second.
      if (k < cells_.size() && cells_[k].second && k > 0) --k;
      if (k >= cells_.size()) cells_.resize(k + 1);
      cells_[k].marks.append(units);
    }
    return;
  }
  if (cells_.size() < cursor_ + cells) cells_.resize(cursor_ + cells);
  const auto width_at = [&](std::size_t k) -> std::size_t {
    return k + 1 < cells_.size() && cells_[k + 1].second ? 2 : 1;
  };
  Cell& at = cells_[cursor_];
  if (!at.second && at.c != 0 && width_at(cursor_) == cells) {
    const char32_t shown = Overprint(at.c, c);
    if (shown != at.c) at.marks.clear();
    at.c = shown;
  } else {
    // Over part of a wide character: the whole of it gives way.
    const std::size_t end = cursor_ + cells;
    if (at.second && cursor_ > 0) cells_[cursor_ - 1] = Cell{};
    // A narrow character put on the first half of a wide one at cells 4 and 5 has end 5, so cell 5
    // is blanked.
    if (end < cells_.size() && cells_[end].second) cells_[end] = Cell{};
    at = Cell{c, false, {}};
    if (cells == 2) cells_[cursor_ + 1] = Cell{0, true, {}};
  }
  cursor_ += cells;
}

void TextLine::TakeUtf8(std::string& out) {
  AppendUtf16AsUtf8(out, lead_);
  for (const Cell& cell : cells_) {
    if (cell.second) {
      AppendUtf16AsUtf8(out, cell.marks);
      continue;
    }
    // A cell holding 0 still takes up a column, so it becomes a space.
    AppendUtf8(out, cell.c == 0 ? U' ' : cell.c);
    AppendUtf16AsUtf8(out, cell.marks);
  }
  cells_.clear();
  lead_.clear();
  cursor_ = 0;
}

}  // namespace kxv::bdt

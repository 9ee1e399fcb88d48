// One line of the plain-text output as the printer's cells: characters
// are put at a cursor counted in cells from the line's start, a wide
// character taking two, and what is put over a cell overprints it. The
// line is written out at its end.
//
// A cell struck twice shows one character, read as a pager reads an
// overstrike: the same character twice is that character, an underscore
// with a character is the character (underlined on paper), a blank under
// or over a character is the character, and of two other characters the
// later one shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kxv::bdt {

class TextLine {
 public:
  // Puts the run's characters from the cursor on, moving it past them.
  void Put(std::u16string_view units);
  // The next stop of every 8 cells from the line's start.
  void Tab();
  // One cell back, never before the line's start.
  void Back() {
    if (cursor_ > 0) --cursor_;
  }
  void ToStart() { cursor_ = 0; }

  // Appends the line as UTF-8 to `out`: the cells up to the last one put,
  // those never put as blanks. Empties the line.
  void TakeUtf8(std::string& out);

 private:
  struct Cell {
    char32_t c = 0;         // 0: never put, or a wide character's second cell
    bool second = false;    // the second cell of a wide character
    uint32_t marks_at = 0;  // in marks_: units that take no cell, after it
    uint32_t marks_size = 0;
  };
  void PutChar(char32_t c, std::u16string_view units, uint8_t cells);
  void AddMarks(Cell& cell, std::u16string_view units);
  // Lays the units put so far out in cells, for an overprint.
  void ToCells();

  // Until something is put before the line's end, the line is its units
  // and the cells they take, which costs less than cells.
  bool in_cells_ = false;
  std::u16string plain_;
  std::size_t plain_cells_ = 0;

  std::vector<Cell> cells_;
  std::u16string marks_;
  std::u16string lead_;  // cell-less units before any cell
  std::size_t cursor_ = 0;
};

}  // namespace kxv::bdt

// Lengths and paper sizes as users write them on the command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kxv::viewer {

// A length with its unit, "1in", "12.7mm" or "36pt", in 1/1440 inch,
// rounded to the nearest unit. Throws Error for a missing or unknown unit,
// a negative value or one of 1000 inches or more.
uint32_t ParseLengthTwips(std::string_view text);

struct PaperSize {
  double width_pt = 0;  // 1/72 inch
  double height_pt = 0;
};

// A paper's name (any case): letter, legal, executive, tabloid, ledger,
// a3, a4, a5, b5, fanfold (14 7/8 x 11 in, the wide continuous form of
// line printers) and fanfold-narrow (8.5 x 11 in); or "WxH" with the unit
// in, mm or cm after the height, such as "8.5x11in" or "21x29.7cm".
// Throws Error otherwise.
PaperSize ParsePaper(std::string_view text);

// The system's paper, as libpaper finds it: PAPERSIZE, else the file that
// PAPERCONF names or /etc/papersize; else Letter. A name that neither
// ParsePaper nor libpaper knows gives Letter too.
PaperSize SystemPaper();

// The system's paper as a text ParsePaper reads: its name where ParsePaper
// knows it, else its size ("7.17x10.12in"), else "letter".
std::string SystemPaperName();

// Width and height exchanged.
PaperSize Landscape(PaperSize paper);

// The paper every command draws on: the one `asked` names, else the
// system's; turned sideways for `landscape`. Throws Error as ParsePaper.
PaperSize PaperFor(std::string_view asked, bool landscape);

}  // namespace kxv::viewer

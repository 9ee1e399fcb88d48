// One page's content stream as it is built: highlight boxes, and glyphs
// placed one by one where the grid wants them. Coordinates are PDF's:
// points from the page's bottom left corner.
//
// Lines of glyphs move the text position relative to the line before
// (with the leading when lines follow each other down the page), and
// carry their horizontal scale as the text's horizontal scaling, so that
// a page of lines costs a few bytes a line beyond its glyphs' codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kxv::bdt {

class PdfContent {
 public:
  // A new, empty page.
  void Clear();
  // Everything after is drawn `scale` times its size about the origin.
  void Scale(double scale);
  // A box in the highlight colour, over what was drawn before and under
  // what follows.
  void Box(double x, double y, double width, double height);
  // A box in the text's colour (an underline), over what was drawn.
  void Rule(double x, double y, double width, double height);
  // A box in the colour `rgb` (0xRRGGBB), as Box.
  void ColorBox(double x, double y, double width, double height, uint32_t rgb);
  // The text's colour from now on, 0xRRGGBB (0, black, on a new page).
  void SetColor(uint32_t rgb) {
    if (rgb != color_) ChangeColor(rgb);
  }

  // The image /Im<image> of the page over the box whose bottom left
  // corner is (x, y), `width` by `height` points, in the fill colour.
  void Image(int image, double x, double y, double width, double height);

  // Starts a line of glyphs in the font /F<font> of the page, its origin
  // at (x, y), one unit of its text space `sx` points wide and `sy` high.
  // `bold` thickens the outlines by stroking them too.
  void BeginGlyphs(int font, double sx, double sy, double x, double y, bool bold);
  // The glyph shown by `code` (two bytes), `width` thousandths of a text
  // space unit wide, starting `at` thousandths of a unit from the line's
  // origin.
  void Glyph(uint16_t code, double width, double at) {
    // Most glyphs of a line follow the one before and need no escape.
    const double gap = at - pen_;
    const auto high = static_cast<char>(code >> 8);
    const auto low = static_cast<char>(code & 0xFF);
    if (in_string_ && gap <= kSlack && gap >= -kSlack && !NeedsEscape(high) && !NeedsEscape(low)) {
      const char bytes[2] = {high, low};
      out_.append(bytes, 2);
      pen_ = at + width;
      return;
    }
    PlaceGlyph(code, width, at);
  }
  void EndGlyphs();

  // A whole line of glyphs that follow each other from its origin, as
  // BeginGlyphs takes it: `string` is the bytes of their codes as a
  // literal string holds them (escaped, without its parentheses).
  void GlyphLine(int font, double sx, double sy, double x, double y, bool bold,
                 std::string_view string);

  // What lies between these two is copied as `utf8`, whatever its glyphs
  // stand for. Only outside a line of glyphs.
  void BeginActualText(std::string_view utf8);
  void EndActualText();

  // The stream's bytes; ends an open text object.
  const std::string& Finish();

  // Whether the byte `c` of a code must be escaped in a literal string.
  static constexpr bool NeedsEscape(char c) {
    // '(' and ')' are 0x28 and 0x29, '\\' 0x5C, CR 0x0D.
    const auto b = static_cast<unsigned char>(c);
    return (b | 1) == 0x29 || b == 0x5C || b == 0x0D;
  }

 private:
  void ChangeColor(uint32_t rgb);
  // The operators that give fill (and stroke) the text's colour again.
  std::string ColorOperators(uint32_t rgb) const;
  // Closer than this (thousandths of a unit: at 12 points, 0.006 points)
  // a glyph stands where the previous one's width put it.
  static constexpr double kSlack = 0.5;
  // Glyph, when the glyph opens a string or moves the pen.
  void PlaceGlyph(uint16_t code, double width, double at);
  // A filled rectangle between the operators `before` and `after`.
  void Fill(std::string_view before, double x, double y, double width, double height,
            std::string_view after);
  // Ends the text object, if one is open.
  void EndText();
  // The text state a line of glyphs needs, in a text object. Answers
  // whether the line starts one leading below the last one at its left
  // edge, the move left to the caller; any other move is written.
  bool StartLine(int font, double sx, double sy, double x, double y, bool bold);
  // The operators for the font, the unit and the stroke of a line.
  void SetTextState(int font, double sx, double sy, bool bold);

  std::string out_;
  bool in_text_ = false;
  bool in_glyphs_ = false;
  bool in_string_ = false;  // a string of the line's TJ array is open
  // The text state, which lasts from one text object to the next: the
  // font (0 before the first Tf) and its size, the horizontal scaling and
  // the leading, in thousandths (of a point, of a percent).
  int font_ = 0;
  int64_t size_ = 0;
  int64_t scaling_ = 100000;
  int64_t leading_ = 0;
  bool bold_ = false;
  double unit_width_ = 0;  // as the last line asked for them
  double unit_height_ = 0;
  // Where the text object's last line starts, in thousandths of a point.
  int64_t line_x_ = 0;
  int64_t line_y_ = 0;
  bool shown_ = false;  // glyphs were shown since the text position was there
  double pen_ = 0;      // thousandths of a unit from the origin
  uint32_t color_ = 0;
};

}  // namespace kxv::bdt

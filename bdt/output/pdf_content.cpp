#include "bdt/output/pdf_content.h"

#include <cmath>

#include "bdt/output/pdf_syntax.h"

namespace kxv::bdt {

namespace {

void AppendCodeByte(std::string& out, char c) {
  if (c == '(' || c == ')' || c == '\\' || c == '\r') {
    out.push_back('\\');
    if (c == '\r') c = 'r';
  }
  out.push_back(c);
}

}  // namespace

void PdfContent::Clear() {
  out_.clear();
  in_text_ = in_glyphs_ = in_string_ = bold_ = false;
  font_ = 0;
  size_ = 0;
  unit_width_ = unit_height_ = 0;
  scaling_ = 100000;
  leading_ = 0;
  color_ = 0;
}

void PdfContent::Scale(double scale) {
  if (in_glyphs_) EndGlyphs();
  AppendNumber(out_, scale);
  out_ += " 0 0 ";
  AppendNumber(out_, scale);
  out_ += " 0 0 cm\n";
}

void PdfContent::Box(double x, double y, double width, double height) {
  if (color_ == 0) {
    Fill("1 0.86 0 rg ", x, y, width, height, " re f 0 g\n");
  } else {
    Fill("1 0.86 0 rg ", x, y, width, height, " re f\n" + ColorOperators(color_));
  }
}

void PdfContent::ColorBox(double x, double y, double width, double height, uint32_t rgb) {
  std::string before = ColorOperators(rgb);
  before.back() = ' ';
  Fill(before, x, y, width, height, " re f\n" + ColorOperators(color_));
}

std::string PdfContent::ColorOperators(uint32_t rgb) const {
  std::string out;
  for (const char* op : {" rg ", " RG\n"}) {
    for (int shift : {16, 8, 0}) {
      AppendNumber(out, static_cast<double>(rgb >> shift & 0xFF) / 255);
      if (shift != 0) out.push_back(' ');
    }
    out += op;
  }
  return out;
}

void PdfContent::ChangeColor(uint32_t rgb) {
  if (in_glyphs_) EndGlyphs();
  out_ += ColorOperators(rgb);
  color_ = rgb;
}

void PdfContent::Rule(double x, double y, double width, double height) {
  Fill("", x, y, width, height, " re f\n");
}

void PdfContent::Fill(std::string_view before, double x, double y, double width, double height,
                      std::string_view after) {
  EndText();
  out_.append(before);
  AppendNumber(out_, x);
  out_.push_back(' ');
  AppendNumber(out_, y);
  out_.push_back(' ');
  AppendNumber(out_, width);
  out_.push_back(' ');
  AppendNumber(out_, height);
  out_.append(after);
}

void PdfContent::Image(int image, double x, double y, double width, double height) {
  EndText();
  out_.append("q ");
  AppendNumber(out_, width);
  out_.append(" 0 0 ");
  AppendNumber(out_, height);
  out_.push_back(' ');
  AppendNumber(out_, x);
  out_.push_back(' ');
  AppendNumber(out_, y);
  out_.append(" cm /Im");
  AppendInt(out_, image);
  out_.append(" Do Q\n");
}

void PdfContent::EndText() {
  if (in_glyphs_) EndGlyphs();
  if (in_text_) {
    out_.append("ET\n");
    in_text_ = false;
  }
}

void PdfContent::SetTextState(int font, double sx, double sy, bool bold) {
  unit_width_ = sx;
  unit_height_ = sy;
  if (!(sy > 0)) sy = 1;
  const int64_t size = Milli(sy);
  if (font != font_ || size != size_) {
    out_.append("/F");
    AppendInt(out_, font);
    out_.push_back(' ');
    AppendMilli(out_, size);
    out_.append(" Tf\n");
    font_ = font;
    size_ = size;
  }
  const int64_t scaling = Milli(sx / sy * 100);
  if (scaling != scaling_) {
    AppendMilli(out_, scaling);
    out_.append(" Tz\n");
    scaling_ = scaling;
  }
  if (bold != bold_) {
    // The stroke is as wide as a twentieth of the size, half of it
    // outside the outline.
    if (bold) {
      AppendNumber(out_, sy / 20);
      out_.append(" w 2 Tr\n");
    } else {
      out_.append("0 Tr\n");
    }
    bold_ = bold;
  }
}

bool PdfContent::StartLine(int font, double sx, double sy, double x, double y, bool bold) {
  if (in_glyphs_) EndGlyphs();
  if (!in_text_) {
    out_.append("BT\n");
    in_text_ = true;
    line_x_ = line_y_ = 0;
    shown_ = false;
  }
  // The font's size is the height of a unit, and the horizontal scaling
  // makes the unit as wide as asked; most lines keep those of the last.
  if (font != font_ || sx != unit_width_ || sy != unit_height_ || bold != bold_) {
    SetTextState(font, sx, sy, bold);
  }
  // Moves between thousandths of a point, as they are written, so that
  // the lines of a page stand exactly where absolute positions would put
  // them however many moves led there.
  const int64_t to_x = Milli(x);
  const int64_t to_y = Milli(y);
  const int64_t dx = to_x - line_x_;
  const int64_t dy = to_y - line_y_;
  line_x_ = to_x;
  line_y_ = to_y;
  // What was shown since the last move took the text position along its
  // line: a line at the same origin moves back to it.
  const bool away = shown_;
  shown_ = true;
  if (dx == 0 && dy == 0 && !away) return false;
  // A few lines down at the leading (past blank lines) are that many T*.
  constexpr int64_t kMostSkipped = 4;
  if (dx == 0 && leading_ > 0 && dy < 0 && -dy % leading_ == 0 && -dy / leading_ <= kMostSkipped) {
    for (int64_t k = -dy / leading_; k > 1; --k) out_.append("T*\n");
    return true;
  }
  AppendMilli(out_, dx);
  out_.push_back(' ');
  AppendMilli(out_, dy);
  if (dx == 0 && dy < 0) {
    // A move straight down sets the leading the next lines follow.
    out_.append(" TD\n");
    leading_ = -dy;
  } else {
    out_.append(" Td\n");
  }
  return false;
}

void PdfContent::BeginGlyphs(int font, double sx, double sy, double x, double y, bool bold) {
  if (StartLine(font, sx, sy, x, y, bold)) out_.append("T*");
  out_.push_back('[');
  in_glyphs_ = true;
  in_string_ = false;
  pen_ = 0;
}

void PdfContent::GlyphLine(int font, double sx, double sy, double x, double y, bool bold,
                           std::string_view string) {
  const bool next = StartLine(font, sx, sy, x, y, bold);
  out_.push_back('(');
  out_.append(string);
  out_.append(next ? ")'\n" : ")Tj\n");
}

void PdfContent::PlaceGlyph(uint16_t code, double width, double at) {
  const double gap = at - pen_;
  if (gap > kSlack || gap < -kSlack) {
    if (in_string_) out_.push_back(')');
    AppendNumber(out_, -gap);
    in_string_ = false;
  }
  char bytes[5];
  std::size_t n = 0;
  if (!in_string_) {
    bytes[n++] = '(';
    in_string_ = true;
  }
  for (const char c : {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}) {
    if (NeedsEscape(c)) {
      out_.append(bytes, n);
      n = 0;
      AppendCodeByte(out_, c);
    } else {
      bytes[n++] = c;
    }
  }
  out_.append(bytes, n);
  pen_ = at + width;
}

void PdfContent::EndGlyphs() {
  if (!in_glyphs_) return;
  if (in_string_) out_.push_back(')');
  out_.append("]TJ\n");
  in_glyphs_ = in_string_ = false;
}

void PdfContent::BeginActualText(std::string_view utf8) {
  if (in_glyphs_) EndGlyphs();
  out_.append("/Span<</ActualText<FEFF");
  AppendUtf16Hex(out_, utf8);
  out_.append(">>>BDC\n");
}

void PdfContent::EndActualText() {
  if (in_glyphs_) EndGlyphs();
  out_.append("EMC\n");
}

const std::string& PdfContent::Finish() {
  EndText();
  return out_;
}

}  // namespace kxv::bdt

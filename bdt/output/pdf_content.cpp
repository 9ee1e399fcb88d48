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
  if (in_glyphs_) EndGlyphs();
  if (in_text_) {
    out_.append("ET\n");
    in_text_ = false;
  }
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
  if (in_glyphs_) EndGlyphs();
  if (in_text_) {
    out_.append("ET\n");
    in_text_ = false;
  }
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

void PdfContent::BeginGlyphs(int font, double sx, double sy, double x, double y, bool bold) {
  if (in_glyphs_) EndGlyphs();
  if (!in_text_) {
    out_.append("BT\n");
    in_text_ = true;
  }
  if (font != font_) {
    out_.append("/F");
    AppendInt(out_, font);
    out_.append(" 1 Tf\n");
    font_ = font;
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
  AppendNumber(out_, sx);
  out_.append(" 0 0 ");
  AppendNumber(out_, sy);
  out_.push_back(' ');
  AppendNumber(out_, x);
  out_.push_back(' ');
  AppendNumber(out_, y);
  out_.append(" Tm\n[");
  in_glyphs_ = true;
  in_string_ = false;
  pen_ = 0;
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

void PdfContent::Codes(const uint16_t* codes, std::size_t n, double advance) {
  if (n == 0) return;
  // The first one where the pen is, the rest after it: bytes go through
  // a buffer of the stack rather than one by one into the stream.
  Glyph(codes[0], 0, pen_);
  char buffer[512];
  std::size_t used = 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (used > sizeof buffer - 4) {
      out_.append(buffer, used);
      used = 0;
    }
    const auto high = static_cast<char>(codes[k] >> 8);
    const auto low = static_cast<char>(codes[k] & 0xFF);
    if (!NeedsEscape(high) && !NeedsEscape(low)) {
      buffer[used] = high;
      buffer[used + 1] = low;
      used += 2;
      continue;
    }
    for (const char c : {high, low}) {
      if (NeedsEscape(c)) {
        buffer[used++] = '\\';
        buffer[used++] = c == '\r' ? 'r' : c;
      } else {
        buffer[used++] = c;
      }
    }
  }
  out_.append(buffer, used);
  pen_ += advance;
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
  if (in_glyphs_) EndGlyphs();
  if (in_text_) {
    out_.append("ET\n");
    in_text_ = false;
  }
  return out_;
}

}  // namespace kxv::bdt

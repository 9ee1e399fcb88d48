/*
 * Turns the calls made on a sink into a list of text lines, one per call in the order they came,
 * each written like a function call with its arguments. Add is the single way into calls_; it
 * stores the text with the UTF-16 units of a run and the imaging state at that moment. Texts,
 * PageTexts and CountOf read the list back by comparing these texts, so a changed spelling in a
 * recording method changes what they find.
 */
#include "bdt/output/recording_sink.h"

#include <cstdio>
#include <utility>

#include "bdt/include/kxv/code_points.h"

namespace kxv::bdt {

namespace {

void AppendEscape(std::string& out, char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(c));
  out += buf;
}

}  // namespace

std::string RecordingSink::Printable(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // A surrogate pair joined into one character: D83D DE00 gives 10000 + (3D << 10) + 200 =
      // 1F600, all in hex. The second unit is then skipped.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
      AppendUtf8(out, c);
    } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
      // Control characters, and surrogates without a partner, which have no valid UTF-8 form, are
      // shown as escapes.
      AppendEscape(out, c);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::vector<std::string> RecordingSink::Texts() const {
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const auto& c : calls_) out.push_back(c.text);
  return out;
}

// Pages count from 0, and the begin and end calls are part of the result. Calls between pages are
// left out, and a page that was not recorded gives an empty list.
std::vector<std::string> RecordingSink::PageTexts(std::size_t page) const {
  std::vector<std::string> out;
  std::size_t seen = 0;
  bool inside = false;
  for (const auto& c : calls_) {
    if (c.text == "PAG_Begin(0)") {
      // A page without its end call stops where the next one begins.
      if (inside) break;
      if (seen++ == page) inside = true;
    }
    if (inside) {
      out.push_back(c.text);
      if (c.text == "PAG_End()") break;
    }
  }
  return out;
}

// The prefix decides how wide the count is: "PTX_Write" also counts highlighted and struck runs,
// "PTX_Write(" only plain ones. An empty prefix counts all calls.
std::size_t RecordingSink::CountOf(std::string_view prefix) const {
  std::size_t n = 0;
  for (const auto& c : calls_) {
    if (std::string_view(c.text).substr(0, prefix.size()) == prefix) ++n;
  }
  return n;
}

void RecordingSink::Add(std::string text, std::u16string units) {
  calls_.push_back(RecordedCall{std::move(text), std::move(units), imaging_});
}

void RecordingSink::Imaging(bool on) {
  // Set before Add, so the entry for the switch already carries the new state.
  imaging_ = on;
  Add(on ? "DOC_Imaging(1)" : "DOC_Imaging(0)");
}
void RecordingSink::BeginDocument() { Add("DOC_Begin()"); }
void RecordingSink::EndDocument() { Add("DOC_End()"); }
void RecordingSink::BeginPage() { Add("PAG_Begin(0)"); }
void RecordingSink::EndPage() { Add("PAG_End()"); }
void RecordingSink::SetPosition(uint32_t top, uint32_t left) {
  Add("PPS_SetPos(" + std::to_string(top) + "," + std::to_string(left) + ")");
}
void RecordingSink::MoveInline(uint32_t inline_pos) {
  Add("PPS_AMI(" + std::to_string(inline_pos) + ")");
}
// The advance is signed: -12 is recorded as PPS_RMB(-12).
void RecordingSink::MoveBaseline(int32_t advance) {
  Add("PPS_RMB(" + std::to_string(advance) + ")");
}
void RecordingSink::MoveToTabStop(uint32_t margin) {
  Add("PPS_Tab(" + std::to_string(margin) + ")");
}
void RecordingSink::MoveBackCell(uint32_t margin) {
  Add("PPS_BackCell(" + std::to_string(margin) + ")");
}
void RecordingSink::SetSpaceIncrement(int32_t value) {
  Add("PTX_SVI(" + std::to_string(value) + ")");
}
void RecordingSink::SetCharAdjustment(int32_t value) {
  Add("PTX_SIA(" + std::to_string(value) + ")");
}
void RecordingSink::SetTextAttributes(uint32_t attributes, uint32_t foreground,
                                      uint32_t background) {
  Add("PTX_SetAttributes(" + std::to_string(attributes) + "," + std::to_string(foreground) + "," +
      std::to_string(background) + ")");
}

void RecordingSink::SetTextColor(uint32_t color) {
  Add("PTX_SetTextColor(" + std::to_string(color) + ")");
}
void RecordingSink::SetTextOrientation(int32_t orientation, int32_t angle) {
  Add("PTX_SetTextOrientation(" + std::to_string(orientation) + "," + std::to_string(angle) + ")");
}
// The zeros are fixed text that keeps the argument positions; only the face, code page, two ids
// and size come from the binding.
void RecordingSink::BindFont(const FontBinding& b) {
  Add("FNT_MapObj(\"" + Printable(b.face) + "\"," + std::to_string(b.code_page) + ",0," +
      std::to_string(b.local_id) + "," + std::to_string(b.font_id) + ",0,0," +
      std::to_string(b.size) + ",0,0,0)");
}
void RecordingSink::SelectFont(uint16_t local_id) {
  Add("FNT_SCFL(" + std::to_string(local_id) + ")");
}
void RecordingSink::WriteRun(std::u16string_view units, bool highlighted) {
  std::string text = highlighted ? "PTX_WriteHilited(\"" : "PTX_Write(\"";
  text += Printable(units);
  text += "\")";
  Add(std::move(text), std::u16string(units));
}

void RecordingSink::WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t style) {
  std::string text = "PTX_WriteStruck(\"";
  text += Printable(units);
  // Highlighting is the last argument here, after the style, where WriteRun puts it in the call's
  // name.
  text += "\"," + std::to_string(style) + "," + (highlighted ? "1" : "0") + ")";
  Add(std::move(text), std::u16string(units));
}

void RecordingSink::DrawBitImage(const BitImage& image) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "PIM_BitImage(" + std::to_string(image.columns) + "," +
                     std::to_string(image.dots) + "," + std::to_string(image.column_pitch) + "," +
                     std::to_string(image.dot_pitch) + ",\"";
  // Two hex digits per byte, high half first: 0x3C becomes "3C". The whole image goes into the
  // text, so two images compare equal only if their data do.
  for (const uint8_t b : image.data) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  text += "\")";
  Add(std::move(text));
}

}  // namespace kxv::bdt

// The one interface behind which every drawing backend sits. The context
// hands each call over as values; a sink keeps whatever state it needs.
// While drawing is off (BDT_DOC_Imaging 0) a sink receives no call other
// than Imaging, unless it asks for everything. Fonts bound or selected
// while a sink saw no calls reach it before the next call it sees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bdt/include/kxv/bit_image.h"
#include "host/kxvbdt.h"

namespace kxv::bdt {

// What BDT_FNT_MapObj bound to a local font id.
struct FontBinding {
  uint32_t local_id = 0;
  std::u16string face;  // the face name the filter asked for, may be empty
  uint16_t code_page = 0;
  uint16_t font_id = 0;  // 416 Latin monospace, 53248 Japanese, ...
  uint32_t size = 0;     // tenths of a point
};

// How characters struck over are drawn (BDT_PTX_WriteStruck): struck
// over themselves, once in the emphasised face; struck over an
// underscore, underlined. Both may hold.
inline constexpr uint32_t kStruckEmphasised = kBdtStruckEmphasised;
inline constexpr uint32_t kStruckUnderlined = kBdtStruckUnderlined;
// Text in the italic face (an ANSI attribute, which reaches the sinks as
// a style of its own).
inline constexpr uint32_t kStruckItalic = 4;

// The struck style that the text attributes of BDT_PTX_SetAttributes give.
constexpr uint32_t StyleOfAttributes(uint32_t attributes) {
  return ((attributes & kBdtTextBold) != 0 ? kStruckEmphasised : 0) |
         ((attributes & kBdtTextUnderline) != 0 ? kStruckUnderlined : 0) |
         ((attributes & kBdtTextItalic) != 0 ? kStruckItalic : 0);
}

class PageSink {
 public:
  virtual ~PageSink() = default;

  virtual void Imaging(bool /*on*/) {}
  virtual void BeginDocument() {}
  virtual void EndDocument() {}
  virtual void BeginPage() {}
  virtual void EndPage() {}
  virtual void SetPosition(uint32_t /*top*/, uint32_t /*left*/) {}
  virtual void MoveInline(uint32_t /*inline_pos*/) {}
  virtual void MoveBaseline(int32_t /*advance*/) {}
  // The next tab stop, and one cell back, of the font in force, counted
  // from `margin` (BDT_PPS_Tab, BDT_PPS_BackCell). A sink without cells
  // may ignore them.
  virtual void MoveToTabStop(uint32_t /*margin*/) {}
  virtual void MoveBackCell(uint32_t /*margin*/) {}
  virtual void SetSpaceIncrement(int32_t /*value*/) {}
  virtual void SetCharAdjustment(int32_t /*value*/) {}
  virtual void SetTextColor(uint32_t /*color*/) {}
  virtual void SetTextOrientation(int32_t /*orientation*/, int32_t /*angle*/) {}
  // The attributes and colours of the runs that follow
  // (BDT_PTX_SetAttributes). Bold, italic and underline reach the runs as
  // their struck style already; a sink without colours ignores this.
  virtual void SetTextAttributes(uint32_t /*attributes*/, uint32_t /*foreground*/,
                                 uint32_t /*background*/) {}
  virtual void BindFont(const FontBinding& /*binding*/) {}
  virtual void SelectFont(uint16_t /*local_id*/) {}
  virtual void WriteRun(std::u16string_view /*units*/, bool /*highlighted*/) {}
  // A run in a struck style (kStruckEmphasised, kStruckUnderlined,
  // kStruckItalic); a sink
  // that cannot show the style draws it as a plain run.
  virtual void WriteStruckRun(std::u16string_view units, bool highlighted, uint32_t /*style*/) {
    WriteRun(units, highlighted);
  }

  // A bit image at the pen (BDT_PIM_BitImage): its top at the top of the
  // current line's cell; the pen then stands after it. A sink without a
  // picture (the text output) leaves it out.
  virtual void DrawBitImage(const BitImage& /*image*/) {}

  // A sink that answers true also receives the calls made while drawing
  // is off (the recording sink of the tests does, to see the scan).
  virtual bool WantsCallsWhileImagingOff() const { return false; }
};

}  // namespace kxv::bdt

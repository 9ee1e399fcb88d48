// The drawing, position and font calls: each is handed to the context's
// sink as values, while drawing is on.
#include <span>
#include <string_view>

#include "bdt/context.h"
#include "bdt/include/kxv/bit_image.h"
#include "host/kxvbdt.h"

using kxv::bdt::FontBinding;

namespace {

// Copies up to the terminator or `max_units` units, whichever comes first; null gives an empty
// string. The bound is tested before `text[i]` is read, so an unterminated name is never read past
// it.
std::u16string ZeroTerminated(const char16_t* text, std::size_t max_units) {
  std::u16string out;
  if (text == nullptr) return out;
  for (std::size_t i = 0; i < max_units && text[i] != 0; ++i) out.push_back(text[i]);
  return out;
}

// A run of text, in the struck style of the text attributes when they
// ask for bold, italic or underline.
void WriteText(HBdt h, const char16_t* units, uint16_t count, bool hilited) {
  auto* s = h->Drawing();
  if (s == nullptr) return;
  const uint32_t style = h->AttributeStyle();
  // Style 0 takes the plain call; any other goes to WriteStruckRun, which falls back to WriteRun
  // in a sink that does not override it.
  if (style != 0) {
    s->WriteStruckRun(std::u16string_view(units, count), hilited, style);
  } else {
    s->WriteRun(std::u16string_view(units, count), hilited);
  }
}

}  // namespace

extern "C" {

int32_t BDT_DOC_Imaging(HBdt h, int32_t on) {
  if (h == nullptr) return 0;
  h->imaging = on != 0;
  // Told to the sink directly, not through Drawing(): once the flag is off, Drawing() answers null
  // for most sinks, and they would never hear that drawing stopped.
  if (h->sink) h->sink->Imaging(h->imaging);
  return 1;
}

int32_t BDT_DOC_Begin(HBdt h) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->BeginDocument();
  return 1;
}

int32_t BDT_DOC_End(HBdt h) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->EndDocument();
  return 1;
}

int32_t BDT_PAG_Begin(HBdt h, int32_t) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->BeginPage();
  return 1;
}

int32_t BDT_PAG_End(HBdt h) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->EndPage();
  // The answers advance even while drawing is off, as this step does not depend on the sink. With
  // `first` {1, 0} and `then` 1, successive calls return 1, 0, 1, 1.
  if (h->page_end_next < h->page_end_first.size()) {
    return h->page_end_first[h->page_end_next++];
  }
  return h->page_end_then;
}

int32_t BDT_PPS_SetPos(HBdt h, uint32_t top, uint32_t left) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->SetPosition(top, left);
  return 1;
}

int32_t BDT_PPS_AMI(HBdt h, uint32_t inline_pos) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->MoveInline(inline_pos);
  return 1;
}

int32_t BDT_PPS_RMB(HBdt h, int32_t advance) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->MoveBaseline(advance);
  return 1;
}

int32_t BDT_PPS_Tab(HBdt h, uint32_t margin) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->MoveToTabStop(margin);
  return 1;
}

int32_t BDT_PPS_BackCell(HBdt h, uint32_t margin) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->MoveBackCell(margin);
  return 1;
}

int32_t BDT_PTX_SVI(HBdt h, int32_t increment) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->SetSpaceIncrement(increment);
  return 1;
}

int32_t BDT_PTX_SIA(HBdt h, int32_t adjustment) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->SetCharAdjustment(adjustment);
  return 1;
}

int32_t BDT_PTX_SetTextColor(HBdt h, uint32_t color) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->SetTextColor(color);
  return 1;
}

int32_t BDT_PTX_SetTextOrientation(HBdt h, int32_t orientation, int32_t angle) {
  if (h == nullptr) return 0;
  if (auto* s = h->Drawing()) s->SetTextOrientation(orientation, angle);
  return 1;
}

int32_t BDT_PTX_SetAttributes(HBdt h, uint32_t attributes, uint32_t foreground,
                              uint32_t background) {
  if (h == nullptr) return 0;
  h->attributes = attributes;
  h->foreground = foreground;
  h->background = background;
  // Marked as missed first, so that Drawing() itself passes the values on; its result is not
  // needed. If the sink sees no calls now, the mark stays and the attributes reach it before its
  // next drawing call.
  h->attributes_untold = true;
  h->Drawing();
  return 1;
}

int32_t BDT_PTX_Write(HBdt h, const char16_t* units, uint16_t count, int32_t) {
  // Null is accepted only with a count of 0, and that empty run still goes to the sink.
  if (h == nullptr || (units == nullptr && count != 0)) return 0;
  WriteText(h, units, count, false);
  return 1;
}

int32_t BDT_PTX_WriteHilited(HBdt h, const char16_t* units, uint16_t count, int32_t) {
  if (h == nullptr || (units == nullptr && count != 0)) return 0;
  WriteText(h, units, count, true);
  return 1;
}

int32_t BDT_PTX_WriteStruck(HBdt h, const char16_t* units, uint16_t count, uint32_t style,
                            int32_t hilited) {
  if (h == nullptr || (units == nullptr && count != 0)) return 0;
  if (auto* s = h->Drawing()) {
    // Only the emphasised and underlined bits of the caller's style are kept, so italic can come
    // only from the text attributes. A style of 4 with no attributes set becomes 0, yet still goes
    // out as a struck run.
    s->WriteStruckRun(std::u16string_view(units, count), hilited != 0,
                      (style & (kxv::bdt::kStruckEmphasised | kxv::bdt::kStruckUnderlined)) |
                          h->AttributeStyle());
  }
  return 1;
}

int32_t BDT_PIM_BitImage(HBdt h, const uint8_t* data, uint32_t columns, uint16_t dots_per_column,
                         uint16_t column_pitch, uint16_t dot_pitch) {
  if (h == nullptr || (data == nullptr && columns != 0)) return 0;
  if (dots_per_column != 8 && dots_per_column != 24) return 0;
  // The span views the caller's bytes without copying them, so a sink that keeps the image beyond
  // the call must copy the data. Its length follows from the dots: 100 columns of 24 dots are 100
  // * 3 = 300 bytes.
  const kxv::bdt::BitImage image{
      std::span<const uint8_t>(data, static_cast<std::size_t>(columns) * (dots_per_column / 8)),
      columns, dots_per_column, column_pitch, dot_pitch};
  if (auto* s = h->Drawing()) s->DrawBitImage(image);
  return 1;
}

int32_t BDT_FNT_MapObj(HBdt h, const char16_t* face_name, uint16_t code_page, int32_t,
                       uint32_t local_id, uint16_t font_id, int32_t, int32_t, uint32_t size,
                       int32_t, int32_t, int32_t) {
  if (h == nullptr) return 0;
  // Code page 0 leaves the document's code page as it was, while the binding below still records
  // the 0. This happens even for a local id that is refused.
  if (code_page != 0) h->document_code_page = code_page;
  FontBinding binding;
  binding.local_id = local_id;
  // Face names are short; a terminator is looked for within a sane bound.
  binding.face = ZeroTerminated(face_name, 256);
  binding.code_page = code_page;
  binding.font_id = font_id;
  binding.size = size;
  // An id of 8 or more has no slot: the sink hears of it only if it sees calls now, and it is not
  // repeated later.
  if (local_id >= h->fonts.size()) {
    if (auto* s = h->Drawing()) s->BindFont(binding);
    return 0;
  }
  h->fonts[local_id] = binding;
  // Cleared before Drawing(), which would otherwise replay this slot and bind the font twice. It
  // is set again only when no sink took the binding.
  h->font_untold[local_id] = false;
  if (auto* s = h->Drawing()) {
    s->BindFont(binding);
  } else {
    h->font_untold[local_id] = true;
  }
  // Id 0 is stored and passed on like the others but still answers 0; ids 1 to 7 answer 1.
  return local_id >= 1 && local_id < h->fonts.size() ? 1 : 0;
}

int32_t BDT_FNT_SCFL(HBdt h, uint16_t local_id) {
  if (h == nullptr) return 0;
  h->selected_font = local_id;
  // The same order as in BDT_FNT_MapObj: with the mark cleared, Drawing() first replays missed
  // bindings and not this selection, which then follows once. The id is not checked against the
  // font table.
  h->selection_untold = false;
  if (auto* s = h->Drawing()) {
    s->SelectFont(local_id);
  } else {
    h->selection_untold = true;
  }
  return 1;
}

uint16_t BDT_GetCountryCode(HBdt h) {
  return h == nullptr ? kxv::kCountryDefault : h->settings.country;
}

uint16_t BDT_GetCarriageControl(HBdt h) {
  return h == nullptr ? kBdtCarriageNone : h->settings.carriage_control;
}

}  // extern "C"

// The host's side of the rendering library: making a rendering context,
// choosing its sink and the answers it gives.
#pragma once

#include <cstdint>
#include <vector>

#include "bdt/include/kxv/page_sink.h"
#include "host/countries.h"
#include "host/handles.h"

namespace kxv::bdt {

struct ContextSettings {
  uint16_t default_code_page = 1252;   // for code page 0 before any other
  uint16_t country = kCountryDefault;  // BDT_GetCountryCode
  uint16_t carriage_control = 0;       // BDT_GetCarriageControl
};

// A new context drawing into `sink` (not owned; may be null: nothing is
// drawn). Never null. A sink given here or by SetSink after fonts were
// bound is told those bindings, and the font selected, before its first
// drawing call.
HBdt CreateContext(PageSink* sink, const ContextSettings& settings = {});
void DestroyContext(HBdt h);
void SetSink(HBdt h, PageSink* sink);

// BDT_PAG_End answers the values of `first` in turn, then `then` for ever.
// The default is 1 for every page.
void SetPageEndAnswers(HBdt h, std::vector<int32_t> first, int32_t then);

void SetCountryCode(HBdt h, uint16_t country);
void SetDefaultCodePage(HBdt h, uint16_t code_page);
// The code page that code page 0 stands for now.
uint16_t DocumentCodePage(HBdt h);
bool IsImaging(HBdt h);
// The binding of a local font id, or null.
const FontBinding* BoundFont(HBdt h, uint32_t local_id);
// The characters that the context's translations have given as U+FFFD
// because their bytes are none in the code page, since it was made; a
// U+FFFD written in the file itself (in UTF-8 or UTF-16) is not counted.
// Bytes translated twice count twice.
uint64_t UndecodableCount(HBdt h);

}  // namespace kxv::bdt

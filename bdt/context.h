// The rendering context behind an HBdt. Private to bdt/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "bdt/include/kxv/page_sink.h"

struct BdtContext {
  kxv::bdt::PageSink* sink = nullptr;
  kxv::bdt::ContextSettings settings;
  bool imaging = true;
  uint16_t document_code_page = 0;  // last non-zero one given; 0: none yet
  std::vector<int32_t> page_end_first;
  std::size_t page_end_next = 0;
  int32_t page_end_then = 1;
  std::array<std::optional<kxv::bdt::FontBinding>, 8> fonts;  // ids 1 to 7
  uint16_t selected_font = 0;  // the last local id selected; 0: none yet
  // What the sink has not been told: bindings and a selection made while
  // it saw no calls, or before it was set.
  std::array<bool, 8> font_untold{};
  bool selection_untold = false;
  uint64_t undecodable = 0;  // see UndecodableCount
  // BDT_PTX_SetAttributes: the last given, and whether the sink missed it.
  uint32_t attributes = 0;
  uint32_t foreground = 0;
  uint32_t background = 0;
  bool attributes_untold = false;

  // The struck style that the text attributes add to every run.
  uint32_t AttributeStyle() const { return kxv::bdt::StyleOfAttributes(attributes); }

  // The sink that should see a drawing call now, or null. A sink is first
  // told what it missed of the fonts, so that it never draws in a font
  // other than the one bound and selected.
  kxv::bdt::PageSink* Drawing() {
    if (sink == nullptr) return nullptr;
    if (!imaging && !sink->WantsCallsWhileImagingOff()) return nullptr;
    for (std::size_t id = 0; id < fonts.size(); ++id) {
      if (font_untold[id] && fonts[id]) sink->BindFont(*fonts[id]);
      font_untold[id] = false;
    }
    if (selection_untold) sink->SelectFont(selected_font);
    selection_untold = false;
    if (attributes_untold) sink->SetTextAttributes(attributes, foreground, background);
    attributes_untold = false;
    return sink;
  }
  // A new sink knows nothing of the fonts.
  void SetSink(kxv::bdt::PageSink* new_sink) {
    sink = new_sink;
    font_untold.fill(true);
    selection_untold = selected_font != 0;
    attributes_untold = (attributes | foreground | background) != 0;
  }
  uint16_t ResolveCodePage(uint16_t code_page) {
    if (code_page != 0) {
      document_code_page = code_page;
      return code_page;
    }
    return document_code_page != 0 ? document_code_page : settings.default_code_page;
  }
};

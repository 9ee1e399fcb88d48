// The rendering context behind an HBdt. Private to bdt/.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bdt/bdt_host.h"
#include "bdt/page_sink.h"

struct BdtContext {
  kxv::bdt::PageSink* sink = nullptr;
  kxv::bdt::ContextSettings settings;
  bool imaging = true;
  uint16_t document_code_page = 0;  // last non-zero one given; 0: none yet
  std::vector<int32_t> page_end_first;
  std::size_t page_end_next = 0;
  int32_t page_end_then = 1;
  std::array<std::optional<kxv::bdt::FontBinding>, 8> fonts;  // ids 1 to 7

  // The sink that should see a drawing call now, or null.
  kxv::bdt::PageSink* Drawing() const {
    if (sink == nullptr) return nullptr;
    if (imaging || sink->WantsCallsWhileImagingOff()) return sink;
    return nullptr;
  }
  uint16_t ResolveCodePage(uint16_t code_page) {
    if (code_page != 0) {
      document_code_page = code_page;
      return code_page;
    }
    return document_code_page != 0 ? document_code_page
                                   : settings.default_code_page;
  }
};

// The rendering contexts kxview makes, and the host's side of the text
// services it shares with the filter.
#pragma once

#include <cstdint>
#include <string>

#include "bdt/include/kxv/bdt_host.h"
#include "host/handles.h"
#include "viewer/document/settings.h"

namespace kxv::viewer {

// The settings of every context kxview makes for a document read with
// `code_page` (see EffectiveCodePage) under `settings`.
kxv::bdt::ContextSettings ContextSettingsFor(uint16_t code_page, const LayoutSettings& settings);

// The NFC form of `text`, as the filter's search prepares its own; the
// text itself when the library refuses it.
std::u16string NormalizedText(HBdt h, const std::u16string& text);

// A context that draws nothing, destroyed with the object.
class ScopedContext {
 public:
  explicit ScopedContext(const kxv::bdt::ContextSettings& settings)
      : h_(kxv::bdt::CreateContext(nullptr, settings)) {}
  ~ScopedContext() { kxv::bdt::DestroyContext(h_); }
  ScopedContext(const ScopedContext&) = delete;
  ScopedContext& operator=(const ScopedContext&) = delete;
  HBdt get() const { return h_; }

 private:
  HBdt h_;
};

}  // namespace kxv::viewer

/*
 * Makes and destroys the context behind the drawing calls, and lets the host read or set its state
 * directly. Apart from DestroyContext, the functions taking a handle use it without a null check,
 * so it must come from CreateContext.
 */
#include "bdt/include/kxv/bdt_host.h"

#include <utility>

#include "bdt/context.h"

namespace kxv::bdt {

HBdt CreateContext(PageSink* sink, const ContextSettings& settings) {
  auto* h = new BdtContext;
  h->SetSink(sink);
  h->settings = settings;
  return h;
}

void DestroyContext(HBdt h) { delete h; }

void SetSink(HBdt h, PageSink* sink) { h->SetSink(sink); }

void SetPageEndAnswers(HBdt h, std::vector<int32_t> first, int32_t then) {
  h->page_end_first = std::move(first);
  h->page_end_next = 0;
  h->page_end_then = then;
}

void SetCountryCode(HBdt h, uint16_t country) { h->settings.country = country; }

void SetDefaultCodePage(HBdt h, uint16_t code_page) { h->settings.default_code_page = code_page; }

uint16_t DocumentCodePage(HBdt h) {
  return h->document_code_page != 0 ? h->document_code_page : h->settings.default_code_page;
}

bool IsImaging(HBdt h) { return h->imaging; }

uint64_t UndecodableCount(HBdt h) { return h->undecodable; }

const FontBinding* BoundFont(HBdt h, uint32_t local_id) {
  // The pointer leads into the context's own table: rebinding the id changes what it shows, and it
  // ends with the context.
  if (local_id >= h->fonts.size() || !h->fonts[local_id]) return nullptr;
  return &*h->fonts[local_id];
}

}  // namespace kxv::bdt

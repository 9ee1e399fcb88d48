// What kxview says once a render is done about pages that did not fit the
// paper: those drawn smaller, or, with --fit none, what the paper cut off.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "host/printer_state.h"

namespace kxv::viewer {

// The form a page is printed on, from its record and, when there is one,
// the record of the page after it: a page that sets a shorter form ends
// at that form's length, and the next page starts with it.
kxv::bdt::PageForm FormOf(const PrinterState& record, const PrinterState* next = nullptr);

// The form of page `page` (from 0) of a document of `pages` pages whose
// records `record_of` gives.
kxv::bdt::PageForm FormOfPage(uint32_t page, uint32_t pages,
                              const std::function<PrinterState(uint32_t)>& record_of);

// The message for `fits`, of which the k-th belongs to page pages[k] (from
// 0), without "kxview: " and the line end; empty when every page fit.
// "pages 3-9 scaled to 87% to fit 132 columns", the pages wrapped and
// those continued on further sheets, or what was cut.
std::string FitMessage(const std::vector<uint32_t>& pages,
                       const std::vector<kxv::bdt::PageFit>& fits);

}  // namespace kxv::viewer

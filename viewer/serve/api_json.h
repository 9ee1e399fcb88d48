// The JSON forms of the interface's answers, and the reading of what
// requests send, for viewer/serve/api.cpp.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "bdt/include/kxv/text_layer_sink.h"
#include "host/printer_state.h"
#include "viewer/serve/served_document.h"

namespace kxv::viewer::serve {

using Json = nlohmann::ordered_json;

// A refusal of a request, with its status and what its JSON adds to the
// message.
struct ApiError {
  int status;
  std::string message;
  Json extra = Json::object();
};

// `text` as a whole number from `min` to `max`; else ApiError 400 naming
// `what` ("a page number").
uint32_t ParseNumber(const std::string& text, uint32_t min, uint32_t max, const char* what);

// The settings as the page shows them: null where the default holds.
Json SettingsJson(const ViewSettings& v);

// `v` changed by the fields of the JSON object `body` (code_page,
// lines_per_page, lines_per_inch, point_size: a number or null for the
// default; paper: a text; landscape: true or false); fields it does not
// name stay. ApiError 400 for anything it cannot take.
ViewSettings ParseSettings(const std::string& body, ViewSettings v);

// The record of `page` (from 0) with the page counted from 1.
Json RecordJson(uint32_t page, const PrinterState& r);

// A run with its box in points, to two decimals.
Json RunJson(const TextRun& r);

}  // namespace kxv::viewer::serve

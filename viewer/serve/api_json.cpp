/*
 * Turns settings, printer records and text runs into JSON, and reads numbers and settings back
 * from what a request sends. Input that cannot be taken is thrown as an ApiError with status 400,
 * so a caller gets either a complete value or an exception. ParseSettings works on its own copy of
 * the settings and returns it, so a refusal halfway through leaves the caller's settings as they
 * were.
 */
#include "viewer/serve/api_json.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "bdt/include/kxv/translator.h"
#include "viewer/common/error.h"
#include "viewer/common/units.h"

namespace kxv::viewer::serve {

uint32_t ParseNumber(const std::string& text, uint32_t min, uint32_t max, const char* what) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so "12x" leaves ptr short of end and is
  // refused. A number too large for 32 bits is reported in ec.
  if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
    throw ApiError{400, fmt::format("'{}' is not {} from {} to {}", text, what, min, max)};
  }
  return value;
}

Json SettingsJson(const ViewSettings& v) {
  const LayoutSettings& l = v.layout;
  const auto opt = [](const std::optional<uint16_t>& o) -> Json {
    return o ? Json(*o) : Json(nullptr);
  };
  return {{"code_page", opt(l.code_page)},
          {"lines_per_page", opt(l.lines_per_page)},
          {"lines_per_inch", opt(l.lines_per_inch)},
          {"point_size", opt(l.point_size)},
          {"paper", v.paper},
          {"landscape", v.landscape},
          {"fit", v.fit == kxv::bdt::FitMode::kNone ? "none" : "auto"},
          {"dpi", v.dpi}};
}

ViewSettings ParseSettings(const std::string& body, ViewSettings v) {
  Json j;
  try {
    j = Json::parse(body);
  } catch (const Json::exception&) {
    throw ApiError{400,
                   "the settings are not JSON; send an object such as "
                   "{\"lines_per_page\": 66}"};
  }
  if (!j.is_object()) throw ApiError{400, "the settings must be a JSON object"};
  const auto number = [&](const char* name, uint32_t max, std::optional<uint16_t>& field) {
    if (!j.contains(name)) return;
    const Json& x = j[name];
    // null goes back to the default, while a name left out keeps the value v came with.
    if (x.is_null()) {
      field.reset();
      return;
    }
    // Refuses negative numbers, fractions and strings. The range is checked on 64 bits, before the
    // cast: 65536 would otherwise become 0.
    if (!x.is_number_unsigned() || x.get<uint64_t>() > max) {
      throw ApiError{400, fmt::format("{} must be a whole number from 0 to {}", name, max)};
    }
    field = static_cast<uint16_t>(x.get<uint64_t>());
  };
  number("code_page", 65535, v.layout.code_page);
  number("lines_per_page", 65535, v.layout.lines_per_page);
  number("lines_per_inch", 1440, v.layout.lines_per_inch);
  number("point_size", 65535, v.layout.point_size);
  // Also checks a code page that came with v and was not named in the body.
  if (v.layout.code_page && !kxv::bdt::IsCodePageOffered(*v.layout.code_page)) {
    throw ApiError{400, fmt::format("code page {} is not offered; choose one of the list",
                                    *v.layout.code_page)};
  }
  if (j.contains("paper")) {
    if (!j["paper"].is_string()) throw ApiError{400, "paper must be a text such as \"a4\""};
    v.paper = j["paper"].get<std::string>();
    try {
      // Called only for its exception; the text itself is what is stored.
      ParsePaper(v.paper);
    } catch (const Error& e) {
      throw ApiError{400, e.what()};
    }
  }
  if (j.contains("landscape")) {
    if (!j["landscape"].is_boolean()) throw ApiError{400, "landscape must be true or false"};
    v.landscape = j["landscape"].get<bool>();
  }
  return v;
}

Json RecordJson(uint32_t page, const PrinterState& r) {
  return {{"page", page + 1},
          {"start", r.position},
          {"cpi", r.cpi},
          {"point_size", r.point_size},
          {"emphasis", r.emphasis != 0},
          {"line_spacing", r.line_spacing},
          {"lines_per_page", r.lines_per_page},
          {"code_page", r.code_page}};
}

Json RunJson(const TextRun& r) {
  // 12.3456 becomes 1234.56, then 1235, then 12.35.
  const auto round = [](double v) { return std::round(v * 100) / 100; };
  return {{"x", round(r.x)},
          {"top", round(r.top)},
          {"width", round(r.width)},
          {"height", round(r.height)},
          {"baseline", round(r.baseline)},
          {"step", round(r.step)},
          {"text", r.text}};
}

}  // namespace kxv::viewer::serve

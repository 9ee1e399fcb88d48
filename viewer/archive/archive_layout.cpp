/*
 * Writes the settings that decide an archive's pages as JSON text and lays such text back over a
 * caller's settings. Both directions use the same key names, so a key added to LayoutText needs
 * its reader in WithArchiveLayout. Unset optional settings travel as null, while the three
 * enumerations and the pin count must be there when the text is read.
 */
#include "viewer/archive/archive_layout.h"

#include <nlohmann/json.hpp>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

template <typename T>
void Put(nlohmann::ordered_json& j, const char* name, const std::optional<T>& v) {
  // Unset is written as null rather than left out, so the text names each setting either way. The
  // casts give both branches one type.
  j[name] = v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

template <typename T>
void Get(const nlohmann::json& j, const char* name, std::optional<T>& v) {
  const auto it = j.find(name);
  // A missing key counts as null, and both clear `v`: with 66 lines per page asked for and null in
  // the archive, none is the result, not 66.
  if (it == j.end() || it->is_null()) {
    v.reset();
  } else {
    v = it->get<T>();
  }
}

// One of the three values of a setting's enumeration (auto and two more).
int Choice(const nlohmann::json& j, const char* name) {
  // at() throws when the key is missing, unlike Get, as an enumeration has no unset state.
  const int v = j.at(name).get<int>();
  if (v < 0 || v > 2) throw Error("not a choice");
  return v;
}

}  // namespace

std::string LayoutText(const LayoutSettings& s) {
  nlohmann::ordered_json j;
  Put(j, "code_page", s.code_page);
  Put(j, "lines_per_page", s.lines_per_page);
  Put(j, "lines_per_inch", s.lines_per_inch);
  Put(j, "point_size", s.point_size);
  Put(j, "font_id", s.font_id);
  Put(j, "font_name", s.font_name);
  Put(j, "margin_left", s.margin_left);
  Put(j, "margin_top", s.margin_top);
  Put(j, "country", s.country);
  j["cr_line_end"] = static_cast<int>(s.cr_line_end);
  j["carriage_control"] = static_cast<int>(s.carriage_control);
  j["emulation"] = static_cast<int>(s.emulation);
  j["pins"] = s.pins;
  Put(j, "record_length", s.record_length);
  return j.dump();
}

LayoutSettings WithArchiveLayout(LayoutSettings s, const std::string& text) {
  try {
    const nlohmann::json j = nlohmann::json::parse(text);
    Get(j, "code_page", s.code_page);
    Get(j, "lines_per_page", s.lines_per_page);
    Get(j, "lines_per_inch", s.lines_per_inch);
    Get(j, "point_size", s.point_size);
    Get(j, "font_id", s.font_id);
    Get(j, "font_name", s.font_name);
    Get(j, "margin_left", s.margin_left);
    Get(j, "margin_top", s.margin_top);
    Get(j, "country", s.country);
    s.cr_line_end = static_cast<CrLineEnd>(Choice(j, "cr_line_end"));
    s.carriage_control = static_cast<CarriageControl>(Choice(j, "carriage_control"));
    s.emulation = static_cast<Emulation>(Choice(j, "emulation"));
    s.pins = j.at("pins").get<uint16_t>();
    if (s.pins != 24 && s.pins != 9) throw Error("bad pins");
    Get(j, "record_length", s.record_length);
  } catch (const std::exception&) {
    throw Error(
        "the archive's layout settings cannot be read; make the archive again with "
        "'kxview index'");
  }
  return s;
}

}  // namespace kxv::viewer

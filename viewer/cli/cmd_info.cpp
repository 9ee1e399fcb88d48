// kxview info: the file's encoding and its pages as the filter found them.
#include <fmt/compile.h>
#include <fmt/format.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "bdt/include/kxv/translator.h"
#include "host/emulation.h"
#include "viewer/cli/commands.h"
#include "viewer/common/error.h"
#include "viewer/common/progress.h"
#include "viewer/common/shown_text.h"
#include "viewer/document/carriage_control.h"
#include "viewer/document/code_page_choice.h"
#include "viewer/document/document.h"
#include "viewer/document/emulation.h"
#include "viewer/document/file_io.h"
#include "viewer/document/file_settings.h"
#include "viewer/document/form_length.h"
#include "viewer/document/line_ends.h"

namespace kxv::viewer {

namespace {

// What the numbers of the JSON count, named in the document itself, laid
// out as the rest of it.
constexpr const char* kInfoUnits =
    "{\n    \"size\": \"bytes\",\n"
    "    \"undecodable\": \"characters shown as U+FFFD\",\n    \"page\": \"from 1\",\n"
    "    \"start\": \"byte offset from 0\",\n"
    "    \"cpi\": \"characters per inch, 0 for a point size\",\n"
    "    \"emphasis\": \"true or false\",\n"
    "    \"line_spacing\": \"1/1440 inch\",\n    \"lines_per_page\": \"lines\",\n"
    "    \"form\": \"lines per page\",\n"
    "    \"ended\": \"form feed, form length or end of file\"\n  }";

int PinsOf(const EmulationChoice& emulation) {
  return emulation.emulation == kEmulationEscp9Pin ? 9 : 24;
}

std::string PitchText(const PrinterState& s) {
  if (s.cpi == 0) return fmt::format("{}pt", s.point_size);
  return fmt::format("{}cpi", s.cpi);
}

std::string EncodingText(ByteOrderMark bom, uint16_t code_page) {
  const char* name = kxv::bdt::CodePageName(code_page);
  const std::string cp = name != nullptr ? fmt::format("code page {} ({})", code_page, name)
                                         : fmt::format("code page {}", code_page);
  if (bom.code_page == 0) return "no byte-order mark, " + cp;
  return fmt::format("{} byte-order mark, {}", ByteOrderMarkName(bom), cp);
}

// Hands what is gathered in `out` to standard output once it is large,
// so that nothing the size of the page count is ever held.
void Drain(std::string& out, bool all = false) {
  if (!all && out.size() < (std::size_t{1} << 16)) return;
  std::fwrite(out.data(), 1, out.size(), stdout);
  out.clear();
}

}  // namespace

int RunInfo(const InfoOptions& o, const LayoutSettings& settings) {
  InputFile file(o.input);
  const FileSettings resolved = SettingsForFile(file, settings);
  const CodePageChoice& choice = resolved.code_page;
  std::unique_ptr<Document> document;
  {
    Progress scanning("scanning", Progress::Wanted(settings.quiet));
    const ObservedReads reads(file, [&](uint32_t n) { scanning.AddBytes(n); });
    // The scan's reads keep where the form feeds are, so that the end of
    // each page is told without reading the file once more.
    file.KeepFormFeeds(true);
    document = std::make_unique<Document>(file, resolved.settings, nullptr);
    file.KeepFormFeeds(false);
  }
  PageEnds page_ends(file, document->Record(0).code_page);
  const auto ended = [&](uint32_t k) {
    const uint32_t next = k + 1 < document->page_count() ? document->Record(k + 1).position : 0;
    return PageEndName(page_ends.Of(k, document->page_count(), next));
  };
  const uint32_t pages = document->page_count();
  const uint16_t code_page = document->code_page();
  const uint64_t undecodable = document->undecodable();
  // The printer is named only where it changes how the file reads.
  const EmulationChoice& emulation = document->emulation();
  const bool escp = IsEscp(emulation.emulation);
  // The ESC/P printer's own form where neither the settings nor the file
  // gave one.
  FormChoice form = resolved.form;
  if (escp && form.source == FormSource::kDefault) {
    form.lines = kEscpFormLines;
    form.reason = fmt::format("{} lines: the ESC/P printer's 11 inches", kEscpFormLines);
  }

  std::string out;
  if (o.json) {
    // Written as it goes, from the records themselves: a document of
    // millions of pages is never held as a tree, a text or a copy. The
    // layout is that of the library's dump with an indent of 2.
    const auto text = [](const std::string& s) {
      return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    out = fmt::format(
        "{{\n  \"file\": {},\n  \"units\": {},\n  \"size\": {},\n  \"code_page\": {},\n"
        "  \"bom\": {},\n  \"code_page_source\": {},\n  \"code_page_reason\": {},\n"
        "  \"undecodable\": {},\n{}{}  \"form\": {},\n  \"form_source\": {},\n"
        "  \"form_reason\": {},\n{}  \"pages\": {},\n  \"page_index\": [",
        text(o.name.empty() ? o.input : o.name), kInfoUnits, file.size(), code_page,
        text(ByteOrderMarkName(file.bom())), text(CodePageSourceName(choice.source)),
        text(choice.reason), undecodable,
        // Only where it changes how the file reads.
        file.cr_line_ends() ? "  \"cr_line_end\": true,\n" : "",
        file.asa_carriage_control()
            ? fmt::format("  \"carriage_control\": \"asa\",\n  \"carriage_control_reason\": {},\n",
                          text(CarriageControlText(file, resolved.settings)))
            : "",
        form.lines, text(FormSourceName(form.source)), text(form.reason),
        escp ? fmt::format("  \"emulation\": {},\n  \"emulation_reason\": {},\n"
                           "  \"pins\": {},\n",
                           text(EmulationName(emulation.emulation)), text(emulation.reason),
                           PinsOf(emulation))
             : "",
        pages);
    // The few names of page ends, each made a JSON text once rather than
    // at every page.
    const char* last_name = nullptr;
    std::string last_text;
    const auto ended_text = [&](uint32_t k) -> const std::string& {
      const char* name = ended(k);
      if (name != last_name) {
        last_name = name;
        last_text = text(name);
      }
      return last_text;
    };
    // Each page's text is formatted by code compiled from its format, into
    // a buffer of its own, then appended: at tens of thousands of pages the
    // format's parsing at every page was a tenth of a scan's time.
    fmt::memory_buffer entry;
    for (uint32_t k = 0; k < pages; ++k) {
      const PrinterState s = document->Record(k);
      entry.clear();
      fmt::format_to(std::back_inserter(entry),
                     FMT_COMPILE("{}\n    {{\n      \"page\": {},\n      \"start\": {},\n"
                                 "      \"cpi\": {},\n      \"emphasis\": {},\n"
                                 "      \"line_spacing\": {},\n      \"lines_per_page\": {},\n"
                                 "      \"ended\": {}\n    }}"),
                     k == 0 ? "" : ",", k + 1, file.FileOffset(s.position), s.cpi, s.emphasis != 0,
                     s.line_spacing, s.lines_per_page, ended_text(k));
      out.append(entry.data(), entry.size());
      Drain(out);
    }
    out += pages == 0 ? "]\n}\n" : "\n  ]\n}\n";
    Drain(out, true);
    return kExitOk;
  }

  out += fmt::format("file:      {}\n", ShownText(o.name.empty() ? o.input : o.name));
  out += fmt::format("size:      {} bytes\n", file.size());
  out += fmt::format("encoding:  {}\n", EncodingText(file.bom(), code_page));
  out += fmt::format("chosen:    {}\n", choice.reason);
  if (const std::string ends = LineEndsText(file, settings); !ends.empty()) {
    out += fmt::format("line ends: {}\n", ends);
  }
  if (const std::string carriage = CarriageControlText(file, resolved.settings);
      !carriage.empty()) {
    out += fmt::format("carriage:  {}\n", carriage);
  }
  if (escp) out += fmt::format("printer:   {}\n", emulation.reason);
  if (undecodable > 0) {
    out += fmt::format("undecoded: {} character{} shown as U+FFFD\n", undecodable,
                       undecodable == 1 ? "" : "s");
  }
  out += fmt::format("form:      {}\n", form.reason);
  out += fmt::format("pages:     {}\n\n", pages);
  out += fmt::format("{:>5}  {:>10}  {:>6}  {:>8}  {:>7}  {:>5}  {}\n", "page", "start", "pitch",
                     "emphasis", "spacing", "lines", "ended");
  for (uint32_t k = 0; k < pages; ++k) {
    const PrinterState s = document->Record(k);
    fmt::format_to(std::back_inserter(out), "{:>5}  {:>10}  {:>6}  {:>8}  {:>7}  {:>5}  {}\n",
                   k + 1, file.FileOffset(s.position), PitchText(s), s.emphasis != 0 ? "yes" : "no",
                   s.line_spacing, s.lines_per_page, ended(k));
    Drain(out);
  }
  Drain(out, true);
  return kExitOk;
}

}  // namespace kxv::viewer

// kxview info: the file's encoding and its pages as the filter found them.
#include <fmt/format.h>

#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>

#include "bdt/translator.h"
#include "viewer/commands.h"
#include "viewer/error.h"
#include "viewer/file_io.h"
#include "viewer/progress.h"
#include "viewer/session.h"

namespace kxv::viewer {

namespace {

// A usCpi of zero selects the point size instead: usCpi 12 prints "12cpi", while usCpi 0 with
// usPointSize 10 prints "10pt".
std::string PitchText(const PageState& s) {
  if (s.usCpi == 0) return fmt::format("{}pt", s.usPointSize);
  return fmt::format("{}cpi", s.usCpi);
}

// CodePageName may answer null for a number it has no name for; the number then stands alone,
// without parentheses.
std::string EncodingText(ByteOrderMark bom, uint16_t code_page) {
  const char* name = kxv::bdt::CodePageName(code_page);
  const std::string cp = name != nullptr ? fmt::format("code page {} ({})", code_page, name)
                                         : fmt::format("code page {}", code_page);
  if (bom == ByteOrderMark::kNone) return "no byte-order mark, " + cp;
  return fmt::format("{} byte-order mark, {}", ByteOrderMarkName(bom), cp);
}

}  // namespace

int RunInfo(const InfoOptions& o, const LayoutSettings& settings) {
  InputFile file(o.input);
  // Declared outside the block below because both listings read the records after the session has
  // ended.
  std::vector<PageState> records;
  uint16_t code_page = 0;
  {
    // The inner block ends the scan's progress before anything is printed. The observer holds a
    // reference to `scanning`, so it must be declared after it and go first.
    Progress scanning("scanning", Progress::Wanted(settings.quiet));
    const ObservedReads reads(file, [&](uint32_t n) { scanning.AddBytes(n); });
    Session session(file, settings, nullptr);
    for (uint32_t k = 0; k < session.page_count(); ++k) records.push_back(session.Record(k));
    code_page = records.front().usCodePage;
  }

  if (o.json) {
    // Written as it goes: a document of a hundred thousand pages would
    // otherwise be held as a tree of as many objects before the first
    // byte is out. The layout is that of the library's dump with an
    // indent of 2.
    const auto text = [](const std::string& s) {
      // A file name may hold bytes that are not UTF-8. With the default handler dump() would throw
      // on them; `replace` writes U+FFFD instead. The -1 keeps the string on one line.
      return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string out = fmt::format(
        "{{\n  \"file\": {},\n  \"size\": {},\n  \"code_page\": {},\n  \"bom\": {},\n"
        "  \"pages\": {},\n  \"page_index\": [",
        text(o.input), file.size(), code_page, text(ByteOrderMarkName(file.bom())),
        records.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
      const PageState& s = records[k];
      // Each object brings the comma that separates it from the one before, so the first has none
      // and no trailing comma is left. Pages are numbered from 1, hence k + 1.
      fmt::format_to(std::back_inserter(out),
                     "{}\n    {{\n      \"page\": {},\n      \"start\": {},\n"
                     "      \"cpi\": {},\n      \"emphasis\": {},\n"
                     "      \"line_spacing\": {},\n      \"lines_per_page\": {}\n    }}",
                     k == 0 ? "" : ",", k + 1, s.FPos, s.usCpi, s.ulEmphasis,
                     s.ulLineSpacing, s.ulLinesPerPage);
      // Once 65536 bytes have gathered they are written and the buffer is emptied, so its size
      // does not grow with the number of pages.
      if (out.size() >= 1u << 16) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
      }
    }
    // Closes the array and the object; with no records the bracket closes on the same line, giving
    // "[]".
    out += records.empty() ? "]\n}\n" : "\n  ]\n}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return kExitOk;
  }

  std::string out;
  out += fmt::format("file:      {}\n", o.input);
  out += fmt::format("size:      {} bytes\n", file.size());
  out += fmt::format("encoding:  {}\n", EncodingText(file.bom(), code_page));
  out += fmt::format("pages:     {}\n\n", records.size());
  // The widths here must match those of the rows below, or the headings no longer stand over their
  // columns.
  out += fmt::format("{:>5}  {:>10}  {:>6}  {:>8}  {:>7}  {:>5}\n", "page", "start", "pitch",
                     "emphasis", "spacing", "lines");
  for (std::size_t k = 0; k < records.size(); ++k) {
    const PageState& s = records[k];
    out += fmt::format("{:>5}  {:>10}  {:>6}  {:>8}  {:>7}  {:>5}\n", k + 1, s.FPos,
                       PitchText(s), s.ulEmphasis != 0 ? "yes" : "no", s.ulLineSpacing,
                       s.ulLinesPerPage);
  }
  std::fputs(out.c_str(), stdout);
  return kExitOk;
}

}  // namespace kxv::viewer

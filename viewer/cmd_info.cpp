// kxview info: the file's encoding and its pages as the filter found them.
#include <fmt/format.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "bdt/translator.h"
#include "viewer/commands.h"
#include "viewer/error.h"
#include "viewer/file_io.h"
#include "viewer/progress.h"
#include "viewer/session.h"

namespace kxv::viewer {

namespace {

std::string PitchText(const PageState& s) {
  if (s.usCpi == 0) return fmt::format("{}pt", s.usPointSize);
  return fmt::format("{}cpi", s.usCpi);
}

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
  std::vector<PageState> records;
  uint16_t code_page = 0;
  {
    Progress scanning("scanning", Progress::Wanted(settings.quiet));
    const ObservedReads reads(file, [&](uint32_t n) { scanning.AddBytes(n); });
    Session session(file, settings, nullptr);
    for (uint32_t k = 0; k < session.page_count(); ++k) records.push_back(session.Record(k));
    code_page = records.front().usCodePage;
  }

  if (o.json) {
    nlohmann::ordered_json index = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < records.size(); ++k) {
      const PageState& s = records[k];
      index.push_back({{"page", k + 1},
                       {"start", s.FPos},
                       {"cpi", s.usCpi},
                       {"emphasis", s.ulEmphasis},
                       {"line_spacing", s.ulLineSpacing},
                       {"lines_per_page", s.ulLinesPerPage}});
    }
    const nlohmann::ordered_json doc = {{"file", o.input},
                                        {"size", file.size()},
                                        {"code_page", code_page},
                                        {"bom", ByteOrderMarkName(file.bom())},
                                        {"pages", records.size()},
                                        {"page_index", index}};
    std::puts(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return kExitOk;
  }

  std::string out;
  out += fmt::format("file:      {}\n", o.input);
  out += fmt::format("size:      {} bytes\n", file.size());
  out += fmt::format("encoding:  {}\n", EncodingText(file.bom(), code_page));
  out += fmt::format("pages:     {}\n\n", records.size());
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

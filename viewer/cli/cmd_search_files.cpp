// kxview search over several files, and the line-by-line forms of the
// search: every line with a hit as "file:page:line:text", its count, or
// the files with a hit, and JSON with each hit's place.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "viewer/cli/commands.h"
#include "viewer/cli/search_common.h"
#include "viewer/common/error.h"
#include "viewer/common/progress.h"
#include "viewer/common/shown_text.h"
#include "viewer/common/utf.h"
#include "viewer/document/code_page_choice.h"
#include "viewer/document/document.h"
#include "viewer/document/file_io.h"
#include "viewer/document/file_settings.h"
#include "viewer/document/hit_offset.h"
#include "viewer/document/input_source.h"
#include "viewer/output/line_hits.h"
#include "viewer/precheck/search_precheck.h"

namespace kxv::viewer {

namespace {

// What the numbers of the JSON count, named in the document itself.
const nlohmann::ordered_json& SearchUnits() {
  static const nlohmann::ordered_json units = {
      {"page", "from 1"},
      {"line", "from 1, within its page"},
      {"byte_offset", "bytes from the start of the file to the hit's first character"},
      {"column", "UTF-16 units before the hit on its line"},
      {"lines", "lines with a hit"},
      {"hits", "hits"}};
  return units;
}

std::string Dump(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A line with a hit, and the byte offset of each of its hits where it is
// known.
struct FoundLine {
  HitLine line;
  std::vector<std::optional<uint32_t>> offsets;
};

// Every line with a hit in the file at `path`, from o.from_page on, or on
// `pages` alone (from 0, ascending) when given. A file with fewer pages
// has none when `short_is_empty`, else is an error. With `warn`,
// characters that could not be decoded are said. With `reading`, the file
// is read so, not looked at for its code page and form.
std::vector<FoundLine> FindLines(const SearchOptions& o, const LayoutSettings& asked,
                                 const std::string& path, const std::u16string& text,
                                 bool want_offsets, bool short_is_empty, bool warn,
                                 const std::vector<uint32_t>* pages,
                                 const std::optional<FileReading>& reading) {
  if (pages != nullptr && pages->empty()) return {};
  InputFile file(path);
  LayoutSettings settings;
  if (reading) {
    settings = SettingsWithReading(file, asked, *reading);
  } else {
    const FileSettings resolved = SettingsForFile(file, asked);
    ReportChoice(resolved.code_page, !warn, path);
    settings = resolved.settings;
  }
  const bool precheck = PrecheckEnabled() && pages == nullptr;
  std::optional<uint32_t> first_possible = 0;
  if (precheck && o.from_page == 1) {
    first_possible =
        FirstPossibleHit(file, settings, text, o.ignore_case, o.ignore_accents, 0, [](uint32_t) {});
    if (!first_possible) {
      file.ThrowIfShrunk();
      return {};
    }
  }
  std::unique_ptr<Document> document;
  {
    Progress scanning("scanning", Progress::Wanted(settings.quiet));
    const ObservedReads reads(file, [&](uint32_t n) { scanning.AddBytes(n); });
    document = std::make_unique<Document>(file, settings, nullptr);
  }
  if (short_is_empty && o.from_page > document->page_count()) return {};
  if (o.from_page < 1 || o.from_page > document->page_count()) {
    throw Error(fmt::format(
        "page {} is outside '{}': it has {} page{}; see them with 'kxview info'", o.from_page,
        o.name, document->page_count(), document->page_count() == 1 ? "" : "s"));
  }
  const uint32_t from = o.from_page - 1;
  if (precheck && o.from_page > 1) {
    first_possible = FirstPossibleHit(file, settings, text, o.ignore_case, o.ignore_accents,
                                      document->Record(from).position, [](uint32_t) {});
    if (!first_possible) {
      file.ThrowIfShrunk();
      return {};
    }
  }
  const uint32_t first_page = precheck ? WalkStart(*document, from, *first_possible) : from;

  // The lines are those the drawing highlights: every page from the first
  // one is drawn into a sink that keeps the lines with a highlighted run.
  LineHitCollector collector;
  collector.set_hit_units(document->HitUnits(text));
  document->SetSearch(text, o.ignore_case, o.ignore_accents);
  document->SetSink(&collector);
  {
    Progress searching("searching", Progress::Wanted(settings.quiet));
    const ObservedReads reads(file, [&](uint32_t n) { searching.AddBytes(n); });
    const uint32_t total = document->page_count();
    constexpr uint32_t kBatch = 64;
    if (pages != nullptr) {
      for (const uint32_t page : *pages) {
        if (page < first_page || page >= total) continue;
        collector.set_next_page(page);
        document->Draw(page, 1);
      }
    }
    for (uint32_t page = first_page; pages == nullptr && page < total; page += kBatch) {
      searching.SetPages(page, total);
      collector.set_next_page(page);
      document->Draw(page, std::min(kBatch, total - page));
    }
  }
  document->SetSink(nullptr);
  if (collector.lost()) {
    throw Error("not enough memory to keep every hit; search a smaller range with --from-page");
  }
  ReportUndecodable(document->undecodable(), document->code_page(), !warn,
                    o.inputs.size() > 1 ? o.name : std::string());

  std::vector<FoundLine> found;
  for (const HitLine& line : collector.lines()) {
    found.push_back({line, std::vector<std::optional<uint32_t>>(line.hits.size())});
  }
  if (!want_offsets) return found;
  // The filter's walk finds the hits of a page in the order the drawing
  // highlights them.
  for (std::size_t i = 0; i < found.size();) {
    const uint32_t page = found[i].line.page;
    std::size_t end = i;
    std::size_t hits = 0;
    while (end < found.size() && found[end].line.page == page)
      hits += found[end++].line.hits.size();
    const std::vector<uint32_t> offsets =
        document->PageHitOffsets(page, hits, text, o.ignore_case, o.ignore_accents);
    // Each offset must be where its hit's first unit stands; from the first
    // that is not (overstruck text, a hit across lines), the walk and the
    // drawing no longer pair up, and the page's later offsets stay unknown.
    const uint16_t code_page = document->Record(page).code_page;
    const ByteReader read = [&file](uint32_t pos, uint32_t n, void* buf) {
      return file.ReadStream(pos, n, buf);
    };
    std::size_t k = 0;
    bool paired = true;
    for (; i < end; ++i) {
      for (std::size_t h = 0; h < found[i].offsets.size(); ++h) {
        if (!paired || k >= offsets.size()) break;
        const std::optional<std::u16string> drawn = Utf8ToUtf16(found[i].line.hits[h].text);
        paired = drawn && !drawn->empty() &&
                 VisibleUnitAt(read, code_page, offsets[k]) == drawn->front();
        if (paired) found[i].offsets[h] = file.FileOffset(offsets[k]);
        ++k;
      }
    }
  }
  return found;
}

nlohmann::ordered_json OffsetJson(const std::optional<uint32_t>& offset) {
  return offset ? nlohmann::ordered_json(*offset) : nlohmann::ordered_json(nullptr);
}

}  // namespace

int SearchTargets(const SearchOptions& o, const LayoutSettings& settings,
                  const std::vector<SearchTarget>& targets, bool named) {
  const std::u16string text = CheckedSearchText(o);
  const bool want_offsets = o.json || o.byte_offset;
  LayoutSettings quiet = settings;
  quiet.quiet = settings.quiet || named;  // no progress line between the files' lines

  bool any_hit = false;
  bool any_error = false;
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  if (o.json) {
    std::fputs(fmt::format("{{\n  \"units\": {},\n  \"hits\": [", Dump(SearchUnits())).c_str(),
               stdout);
  }
  bool first_record = true;
  for (const SearchTarget& target : targets) {
    const std::string& name = target.name;
    std::vector<FoundLine> lines;
    std::string shown = name;
    // A file with no page to read is not opened: over an archive, most.
    const bool nothing_to_read = target.pages && target.pages->empty();
    if (!nothing_to_read) {
      try {
        const InputSource input(name);
        shown = input.shown();
        SearchOptions one = o;
        one.input = input.path();
        one.name = shown;
        lines = FindLines(one, quiet, input.path(), text, want_offsets, named, !settings.quiet,
                          target.pages ? &*target.pages : nullptr, target.reading);
      } catch (const Error& e) {
        any_error = true;
        std::fprintf(stderr, "kxview: %s\n", ShownText(e.what()).c_str());
        files.push_back({{"file", shown}, {"lines", 0}, {"hits", 0}, {"error", e.what()}});
        continue;
      }
    }
    std::size_t hits = 0;
    for (const FoundLine& f : lines) hits += f.line.hits.size();
    any_hit = any_hit || !lines.empty();
    if (o.json) {
      files.push_back(
          {{"file", shown}, {"lines", lines.size()}, {"hits", hits}, {"error", nullptr}});
    }
    const std::string prefix = named ? shown + ":" : std::string();
    std::string out;
    if (o.json) {
      for (const FoundLine& f : lines) {
        for (std::size_t k = 0; k < f.line.hits.size(); ++k) {
          const nlohmann::ordered_json record = {{"file", shown},
                                                 {"page", f.line.page + 1},
                                                 {"line", f.line.line},
                                                 {"byte_offset", OffsetJson(f.offsets[k])},
                                                 {"column", f.line.hits[k].column},
                                                 {"text", f.line.hits[k].text},
                                                 {"line_text", f.line.text}};
          out += first_record ? "\n    " : ",\n    ";
          out += Dump(record);
          first_record = false;
        }
      }
    } else if (o.files_with_hits) {
      if (!lines.empty()) out = shown + "\n";
    } else if (o.count) {
      out = fmt::format("{}{}\n", prefix, lines.size());
    } else {
      for (const FoundLine& f : lines) {
        out += fmt::format("{}{}:{}:", prefix, f.line.page + 1, f.line.line);
        if (o.byte_offset) {
          out += f.offsets.front() ? fmt::format("{}:", *f.offsets.front()) : "?:";
        }
        out += f.line.text;
        out += '\n';
      }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
  if (o.json) {
    std::string tail = first_record ? "],\n  \"files\": [" : "\n  ],\n  \"files\": [";
    for (std::size_t i = 0; i < files.size(); ++i) {
      tail += (i == 0 ? "\n    " : ",\n    ") + Dump(files[i]);
    }
    tail += files.empty() ? "]\n}\n" : "\n  ]\n}\n";
    std::fputs(tail.c_str(), stdout);
  }
  if (any_error) return kExitFailure;
  return any_hit ? kExitOk : kExitNotFound;
}

int RunSearchFiles(const SearchOptions& o, const LayoutSettings& settings) {
  const bool line_forms = o.byte_offset || o.count || o.files_with_hits;
  if (o.inputs.size() == 1 && !line_forms) {
    const InputSource input(o.inputs.front());
    SearchOptions one = o;
    one.input = input.path();
    one.name = input.shown();
    return RunSearch(one, settings);
  }
  std::vector<SearchTarget> targets;
  for (const std::string& name : o.inputs) targets.push_back({name, std::nullopt, std::nullopt});
  return SearchTargets(o, settings, targets, o.inputs.size() > 1);
}

}  // namespace kxv::viewer

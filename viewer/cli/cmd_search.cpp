// kxview search: the first hit of a text, or every hit with --all.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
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
#include "viewer/document/filter_loader.h"
#include "viewer/output/hit_collector.h"
#include "viewer/precheck/search_precheck.h"

namespace kxv::viewer {

namespace {

void SayNotFound(const SearchOptions& o) {
  if (o.from_page > 1) {
    std::fprintf(stderr, "kxview: '%s' not found from page %u on\n", ShownText(*o.text).c_str(),
                 o.from_page);
  } else {
    std::fprintf(stderr, "kxview: '%s' not found\n", ShownText(*o.text).c_str());
  }
}

// What the numbers of the JSON count, named in the document itself.
const nlohmann::ordered_json& Units() {
  static const nlohmann::ordered_json units = {
      {"page", "from 1"},
      {"offset", "bytes from the start of the file to the hit's first character"}};
  return units;
}

void Print(const nlohmann::ordered_json& doc) {
  std::puts(doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

int ShowFirst(const SearchOptions& o, const LayoutSettings& settings,
              const std::optional<Hit>& hit) {
  if (o.json) {
    nlohmann::ordered_json doc = {
        {"found", hit.has_value()}, {"page", nullptr}, {"offset", nullptr}};
    if (hit) {
      doc["page"] = hit->page + 1;
      doc["offset"] = hit->offset;
    }
    doc["units"] = Units();
    Print(doc);
  } else if (hit) {
    std::printf("page %u, byte %u\n", hit->page + 1, hit->offset);
  } else if (!settings.quiet) {
    SayNotFound(o);
  }
  return hit ? kExitOk : kExitNotFound;
}

int ShowAll(const SearchOptions& o, const LayoutSettings& settings,
            const std::vector<DrawnHit>& hits) {
  if (o.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const DrawnHit& h : hits) list.push_back({{"page", h.page + 1}, {"text", h.text}});
    Print(nlohmann::ordered_json{{"hits", list}, {"units", {{"page", Units()["page"]}}}});
  } else {
    for (const DrawnHit& h : hits) std::printf("page %u: %s\n", h.page + 1, h.text.c_str());
    if (hits.empty() && !settings.quiet) SayNotFound(o);
  }
  return hits.empty() ? kExitNotFound : kExitOk;
}

// What the search shows when no hit is found.
int ShowNothing(const SearchOptions& o, const LayoutSettings& settings) {
  return o.all ? ShowAll(o, settings, {}) : ShowFirst(o, settings, std::nullopt);
}

// The first byte at or after `start` where the file's bytes let a hit
// begin, or nothing when they prove that none begins there or later.
std::optional<uint32_t> FirstPossibleFromBytes(const SearchOptions& o,
                                               const LayoutSettings& settings, InputFile& file,
                                               const std::u16string& text, uint32_t start) {
  Progress searching("searching", Progress::Wanted(settings.quiet));
  return FirstPossibleHit(file, settings, text, o.ignore_case, o.ignore_accents, start,
                          [&](uint32_t n) { searching.AddBytes(n); });
}

int FindFirst(const SearchOptions& o, const LayoutSettings& settings, InputFile& file,
              Document& document, const std::u16string& text, uint32_t first_page) {
  std::optional<Hit> hit;
  {
    Progress searching("searching", Progress::Wanted(settings.quiet));
    const ObservedReads reads(file, [&](uint32_t n) { searching.AddBytes(n); });
    hit = document.FindNext(first_page, text, o.ignore_case, o.ignore_accents);
  }
  return ShowFirst(o, settings, hit);
}

int FindAll(const SearchOptions& o, const LayoutSettings& settings, InputFile& file,
            Document& document, const std::u16string& text, uint32_t first_page) {
  // Hits are what the drawing highlights: every page from the first one
  // asked for is drawn into a sink that keeps only the highlighted runs.
  HitCollector collector;
  document.SetSearch(text, o.ignore_case, o.ignore_accents);
  document.SetSink(&collector);
  {
    Progress searching("searching", Progress::Wanted(settings.quiet));
    const ObservedReads reads(file, [&](uint32_t n) { searching.AddBytes(n); });
    const uint32_t total = document.page_count();
    constexpr uint32_t kBatch = 64;
    for (uint32_t page = first_page; page < total; page += kBatch) {
      searching.SetPages(page, total);
      collector.set_next_page(page);
      document.Draw(page, std::min(kBatch, total - page));
    }
  }
  document.SetSink(nullptr);
  if (collector.lost())
    throw Error("not enough memory to keep every hit; search a smaller range with --from-page");

  return ShowAll(o, settings, collector.hits());
}

}  // namespace

// The page from which the filter's walk begins, `from` or later: no hit
// begins before byte `first_possible`, so the pages wholly before it are
// passed over. A page's units begin at or after its record's position and
// before the next page's. One page more is walked than that needs.
uint32_t WalkStart(const Document& document, uint32_t from, uint32_t first_possible) {
  uint32_t low = from;  // its record's position is at most first_possible, or it is `from`
  uint32_t high = document.page_count();
  while (high - low > 1) {
    const uint32_t mid = low + (high - low) / 2;
    if (document.Record(mid).position <= first_possible) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low > from ? low - 1 : from;
}

std::u16string CheckedSearchText(const SearchOptions& o) {
  if (!o.text) throw Error("give the text to find, as an argument or as --text=TEXT");
  const auto text = Utf8ToUtf16(*o.text);
  if (!text) throw Error("the search text is not valid UTF-8; give it in UTF-8");
  if (text->empty()) throw Error("the search text is empty; give the text to find");
  if (text->size() > 0xFFFF) throw Error("the search text is too long: keep it under 65536 units");
  return *text;
}

namespace {

// After a search that found nothing in a file whose code page was a
// guess: the text may be there in another reading of the bytes.
void HintCodePage(const CodePageChoice& choice, const std::u16string& text, bool quiet) {
  const bool guessed =
      choice.source == CodePageSource::kDetector || choice.source == CodePageSource::kUnknown;
  const bool ascii = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
  if (quiet || !guessed || ascii) return;
  // The reason may say already what to do.
  const bool advised = choice.reason.find("--code-page") != std::string::npos;
  std::fprintf(stderr, "kxview: the file was read as %s%s\n", ShownText(choice.reason).c_str(),
               advised ? ""
                       : "; the code page is a guess: if the text is there in another, give "
                         "that one with --code-page");
}

int SearchIn(const SearchOptions& o, const LayoutSettings& settings, InputFile& file,
             const std::optional<std::u16string>& text);

}  // namespace

int RunSearch(const SearchOptions& o, const LayoutSettings& asked) {
  const std::optional<std::u16string> text = CheckedSearchText(o);
  InputFile file(o.input);
  const FileSettings resolved = SettingsForFile(file, asked);
  ReportChoice(resolved.code_page, asked.quiet);
  const int status = SearchIn(o, resolved.settings, file, text);
  if (status == kExitNotFound) HintCodePage(resolved.code_page, *text, resolved.settings.quiet);
  return status;
}

namespace {

int SearchIn(const SearchOptions& o, const LayoutSettings& settings, InputFile& file,
             const std::optional<std::u16string>& text) {
  // The file's bytes tell where the first hit can begin, or that there is
  // none. From the first page no page count needs checking, so they are
  // read in a thread of their own while the filter scans: a hit on a late
  // page needs both, and a text they prove absent stops the scan. The
  // filter is still loaded first, so that a search where it cannot be had
  // fails as it always did.
  const bool precheck = PrecheckEnabled();
  std::optional<uint32_t> first_possible = 0;
  std::optional<PossibleHitFinder> finder;
  if (precheck && o.from_page == 1) {
    const FilterLibrary library;
    finder.emplace(file, settings, *text, o.ignore_case, o.ignore_accents);
  }
  std::atomic<bool> proved_absent{false};
  std::future<std::optional<uint32_t>> from_bytes;
  if (finder) {
    from_bytes = std::async(std::launch::async, [&finder, &proved_absent] {
      std::optional<uint32_t> found = finder->Find(0);
      if (!found) proved_absent.store(true, std::memory_order_relaxed);
      return found;
    });
  }
  std::unique_ptr<Document> document;
  try {
    Progress scanning("scanning", Progress::Wanted(settings.quiet));
    const ObservedReads reads(file, [&](uint32_t n) { scanning.AddBytes(n); });
    document = std::make_unique<Document>(file, settings, nullptr, [&](const ScanProgress&) {
      return !proved_absent.load(std::memory_order_relaxed);
    });
  } catch (const Error&) {
    // A scan stopped because no hit can be found is no failure.
    if (!from_bytes.valid() || from_bytes.get().has_value()) throw;
    file.ThrowIfShrunk();
    return ShowNothing(o, settings);
  }
  if (from_bytes.valid()) {
    first_possible = from_bytes.get();
    if (!first_possible) {
      file.ThrowIfShrunk();
      return ShowNothing(o, settings);
    }
  }
  if (o.from_page < 1 || o.from_page > document->page_count()) {
    throw Error(fmt::format(
        "page {} is outside the document: it has {} page{}; see them with 'kxview info'",
        o.from_page, document->page_count(), document->page_count() == 1 ? "" : "s"));
  }
  const uint32_t from = o.from_page - 1;
  if (precheck && o.from_page > 1) {
    first_possible =
        FirstPossibleFromBytes(o, settings, file, *text, document->Record(from).position);
    if (!first_possible) {
      file.ThrowIfShrunk();
      return ShowNothing(o, settings);
    }
  }
  const uint32_t first_page = precheck ? WalkStart(*document, from, *first_possible) : from;
  const int status = o.all ? FindAll(o, settings, file, *document, *text, first_page)
                           : FindFirst(o, settings, file, *document, *text, first_page);
  ReportUndecodable(document->undecodable(), document->code_page(), settings.quiet);
  return status;
}

}  // namespace

}  // namespace kxv::viewer

/*
 * Answers two requests on an archive: a search through its files, and the opening of one of them
 * in the server's document list. A search plans which files and pages to look at, draws those
 * pages into a collector of hit lines, and cuts one answer out of the lines in file order. No
 * position is kept between requests, so a later offset walks the earlier lines again. Exceptions
 * become JSON errors in the wrapper around both handlers.
 */
#include "viewer/serve/archive_api.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "viewer/archive/archive_targets.h"
#include "viewer/common/error.h"
#include "viewer/common/utf.h"
#include "viewer/document/document.h"
#include "viewer/document/file_io.h"
#include "viewer/document/file_settings.h"
#include "viewer/output/line_hits.h"
#include "viewer/serve/api.h"
#include "viewer/serve/api_json.h"
#include "viewer/serve/document_list.h"

namespace kxv::viewer::serve {

namespace {

void Send(HttpResponse& res, const Json& j, int status = 200) {
  res.status = status;
  res.SetHeader("Cache-Control", "no-store");
  // With replace, text that is not valid UTF-8 gets replacement characters; the default handler
  // would throw instead.
  res.SetContent(j.dump(-1, ' ', false, Json::error_handler_t::replace),
                 "application/json; charset=utf-8");
}

// The lines with a hit of one file, on `pages` alone when given.
std::vector<HitLine> LinesOf(const ArchiveTarget& target, const LayoutSettings& asked,
                             const std::u16string& text, bool ignore_case, bool ignore_accents,
                             std::size_t wanted) {
  // A reading that comes with the target decides the settings; without one they are worked out
  // from the file.
  InputFile file(target.path);
  const LayoutSettings settings = target.reading ? SettingsWithReading(file, asked, *target.reading)
                                                 : SettingsForFile(file, asked).settings;
  Document document(file, settings, nullptr);
  LineHitCollector collector;
  document.SetSearch(text, ignore_case, ignore_accents);
  document.SetSink(&collector);
  const uint32_t total = document.page_count();
  std::vector<uint32_t> all;
  if (!target.pages) {
    for (uint32_t p = 0; p < total; ++p) all.push_back(p);
  }
  for (const uint32_t page : target.pages ? *target.pages : all) {
    // A planned page may lie past the end of the document as laid out now.
    if (page >= total) continue;
    collector.set_next_page(page);
    document.Draw(page, 1);
    // Checked after a whole page, so the result can hold more than wanted lines; the caller must
    // cut it.
    if (collector.lines().size() >= wanted) break;
  }
  // The collector is destroyed before the document, which must not keep a pointer to it.
  document.SetSink(nullptr);
  return collector.lines();
}

class ArchiveRoutes {
 public:
  explicit ArchiveRoutes(ArchiveState state) : s_(state) {}

  // GET /api/archive/search?text=T[&match_case=1][&ignore_accents=1][&offset=N]
  void Search(const HttpRequest& req, HttpResponse& res) const {
    const std::string text = req.Param("text");
    const auto units = Utf8ToUtf16(text);
    if (!units) throw ApiError{400, "the search text is not valid UTF-8"};
    if (units->empty()) throw ApiError{400, "the search text is empty; give the text to find"};
    if (units->size() > kMaxSearchUnits) {
      throw ApiError{400, fmt::format("the search text is longer than {} characters; give a "
                                      "shorter one",
                                      kMaxSearchUnits)};
    }
    const bool ignore_case = req.Param("match_case") != "1";
    const bool ignore_accents = req.Param("ignore_accents") == "1";
    const std::size_t offset =
        req.HasParam("offset") ? ParseNumber(req.Param("offset"), 0, UINT32_MAX, "an offset") : 0;
    ArchiveFilter filter;
    filter.db = s_.archive->db;
    const ArchivePlan plan = PlanArchiveSearch(filter, s_.archive->view.layout, *units);
    // The lines in the order of the files, then of their pages; an answer
    // holds those from `offset` on, and says whether more follow.
    const std::size_t end = offset + kArchiveLinesPerAnswer;
    // Counts the lines passed so far, skipped ones included. It never exceeds end, so end + 1 -
    // seen is at least 1.
    std::size_t seen = 0;
    Json results = Json::array();
    Json errors = Json::array();
    bool more = false;
    for (const ArchiveTarget& target : plan.targets) {
      // An empty page list means nothing to search here; an absent one means every page.
      if (target.pages && target.pages->empty()) continue;
      std::vector<HitLine> lines;
      try {
        // Asks for one line beyond the answer, to learn whether more follow. With offset 100, end
        // is 200: if the first file gives 150 lines, 50 are answered and the next file is asked
        // for 51.
        lines = LinesOf(target, plan.settings, *units, ignore_case, ignore_accents, end + 1 - seen);
      } catch (const Error& e) {
        // A file that fails is reported beside the results, and the search goes on with the next.
        errors.push_back({{"path", target.path}, {"error", e.what()}});
        continue;
      }
      for (const HitLine& line : lines) {
        if (seen >= end) {
          more = true;
          break;
        }
        if (seen++ < offset) continue;
        Json hits = Json::array();
        for (const LineHit& h : line.hits) {
          const auto hit_units = Utf8ToUtf16(h.text);
          // The length is in UTF-16 units, as JavaScript counts strings, and 0 when the hit's text
          // cannot be converted.
          hits.push_back({{"column", h.column}, {"length", hit_units ? hit_units->size() : 0}});
        }
        results.push_back({{"path", target.path},
                           {"name", std::filesystem::path(target.path).filename().string()},
                           {"page", line.page + 1},
                           {"line", line.line},
                           {"text", line.text},
                           {"hits", hits}});
      }
      if (more) break;
    }
    Send(res, {{"offset", offset}, {"results", results}, {"more", more}, {"errors", errors}});
  }

  // GET /api/archive/open?path=P: the document of the archive's file P,
  // opened now unless it is open already.
  void Open(const HttpRequest& req, HttpResponse& res) const {
    const std::string path = req.Param("path");
    const std::vector<std::string> paths = ArchivePaths(s_.archive->db);
    // Needs the paths in ascending order. The match is exact, so another spelling of the same
    // file's path is refused.
    if (!std::binary_search(paths.begin(), paths.end(), path)) {
      throw ApiError{404,
                     "this file is not in the archive; search the archive for the files "
                     "it holds"};
    }
    const ViewSettings& view = s_.archive->view;
    // The document is made only when the path is not listed yet. If that throws, nothing is added.
    const uint32_t id =
        s_.documents->FindOrAdd(path, [&] { return std::make_unique<ServedDocument>(path, view); });
    Send(res, {{"id", id}});
  }

 private:
  ArchiveState s_;
};

// Wraps a handler so that its failures become JSON answers. bad_alloc must be caught before
// std::exception, its base, to get 503 rather than 500.
template <typename Body>
Handler Guarded(Body body) {
  return [body](const HttpRequest& req, HttpResponse& res) {
    try {
      body(req, res);
    } catch (const ApiError& e) {
      Send(res, {{"error", e.message}}, e.status);
    } catch (const Error& e) {
      Send(res, {{"error", e.what()}}, 500);
    } catch (const std::bad_alloc&) {
      Send(res, {{"error", "not enough memory for this request; try again later"}}, 503);
    } catch (const std::exception& e) {
      Send(res, {{"error", e.what()}}, 500);
    }
  };
}

}  // namespace

void AddArchiveRoutes(Router& router, ArchiveState state) {
  // Both handlers share this object, which lives as long as either; what the state points to must
  // outlive them.
  const auto r = std::make_shared<ArchiveRoutes>(state);
  router.Get("/api/archive/search", Guarded([r](auto& q, auto& s) { r->Search(q, s); }));
  router.Get("/api/archive/open", Guarded([r](auto& q, auto& s) { r->Open(q, s); }));
}

}  // namespace kxv::viewer::serve

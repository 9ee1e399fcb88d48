// The JSON interface under /api/: documents, their pages drawn, their
// text, the search and the settings. Every error is a JSON object
// {"error": message} with the status that fits.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "viewer/serve/document_list.h"
#include "viewer/serve/draw_budget.h"
#include "viewer/serve/draw_pool.h"
#include "viewer/serve/page_cache.h"
#include "viewer/serve/router.h"
#include "viewer/serve/served_document.h"

namespace kxv::viewer::serve {

// The longest search text taken, in UTF-16 units.
constexpr std::size_t kMaxSearchUnits = 256;
// The most records one request for the page index gets.
constexpr uint32_t kMaxIndexCount = 1000;
// One request for the count of hits walks this long at most, and answers
// this many pages at most.
constexpr std::chrono::milliseconds kCountWalk{150};
constexpr std::size_t kMaxCountPages = 1000;
// The resolutions a page's PNG may be asked in.
constexpr double kMinDpi = 10;
constexpr double kMaxDpi = 600;
// The most pixels one PNG may have: a tabloid page at 600 dpi, and no
// more whatever the paper.
constexpr uint64_t kMaxPngPixels = 11ull * 17 * 600 * 600;

struct ApiState {
  DocumentList* documents;
  PageCache* cache;
  DrawPool* pool;     // pages, text and search
  DrawPool* exports;  // PDFs, which never hold up the pages
  DrawBudget* budget;
  std::atomic<uint64_t>* exports_cancelled;
};

void AddApiRoutes(Router& router, ApiState state);

}  // namespace kxv::viewer::serve

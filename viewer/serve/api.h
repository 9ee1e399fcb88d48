// The JSON interface under /api/: documents, their pages drawn, their
// text, the search and the settings. Every error is a JSON object
// {"error": message} with the status that fits.
#pragma once

#include <memory>
#include <vector>

#include "viewer/serve/document_list.h"
#include "viewer/serve/draw_pool.h"
#include "viewer/serve/page_cache.h"
#include "viewer/serve/served_document.h"

namespace httplib {
class Server;
}

namespace kxv::viewer::serve {

// The longest search text taken, in UTF-16 units.
constexpr std::size_t kMaxSearchUnits = 256;
// The most records one request for the page index gets.
constexpr uint32_t kMaxIndexCount = 1000;
// The resolutions a page's PNG may be asked in.
constexpr double kMinDpi = 10;
constexpr double kMaxDpi = 600;

struct ApiState {
  DocumentList* documents;
  PageCache* cache;
  DrawPool* pool;
};

void AddApiRoutes(httplib::Server& http, ApiState state);

}  // namespace kxv::viewer::serve

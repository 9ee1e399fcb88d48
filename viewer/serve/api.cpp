/*
 * Answers the viewer's HTTP requests for documents, pages, text, searches and PDFs. A handler
 * resolves the document id, then, where pages are concerned, takes one shared Scan and keeps to it
 * for the whole request. Drawing and searching go through Work onto a pool, where the worker must
 * be on that same scan before the task runs. Failures are thrown as ApiError and turned into JSON
 * by the wrapper round each handler. Pictures and page text are cached under keys that hold the
 * scan's generation, so entries of an older scan are simply no longer asked for. Page numbers
 * count from 1 in URLs and parameters and from 0 inside.
 */
#include "viewer/serve/api.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "bdt/include/kxv/translator.h"
#include "viewer/common/error.h"
#include "viewer/common/page_ranges.h"
#include "viewer/common/utf.h"
#include "viewer/document/memory_budget.h"
#include "viewer/serve/api_json.h"

namespace kxv::viewer::serve {

namespace {

// A string that is not valid UTF-8, as a file name may be, gets replacement characters. With the
// library's default handler dump would throw, and SendError calls this from inside Guarded's catch
// blocks, where nothing would catch it.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Marked no-store because most of these answers change with a scan. Text, whose JSON may be
// cached, sets its own headers instead of calling this.
void SendJson(HttpResponse& res, const Json& j, int status = 200) {
  res.status = status;
  res.SetHeader("Cache-Control", "no-store");
  res.SetContent(Dump(j), "application/json; charset=utf-8");
}

// The members of `extra` land beside "error" at the top level, where the page can test for flags
// such as "stale" or "changed". A member named "error" would replace the message.
void SendError(HttpResponse& res, const ApiError& e) {
  Json j = {{"error", e.message}};
  for (const auto& [k, v] : e.extra.items()) j[k] = v;
  SendJson(res, j, e.status);
}

// Runs `body`, turning every failure into a JSON error.
template <typename Body>
Handler Guarded(Body body) {
  // The handler owns a copy of `body`, and so whatever that captures. The order of the catches
  // matters: bad_alloc derives from std::exception and would be answered as a plain 500 if it came
  // after it.
  return [body](const HttpRequest& req, HttpResponse& res) {
    try {
      body(req, res);
    } catch (const ApiError& e) {
      SendError(res, e);
    } catch (const Error& e) {
      SendError(res, {500, e.what()});
    } catch (const std::bad_alloc&) {
      SendError(res, {503, "not enough memory for this request; try again later"});
    } catch (const std::exception& e) {
      SendError(res, {500, e.what()});
    }
  };
}

// One instance serves all routes. It keeps nothing between requests itself; what changes lies
// behind the pointers in `s_`. The two pools are plain pointers, so they must outlive the
// handlers.
class Routes {
 public:
  explicit Routes(ApiState state) : s_(state) {}

  // The route lets any text without a slash through, so the id is checked here. The whole text
  // must be a number: "3x" stops before its end, "-1" does not parse and "4294967296" overflows,
  // and each gives 404, as does a number for which Get returns null.
  ServedDocument& Document(const HttpRequest& req) const {
    const std::string text = req.matches[1];
    const uint32_t count = s_.documents->size();
    uint32_t id = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || ptr != text.data() + text.size() || s_.documents->Get(id) == nullptr) {
      throw ApiError{404, fmt::format("there is no document {}: documents are numbered from "
                                      "1 to {}",
                                      text, count)};
    }
    return *s_.documents->Get(id);
  }

  static Json ProgressJson(const ScanStatus& s) {
    return {{"bytes", s.bytes}, {"total", s.total}, {"pages", s.pages}};
  }

  // The document's scan, refused while its first scan goes on (with how
  // far it has come, for the page to show) or after it failed.
  static std::shared_ptr<const Scan> Ready(const ServedDocument& doc) {
    // The scan is asked for before the status, so a document that has one is served from it
    // whatever its status says.
    if (std::shared_ptr<const Scan> scan = doc.current()) return scan;
    const ScanStatus s = doc.status();
    const std::string name = std::filesystem::path(doc.path()).filename().string();
    if (s.state == ScanState::kFailed) {
      throw ApiError{
          409, fmt::format("'{}' could not be scanned: {}", name, s.error), {{"failed", true}}};
    }
    throw ApiError{503,
                   fmt::format("'{}' is still being scanned; its pages can be asked for once "
                               "the scan has ended",
                               name),
                   {{"scanning", true}, {"scan", ProgressJson(s)}}};
  }

  // The current scan, refused when the request names another one (its
  // pages may no longer be those) or when the file has changed since.
  static std::shared_ptr<const Scan> Current(const HttpRequest& req, ServedDocument& doc) {
    // The returned pointer keeps this scan alive for the request even when a rescan replaces it.
    // Without `g` the current scan is taken, whichever it is. With g=3 after a rescan has made
    // generation 4, the answer is 409 with "stale" and generation 4.
    std::shared_ptr<const Scan> scan = Ready(doc);
    if (req.HasParam("g")) {
      const uint32_t g = ParseNumber(req.Param("g"), 0, UINT32_MAX, "a generation");
      if (g != scan->generation()) {
        throw ApiError{409,
                       "the document was scanned again since this page was asked for; "
                       "load it again",
                       {{"stale", true}, {"generation", scan->generation()}}};
      }
    }
    if (doc.Changed()) ThrowChanged(doc);
    return scan;
  }

  // Several refusals share status 409; the "changed" flag tells this one from "stale" and
  // "failed".
  [[noreturn]] static void ThrowChanged(const ServedDocument& doc) {
    throw ApiError{409,
                   fmt::format("'{}' has changed since it was scanned; reload it to see what "
                               "it holds now",
                               std::filesystem::path(doc.path()).filename().string()),
                   {{"changed", true}}};
  }

  // `match` is the group of the route's pattern that holds the page. The result counts from 0: "7"
  // gives 6. As "0" is refused, the subtraction cannot wrap.
  static uint32_t Page(const HttpRequest& req, const Scan& scan, int match) {
    const std::string text = req.matches[match];
    uint32_t page = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
    if (ec != std::errc() || ptr != text.data() + text.size() || page < 1 ||
        page > scan.page_count()) {
      throw ApiError{400, fmt::format("page {} is outside the document: it has pages 1 to {}", text,
                                      scan.page_count())};
    }
    return page - 1;
  }

  // The limit counts UTF-16 units, so a character outside the basic plane counts as two. Case is
  // ignored unless match_case is "1", while accents count unless ignore_accents is "1".
  static SearchQuery Query(const HttpRequest& req) {
    const std::string text = req.Param("text");
    const auto units = Utf8ToUtf16(text);
    if (!units) throw ApiError{400, "the search text is not valid UTF-8"};
    if (units->empty()) throw ApiError{400, "the search text is empty; give the text to find"};
    if (units->size() > kMaxSearchUnits) {
      throw ApiError{400, fmt::format("the search text is longer than {} characters; give a "
                                      "shorter one",
                                      kMaxSearchUnits)};
    }
    SearchQuery q;
    q.text = *units;
    q.ignore_case = req.Param("match_case") != "1";
    q.ignore_accents = req.Param("ignore_accents") == "1";
    q.whole_words = req.Param("whole_words") == "1";
    return q;
  }

  // Runs a worker's task for `scan` on the drawing pool. A scan replaced
  // meanwhile is refused, as its pages may no longer be those; a failure
  // while the file changed is told as that change, and so is a change
  // found after the task, whose answer may come from the new bytes.
  template <typename Task>
  auto Work(const HttpRequest& req, ServedDocument& doc, const std::shared_ptr<const Scan>& scan,
            Task task, DrawPool* pool = nullptr) const {
    // Reached also from routes registered with GetAtOnce, when their cache has no entry. It stands
    // before the pool is touched and outside the try, so what it throws is passed on as it is.
    req.RequireWait();
    try {
      // The task holds references to this frame and to the caller's locals, so Run must not return
      // before the task has ended.
      auto result = (pool != nullptr ? pool : s_.pool)->Run([&] {
        // Asked for by a client that has gone: nobody would see it.
        if (req.Gone()) throw ApiError{503, "the client has gone"};
        Worker& w = doc.WorkerHere();
        // The scan may have been replaced while the task waited its turn. Scans are compared by
        // identity, which is enough because the request holds `scan`, so no newer scan can stand
        // at its address.
        if (w.scan() != scan) {
          throw ApiError{409,
                         "the document was scanned again since this was asked for; load "
                         "it again",
                         {{"stale", true}}};
        }
        return task(w);
      });
      if (doc.Changed()) ThrowChanged(doc);
      return result;
    } catch (const Error&) {
      if (doc.Changed()) ThrowChanged(doc);
      throw;
    }
  }

  // A document whose first scan has not ended well tells where it stands
  // instead of its pages.
  Json DocumentJson(uint32_t id, const ServedDocument& doc) const {
    // Taken once, so that pages, generation and settings below all describe the same scan even if
    // another replaces it meanwhile.
    const std::shared_ptr<const Scan> scan = doc.current();
    const std::string name = std::filesystem::path(doc.path()).filename().string();
    if (!scan) {
      const ScanStatus s = doc.status();
      Json j = {{"id", id},
                {"name", name},
                {"size", s.size},
                {"state", ScanStateName(s.state)},
                {"scan", ProgressJson(s)}};
      if (s.state == ScanState::kFailed) j["error"] = s.error;
      return j;
    }
    // The code page told is that of the first page's record. This, like the last page worked out
    // in Pdf, counts on a scan having at least one page.
    const PrinterState first = scan->Record(0);
    return {{"id", id},
            {"name", name},
            {"state", ScanStateName(ScanState::kReady)},
            {"size", scan->file_size()},
            {"pages", scan->page_count()},
            {"generation", scan->generation()},
            {"changed", doc.Changed()},
            {"bom", ByteOrderMarkName(scan->bom())},
            {"code_page", first.code_page},
            {"page_width_pt", scan->paper().width_pt},
            {"page_height_pt", scan->paper().height_pt},
            {"settings", SettingsJson(scan->settings())}};
  }

  uint32_t IdOf(const ServedDocument& doc) const { return s_.documents->IdOf(&doc); }

  void Documents(const HttpRequest&, HttpResponse& res) const {
    Json list = Json::array();
    const uint32_t count = s_.documents->size();
    // A document still being scanned, or whose scan failed, is listed too, as DocumentJson then
    // gives its state in place of its pages.
    for (uint32_t id = 1; id <= count; ++id)
      list.push_back(DocumentJson(id, *s_.documents->Get(id)));
    SendJson(res, {{"documents", list}});
  }

  void Info(const HttpRequest& req, HttpResponse& res) const {
    ServedDocument& doc = Document(req);
    SendJson(res, DocumentJson(IdOf(doc), doc));
  }

  void Index(const HttpRequest& req, HttpResponse& res) const {
    ServedDocument& doc = Document(req);
    // Ready, not Current: the index is given even when the file has changed since or `g` names
    // another scan. The generation in the answer lets the caller notice a new scan.
    const std::shared_ptr<const Scan> scan = Ready(doc);
    const uint32_t from = req.HasParam("from") ? ParseNumber(req.Param("from"), 1,
                                                             scan->page_count(), "a page number")
                                               : 1;
    const uint32_t count = req.HasParam("count") ? ParseNumber(req.Param("count"), 1,
                                                               kMaxIndexCount, "a count of pages")
                                                 : 100;
    Json pages = Json::array();
    // Summed in 64 bits so that a large `from` cannot wrap. With 250 pages, from 201 and count
    // 100, the end is min(250, 300) = 250, and the loop takes pages 200 to 249, counted from 0.
    const uint32_t end = std::min<uint64_t>(scan->page_count(), uint64_t{from} - 1 + count);
    for (uint32_t p = from - 1; p < end; ++p) {
      PrinterState record = scan->Record(p);
      // `record` is a copy, so the scan keeps its own position while the answer gives the offset
      // in the file.
      record.position = scan->FileOffset(record.position);
      pages.push_back(RecordJson(p, record));
    }
    SendJson(res, {{"generation", scan->generation()},
                   {"pages_total", scan->page_count()},
                   {"from", from},
                   {"pages", pages}});
  }

  // A PNG within the bound of pixels, its image drawn within the budget of
  // all drawing together.
  std::string Png(Worker& w, const Scan& scan, uint32_t page, double dpi) const {
    // A point is 1/72 inch: paper of 720 by 720 points at 200 dpi gives 2000 by 2000 pixels.
    const PaperSize paper = scan.paper();
    const double width = paper.width_pt * dpi / 72;
    const double height = paper.height_pt * dpi / 72;
    if (width * height > static_cast<double>(kMaxPngPixels)) {
      // The pixel count, width * height * dpi² / 72², solved for dpi. If the limit were 4,000,000
      // pixels, paper of 720 by 720 points would give 200. The message cuts the fraction off, so
      // the dpi it names stays within the limit.
      const double most =
          72 * std::sqrt(static_cast<double>(kMaxPngPixels) / (paper.width_pt * paper.height_pt));
      throw ApiError{413,
                     fmt::format("a picture of this paper at {} dpi would have {} pixels, more "
                                 "than {}; ask for {} dpi or less",
                                 dpi, GroupedNumber(static_cast<uint64_t>(width * height)),
                                 GroupedNumber(kMaxPngPixels), static_cast<int>(most))};
    }
    const uint64_t bytes = PageImageBytes(paper.width_pt, paper.height_pt, dpi);
    // Taken inside the pool's task, so requests still queued hold none of the budget. `held` must
    // stay in scope until DrawPng has returned.
    const DrawBudget::Reservation held = s_.budget->Take(bytes);
    if (!held) {
      throw ApiError{503, fmt::format("the pictures being drawn take the server's memory for "
                                      "drawing ({}); try again in a moment or at fewer dpi",
                                      MemoryText(s_.budget->limit()))};
    }
    return w.DrawPng(page, dpi);
  }

  void Picture(const HttpRequest& req, HttpResponse& res) const {
    ServedDocument& doc = Document(req);
    // This comes before the cache is asked, so a changed file is refused even when the page's
    // picture is cached.
    const std::shared_ptr<const Scan> scan = Current(req, doc);
    const uint32_t page = Page(req, *scan, 2);
    const bool png = req.matches[3] == "png";
    double dpi = scan->settings().dpi;
    if (png && req.HasParam("dpi")) {
      dpi = ParseNumber(req.Param("dpi"), kMinDpi, kMaxDpi, "a resolution");
    }
    // The key uses the parsed id, so "/docs/7" and "/docs/007" share an entry, as do a PNG without
    // dpi and one that asks for the scan's own dpi. An SVG does not depend on dpi, so its key has
    // 0 there.
    const std::string key = fmt::format("{}/{}/{}/{}/{}", IdOf(doc), scan->generation(), page,
                                        png ? "png" : "svg", png ? dpi : 0);
    // The shared pointer keeps the body alive while it is sent, whatever the cache does with its
    // entry. Two requests that both find nothing here both draw.
    std::shared_ptr<const std::string> body = s_.cache->Get(key);
    if (!body) {
      body = std::make_shared<const std::string>(Work(req, doc, scan, [&](Worker& w) {
        return png ? Png(w, *scan, page, dpi) : w.DrawSvg(page);
      }));
      s_.cache->Put(key, body);
    }
    // The browser may show its copy for a day without asking. Only `g` in the URL tells one scan's
    // page from another's, so a page that must follow a rescan has to send it.
    res.SetHeader("Cache-Control", "private, max-age=86400");
    res.SetContent(std::move(body), png ? "image/png" : "image/svg+xml");
  }

  void Text(const HttpRequest& req, HttpResponse& res) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> scan = Current(req, doc);
    const uint32_t page = Page(req, *scan, 2);
    const std::string key = fmt::format("{}/{}/{}/text", IdOf(doc), scan->generation(), page);
    std::shared_ptr<const std::string> body = s_.cache->Get(key);
    if (!body) {
      // Only reading the runs needs the worker; the JSON is made after the pool's task has ended.
      // The null query asks for the text without a search.
      const std::vector<TextRun> runs =
          Work(req, doc, scan, [&](Worker& w) { return w.Text(page, nullptr); });
      Json list = Json::array();
      for (const TextRun& r : runs) list.push_back(RunJson(r));
      body = std::make_shared<const std::string>(Dump({{"page", page + 1},
                                                       {"generation", scan->generation()},
                                                       {"width_pt", scan->paper().width_pt},
                                                       {"height_pt", scan->paper().height_pt},
                                                       {"runs", list}}));
      s_.cache->Put(key, body);
    }
    res.SetHeader("Cache-Control", "private, max-age=86400");
    res.SetContent(std::move(body), "application/json; charset=utf-8");
  }

  void Hits(const HttpRequest& req, HttpResponse& res) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> scan = Current(req, doc);
    const uint32_t page = Page(req, *scan, 2);
    const SearchQuery query = Query(req);
    const std::vector<TextRun> runs =
        Work(req, doc, scan, [&](Worker& w) { return w.Text(page, &query); });
    Json hits = Json::array();
    for (const TextRun& r : runs) {
      // The worker returns the page's runs with those of the search marked, and only these are
      // sent. A page without a hit gives an empty list, not an error.
      if (r.highlighted) hits.push_back(RunJson(r));
    }
    SendJson(res, {{"page", page + 1}, {"generation", scan->generation()}, {"hits", hits}});
  }

  void Find(const HttpRequest& req, HttpResponse& res) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> scan = Current(req, doc);
    const SearchQuery query = Query(req);
    const uint32_t from = req.HasParam("from") ? ParseNumber(req.Param("from"), 1,
                                                             scan->page_count(), "a page number")
                                               : 1;
    const std::string direction = req.HasParam("direction") ? req.Param("direction") : "next";
    if (direction != "next" && direction != "previous") {
      throw ApiError{400, fmt::format("'{}' is not a direction; use next or previous", direction)};
    }
    const std::optional<Hit> hit = Work(req, doc, scan, [&](Worker& w) {
      return direction == "next" ? w.FindNext(from - 1, query) : w.FindPrevious(from - 1, query);
    });
    // Finding nothing is a normal answer with status 200; "page" and "offset" are then missing, so
    // the caller must look at "found" first.
    Json j = {{"found", hit.has_value()}, {"generation", scan->generation()}};
    if (hit) {
      j["page"] = hit->page + 1;
      j["offset"] = hit->offset;
    }
    SendJson(res, j);
  }

  // The hits of the pages from `from` on, page by page, for as long as a
  // short walk takes: the page counts them as it goes, and asks again
  // from `next` until it is null.
  void Count(const HttpRequest& req, HttpResponse& res) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> scan = Current(req, doc);
    const SearchQuery query = Query(req);
    const uint32_t total = scan->page_count();
    const uint32_t from =
        req.HasParam("from") ? ParseNumber(req.Param("from"), 1, total, "a page number") : 1;
    Json pages = Json::array();
    const uint32_t next = Work(req, doc, scan, [&](Worker& w) {
      // The time is looked at only after a page with hits has been counted, so each request gets
      // at least one such page further. One long FindNext is not cut short by it.
      const auto end = std::chrono::steady_clock::now() + kCountWalk;
      uint32_t page = from - 1;
      while (page < total && !req.Gone()) {
        // FindNext leaps over pages without a hit. When there is none left, returning `total`
        // makes "next" null and ends the caller's loop.
        const std::optional<Hit> hit = w.FindNext(page, query);
        if (!hit) return total;
        uint32_t n = 0;
        for (const TextRun& r : w.Text(hit->page, &query)) n += r.highlighted ? 1 : 0;
        if (n > 0) pages.push_back(Json::array({hit->page + 1, n}));
        // With 10 pages and from 3, the walk starts at index 2. A hit at index 4 is stored as page
        // 5 and moves the walk to index 5; if time is up there, "next" is 6. After a hit on the
        // last page the walk stands at 10, the total, and "next" is null.
        page = hit->page + 1;
        if (std::chrono::steady_clock::now() > end || pages.size() >= kMaxCountPages) break;
      }
      return page;
    });
    Json j = {{"generation", scan->generation()}, {"pages", pages}};
    j["next"] = next < total ? Json(next + 1) : Json(nullptr);
    SendJson(res, j);
  }

  // A file that can no longer be scanned is the reader's to mend: gone,
  // or no longer a file.
  static void CheckStillThere(const ServedDocument& doc) {
    const std::string name = std::filesystem::path(doc.path()).filename().string();
    const std::optional<FileStamp> stamp = StampOf(doc.path());
    if (!stamp) {
      throw ApiError{404,
                     fmt::format("'{}' is no longer there; the document stays as it was", name)};
    }
    if (!stamp->regular) {
      throw ApiError{409,
                     fmt::format("'{}' is no longer a file; the document stays as it was", name)};
    }
  }

  // Scans again, and answers the page that now holds the byte the reader
  // was at.
  void Rescan(const HttpRequest& req, HttpResponse& res, bool with_settings) const {
    ServedDocument& doc = Document(req);
    // A first scan under way is not waited for; one that failed is tried
    // again, with the settings asked for now.
    const ScanState state = doc.status().state;
    // Ready is called for its throw. If the first scan has ended since the state was read, it
    // returns and the rescan goes on.
    if (state == ScanState::kWaiting || state == ScanState::kScanning) (void)Ready(doc);
    const std::shared_ptr<const Scan> old = doc.current();
    // New settings are read against those in force, or against the first ones when no scan has
    // succeeded yet. A reload keeps them and takes only "byte" from the body.
    ViewSettings v = old ? old->settings() : doc.first_settings();
    uint32_t byte = 0;
    if (!req.body.empty()) {
      v = with_settings ? ParseSettings(req.body, v) : v;
      try {
        const Json j = Json::parse(req.body);
        if (j.contains("byte") && j["byte"].is_number_unsigned()) {
          // Held to the 32-bit maximum because a plain cast would wrap: 4294967296 would become
          // byte 0. A "byte" that is missing, negative or no whole number leaves 0.
          byte = static_cast<uint32_t>(std::min<uint64_t>(j["byte"].get<uint64_t>(), UINT32_MAX));
        }
      } catch (const Json::exception&) {
        throw ApiError{400, "the request is not JSON"};
      }
    }
    // Gives a clearer answer than a failed scan would. A file that goes after this check is still
    // met by the catch below.
    if (!with_settings) CheckStillThere(doc);
    std::shared_ptr<const Scan> scan;
    try {
      scan = doc.Rescan(v);
    } catch (const Error& e) {
      // With new settings the failure is put down to the request (400), on a reload to the state
      // of the file (409).
      throw ApiError{with_settings ? 400 : 409,
                     fmt::format("{}; the document stays as it was", e.what())};
    }
    Json j = DocumentJson(IdOf(doc), doc);
    j["page"] = scan->PageOfByte(byte) + 1;
    SendJson(res, j);
  }

  void Pdf(const HttpRequest& req, HttpResponse& res) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> scan = Current(req, doc);
    uint32_t first = 0;
    uint32_t last = scan->page_count() - 1;
    if (req.HasParam("pages") && !req.Param("pages").empty()) {
      std::vector<PageRange> ranges;
      try {
        ranges = ParsePageRanges(req.Param("pages"));
      } catch (const Error& e) {
        throw ApiError{400, e.what()};
      }
      // DrawPdf takes a first page and a count, so the pages must be one unbroken run. "3-10"
      // gives first 2 and last 9, hence 8 pages, and a file name ending in "-3-10.pdf".
      if (ranges.size() != 1) throw ApiError{400, "give one range of pages, such as 3-10"};
      std::vector<uint32_t> pages;
      try {
        pages = ResolvePages(ranges, scan->page_count());
      } catch (const Error& e) {
        throw ApiError{400, e.what()};
      }
      // Must come before front() and back(), which are undefined on an empty vector.
      if (pages.empty()) throw ApiError{400, "the range holds no page"};
      first = pages.front();
      last = pages.back();
    }
    std::shared_ptr<MemoryFile> file;
    try {
      // PDFs run on the pool `exports`, apart from the one that draws pages, so a long export does
      // not hold up pictures there. The callback lets the drawing stop once the client has gone.
      file = Work(
          req, doc, scan,
          [&](Worker& w) {
            return w.DrawPdf(first, last - first + 1, [&req] { return req.Gone(); });
          },
          s_.exports);
    } catch (const DrawPool::Full&) {
      throw ApiError{503,
                     "the server is making as many PDFs as it takes at once; try again when "
                     "one has come"};
    } catch (const ApiError&) {
      // A client that leaves before the drawing starts ends here, by Work's exception; one that
      // leaves during it ends at the null file below. Either way the export is counted as
      // cancelled once.
      if (req.Gone()) s_.exports_cancelled->fetch_add(1);
      throw;
    }
    if (!file) {
      s_.exports_cancelled->fetch_add(1);
      throw ApiError{503, "the client has gone"};
    }
    const std::string stem = std::filesystem::path(doc.path()).stem().string();
    std::string name;
    // The condition covers both tests: letters, digits and "-" stay and any other byte becomes
    // "_", so no quote or line break reaches the header. "report 2.v1.txt" gives "report_2_v1".
    // The cast is needed because isalnum is undefined for negative values.
    for (char c : stem) name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    // Inline, the browser shows it to be printed; else it is saved.
    const char* disposition = req.Param("inline") == "1" ? "inline" : "attachment";
    res.SetHeader("Content-Disposition", fmt::format("{}; filename=\"{}-{}-{}.pdf\"", disposition,
                                                     name, first + 1, last + 1));
    res.SetHeader("Cache-Control", "no-store");
    res.content_type = "application/pdf";
    res.stream_size = file->size();
    // The lambda shares ownership of the file, which therefore lives until the response drops its
    // stream, after this handler has returned.
    res.stream = [file](uint64_t offset, std::size_t count) { return file->Read(offset, count); };
  }

  static void CodePages(const HttpRequest&, HttpResponse& res) {
    Json list = Json::array();
    for (uint16_t cp : kxv::bdt::OfferedCodePages()) {
      const char* name = kxv::bdt::CodePageName(cp);
      // A null name becomes empty text, as a JSON string cannot be built from a null pointer.
      list.push_back({{"code_page", cp}, {"name", name != nullptr ? name : ""}});
    }
    SendJson(res, {{"code_pages", list}});
  }

 private:
  ApiState s_;
};

}  // namespace

void AddApiRoutes(Router& router, ApiState state) {
  // Each handler that uses `r` holds a share of it, so the Routes object lives as long as the last
  // of them.
  auto r = std::make_shared<Routes>(state);
  // Handlers read the groups by number: 1 is the document, 2 the page, 3 the kind of picture. A
  // new group placed before these would shift them.
  const std::string doc = R"(/api/docs/([^/]+))";
  // These answer at once, or draw when the page is not in the cache.
  router.GetAtOnce("/api/docs", Guarded([r](auto& q, auto& s) { r->Documents(q, s); }));
  router.GetAtOnce(doc, Guarded([r](auto& q, auto& s) { r->Info(q, s); }));
  router.GetAtOnce(doc + "/index", Guarded([r](auto& q, auto& s) { r->Index(q, s); }));
  router.GetAtOnce(doc + R"(/pages/([^/]+)\.(svg|png))",
                   Guarded([r](auto& q, auto& s) { r->Picture(q, s); }));
  router.GetAtOnce(doc + R"(/pages/([^/]+)/text)",
                   Guarded([r](auto& q, auto& s) { r->Text(q, s); }));
  // Nothing of these four is cached, so each request that passes its checks goes to a pool.
  router.Get(doc + R"(/pages/([^/]+)/hits)", Guarded([r](auto& q, auto& s) { r->Hits(q, s); }));
  router.Get(doc + "/find", Guarded([r](auto& q, auto& s) { r->Find(q, s); }));
  router.Get(doc + "/count", Guarded([r](auto& q, auto& s) { r->Count(q, s); }));
  router.Get(doc + "/pdf", Guarded([r](auto& q, auto& s) { r->Pdf(q, s); }));
  // Both posts share Rescan; the flag decides whether the body is read as settings and which
  // status a failed scan gets.
  router.Post(doc + "/settings", Guarded([r](auto& q, auto& s) { r->Rescan(q, s, true); }));
  router.Post(doc + "/reload", Guarded([r](auto& q, auto& s) { r->Rescan(q, s, false); }));
  router.GetAtOnce("/api/code-pages", Guarded([](auto& q, auto& s) { Routes::CodePages(q, s); }));
}

}  // namespace kxv::viewer::serve

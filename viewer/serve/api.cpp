#include "viewer/serve/api.h"

#include <fmt/format.h>
#include <httplib.h>

#include <charconv>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "bdt/include/kxv/translator.h"
#include "viewer/common/error.h"
#include "viewer/common/page_ranges.h"
#include "viewer/common/utf.h"
#include "viewer/serve/api_json.h"

namespace kxv::viewer::serve {

namespace {

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

void SendJson(httplib::Response& res, const Json& j, int status = 200) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(Dump(j), "application/json; charset=utf-8");
}

void SendError(httplib::Response& res, const ApiError& e) {
  Json j = {{"error", e.message}};
  for (const auto& [k, v] : e.extra.items()) j[k] = v;
  SendJson(res, j, e.status);
}

// Runs `body`, turning every failure into a JSON error.
template <typename Body>
httplib::Server::Handler Guarded(Body body) {
  return [body](const httplib::Request& req, httplib::Response& res) {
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

class Routes {
 public:
  explicit Routes(ApiState state) : s_(state) {}

  ServedDocument& Document(const httplib::Request& req) const {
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

  // The current scan, refused when the request names another one (its
  // pages may no longer be those) or when the file has changed since.
  static std::shared_ptr<const Scan> Current(const httplib::Request& req, ServedDocument& doc) {
    std::shared_ptr<const Scan> scan = doc.current();
    if (req.has_param("g")) {
      const uint32_t g = ParseNumber(req.get_param_value("g"), 0, UINT32_MAX, "a generation");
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

  [[noreturn]] static void ThrowChanged(const ServedDocument& doc) {
    throw ApiError{409,
                   fmt::format("'{}' has changed since it was scanned; reload it to see what "
                               "it holds now",
                               std::filesystem::path(doc.path()).filename().string()),
                   {{"changed", true}}};
  }

  static uint32_t Page(const httplib::Request& req, const Scan& scan, int match) {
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

  static SearchQuery Query(const httplib::Request& req) {
    const std::string text = req.get_param_value("text");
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
    q.ignore_case = req.get_param_value("match_case") != "1";
    q.ignore_accents = req.get_param_value("ignore_accents") == "1";
    return q;
  }

  // Runs a worker's task for `scan` on the drawing pool. A scan replaced
  // meanwhile is refused, as its pages may no longer be those; a failure
  // while the file changed is told as that change, and so is a change
  // found after the task, whose answer may come from the new bytes.
  template <typename Task>
  auto Work(ServedDocument& doc, const std::shared_ptr<const Scan>& scan, Task task) const {
    try {
      auto result = s_.pool->Run([&] {
        Worker& w = doc.WorkerHere();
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

  Json DocumentJson(uint32_t id, const ServedDocument& doc) const {
    const std::shared_ptr<const Scan> scan = doc.current();
    const PrinterState first = scan->Record(0);
    return {{"id", id},
            {"name", std::filesystem::path(doc.path()).filename().string()},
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

  void Documents(const httplib::Request&, httplib::Response& res) const {
    Json list = Json::array();
    const uint32_t count = s_.documents->size();
    for (uint32_t id = 1; id <= count; ++id)
      list.push_back(DocumentJson(id, *s_.documents->Get(id)));
    SendJson(res, {{"documents", list}});
  }

  void Info(const httplib::Request& req, httplib::Response& res) const {
    ServedDocument& doc = Document(req);
    SendJson(res, DocumentJson(IdOf(doc), doc));
  }

  void Index(const httplib::Request& req, httplib::Response& res) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> scan = doc.current();
    const uint32_t from = req.has_param("from") ? ParseNumber(req.get_param_value("from"), 1,
                                                              scan->page_count(), "a page number")
                                                : 1;
    const uint32_t count = req.has_param("count") ? ParseNumber(req.get_param_value("count"), 1,
                                                                kMaxIndexCount, "a count of pages")
                                                  : 100;
    Json pages = Json::array();
    const uint32_t end = std::min<uint64_t>(scan->page_count(), uint64_t{from} - 1 + count);
    for (uint32_t p = from - 1; p < end; ++p) {
      PrinterState record = scan->Record(p);
      record.position = scan->FileOffset(record.position);
      pages.push_back(RecordJson(p, record));
    }
    SendJson(res, {{"generation", scan->generation()},
                   {"pages_total", scan->page_count()},
                   {"from", from},
                   {"pages", pages}});
  }

  void Picture(const httplib::Request& req, httplib::Response& res) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> scan = Current(req, doc);
    const uint32_t page = Page(req, *scan, 2);
    const bool png = req.matches[3] == "png";
    double dpi = 96;
    if (png && req.has_param("dpi")) {
      dpi = ParseNumber(req.get_param_value("dpi"), kMinDpi, kMaxDpi, "a resolution");
    }
    const std::string key = fmt::format("{}/{}/{}/{}/{}", IdOf(doc), scan->generation(), page,
                                        png ? "png" : "svg", png ? dpi : 0);
    std::shared_ptr<const std::string> body = s_.cache->Get(key);
    if (!body) {
      body = std::make_shared<const std::string>(
          Work(doc, scan, [&](Worker& w) { return png ? w.DrawPng(page, dpi) : w.DrawSvg(page); }));
      s_.cache->Put(key, body);
    }
    res.set_header("Cache-Control", "private, max-age=86400");
    res.set_content(*body, png ? "image/png" : "image/svg+xml");
  }

  void Text(const httplib::Request& req, httplib::Response& res) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> scan = Current(req, doc);
    const uint32_t page = Page(req, *scan, 2);
    const std::string key = fmt::format("{}/{}/{}/text", IdOf(doc), scan->generation(), page);
    std::shared_ptr<const std::string> body = s_.cache->Get(key);
    if (!body) {
      const std::vector<TextRun> runs =
          Work(doc, scan, [&](Worker& w) { return w.Text(page, nullptr); });
      Json list = Json::array();
      for (const TextRun& r : runs) list.push_back(RunJson(r));
      body = std::make_shared<const std::string>(Dump({{"page", page + 1},
                                                       {"generation", scan->generation()},
                                                       {"width_pt", scan->paper().width_pt},
                                                       {"height_pt", scan->paper().height_pt},
                                                       {"runs", list}}));
      s_.cache->Put(key, body);
    }
    res.set_header("Cache-Control", "private, max-age=86400");
    res.set_content(*body, "application/json; charset=utf-8");
  }

  void Hits(const httplib::Request& req, httplib::Response& res) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> scan = Current(req, doc);
    const uint32_t page = Page(req, *scan, 2);
    const SearchQuery query = Query(req);
    const std::vector<TextRun> runs =
        Work(doc, scan, [&](Worker& w) { return w.Text(page, &query); });
    Json hits = Json::array();
    for (const TextRun& r : runs) {
      if (r.highlighted) hits.push_back(RunJson(r));
    }
    SendJson(res, {{"page", page + 1}, {"generation", scan->generation()}, {"hits", hits}});
  }

  void Find(const httplib::Request& req, httplib::Response& res) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> scan = Current(req, doc);
    const SearchQuery query = Query(req);
    const uint32_t from = req.has_param("from") ? ParseNumber(req.get_param_value("from"), 1,
                                                              scan->page_count(), "a page number")
                                                : 1;
    const std::string direction =
        req.has_param("direction") ? req.get_param_value("direction") : "next";
    if (direction != "next" && direction != "previous") {
      throw ApiError{400, fmt::format("'{}' is not a direction; use next or previous", direction)};
    }
    const std::optional<Hit> hit = Work(doc, scan, [&](Worker& w) {
      return direction == "next" ? w.FindNext(from - 1, query) : w.FindPrevious(from - 1, query);
    });
    Json j = {{"found", hit.has_value()}, {"generation", scan->generation()}};
    if (hit) {
      j["page"] = hit->page + 1;
      j["offset"] = hit->offset;
    }
    SendJson(res, j);
  }

  // Scans again, and answers the page that now holds the byte the reader
  // was at.
  void Rescan(const httplib::Request& req, httplib::Response& res, bool with_settings) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> old = doc.current();
    ViewSettings v = old->settings();
    uint32_t byte = 0;
    if (!req.body.empty()) {
      v = with_settings ? ParseSettings(req.body, v) : v;
      try {
        const Json j = Json::parse(req.body);
        if (j.contains("byte") && j["byte"].is_number_unsigned()) {
          byte = static_cast<uint32_t>(std::min<uint64_t>(j["byte"].get<uint64_t>(), UINT32_MAX));
        }
      } catch (const Json::exception&) {
        throw ApiError{400, "the request is not JSON"};
      }
    }
    std::shared_ptr<const Scan> scan;
    try {
      scan = doc.Rescan(v);
    } catch (const Error& e) {
      throw ApiError{with_settings ? 400 : 500,
                     fmt::format("{}; the document stays as it was", e.what())};
    }
    Json j = DocumentJson(IdOf(doc), doc);
    j["page"] = scan->PageOfByte(byte) + 1;
    SendJson(res, j);
  }

  void Pdf(const httplib::Request& req, httplib::Response& res) const {
    ServedDocument& doc = Document(req);
    const std::shared_ptr<const Scan> scan = Current(req, doc);
    uint32_t first = 0;
    uint32_t last = scan->page_count() - 1;
    if (req.has_param("pages") && !req.get_param_value("pages").empty()) {
      std::vector<PageRange> ranges;
      try {
        ranges = ParsePageRanges(req.get_param_value("pages"));
      } catch (const Error& e) {
        throw ApiError{400, e.what()};
      }
      if (ranges.size() != 1) throw ApiError{400, "give one range of pages, such as 3-10"};
      std::vector<uint32_t> pages;
      try {
        pages = ResolvePages(ranges, scan->page_count());
      } catch (const Error& e) {
        throw ApiError{400, e.what()};
      }
      if (pages.empty()) throw ApiError{400, "the range holds no page"};
      first = pages.front();
      last = pages.back();
    }
    std::shared_ptr<MemoryFile> file =
        Work(doc, scan, [&](Worker& w) { return w.DrawPdf(first, last - first + 1); });
    const std::string stem = std::filesystem::path(doc.path()).stem().string();
    std::string name;
    for (char c : stem) name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
    res.set_header("Content-Disposition",
                   fmt::format("attachment; filename=\"{}-{}-{}.pdf\"", name, first + 1, last + 1));
    res.set_header("Cache-Control", "no-store");
    const auto size = static_cast<std::size_t>(file->size());
    res.set_content_provider(
        size, "application/pdf",
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          const std::string part = file->Read(offset, std::min<std::size_t>(length, 1 << 20));
          return !part.empty() && sink.write(part.data(), part.size());
        });
  }

  static void CodePages(const httplib::Request&, httplib::Response& res) {
    Json list = Json::array();
    for (uint16_t cp : kxv::bdt::OfferedCodePages()) {
      const char* name = kxv::bdt::CodePageName(cp);
      list.push_back({{"code_page", cp}, {"name", name != nullptr ? name : ""}});
    }
    SendJson(res, {{"code_pages", list}});
  }

 private:
  ApiState s_;
};

}  // namespace

void AddApiRoutes(httplib::Server& http, ApiState state) {
  auto r = std::make_shared<Routes>(state);
  const std::string doc = R"(/api/docs/([^/]+))";
  http.Get("/api/docs", Guarded([r](auto& q, auto& s) { r->Documents(q, s); }));
  http.Get(doc, Guarded([r](auto& q, auto& s) { r->Info(q, s); }));
  http.Get(doc + "/index", Guarded([r](auto& q, auto& s) { r->Index(q, s); }));
  http.Get(doc + R"(/pages/([^/]+)\.(svg|png))",
           Guarded([r](auto& q, auto& s) { r->Picture(q, s); }));
  http.Get(doc + R"(/pages/([^/]+)/text)", Guarded([r](auto& q, auto& s) { r->Text(q, s); }));
  http.Get(doc + R"(/pages/([^/]+)/hits)", Guarded([r](auto& q, auto& s) { r->Hits(q, s); }));
  http.Get(doc + "/find", Guarded([r](auto& q, auto& s) { r->Find(q, s); }));
  http.Get(doc + "/pdf", Guarded([r](auto& q, auto& s) { r->Pdf(q, s); }));
  http.Post(doc + "/settings", Guarded([r](auto& q, auto& s) { r->Rescan(q, s, true); }));
  http.Post(doc + "/reload", Guarded([r](auto& q, auto& s) { r->Rescan(q, s, false); }));
  http.Get("/api/code-pages", Guarded([](auto& q, auto& s) { Routes::CodePages(q, s); }));
}

}  // namespace kxv::viewer::serve

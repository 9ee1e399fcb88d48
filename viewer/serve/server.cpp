/*
 * Binds the HTTP server to the documents, page cache, drawing pools and scan queue it serves from,
 * and decides which requests get an answer. Each request passes through Answer, which checks the
 * Host header and the page it came from, then Route, which checks the token and hands it to the
 * router. A browser arrives with a token or a one-time code and is redirected to a session path,
 * where a cookie carries the token. Routes are set up at construction; Bind must come before Run
 * and before any URL is made, as the Host check and the URLs use the bound port.
 */
#include "viewer/serve/server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <thread>

#include "viewer/common/error.h"
#include "viewer/document/memory_budget.h"
#include "viewer/serve/api.h"
#include "viewer/serve/archive_api.h"
#include "viewer/serve/draw_budget.h"
#include "viewer/serve/http_server.h"
#include "viewer/serve/router.h"
#include "viewer/serve/scan_queue.h"
#include "viewer/serve/web_assets.h"

namespace kxv::viewer::serve {

namespace {

constexpr const char* kTokenHeader = "x-kxview-token";
// How long an address made by OneTimeUrl may wait to be opened.
constexpr auto kOneTimeLife = std::chrono::minutes(1);

bool IsLoopback(const std::string& bind) {
  return bind == "127.0.0.1" || bind == "::1" || bind == "localhost";
}

bool IsWildcard(const std::string& bind) { return bind == "0.0.0.0" || bind == "::"; }

// An IPv6 address counts only in brackets, as a Host header writes it: "[::1]" is parsed as "::1",
// while a bare "::1" goes to the IPv4 parser and fails. The 16 bytes of the buffer are what
// inet_pton writes for IPv6; IPv4 takes 4 of them.
bool IsIpLiteral(const std::string& name) {
  unsigned char buf[16];
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), buf) == 1;
  }
  return inet_pton(AF_INET, name.c_str(), buf) == 1;
}

// Equal texts, in a time that does not tell how much of them agrees.
bool SameSecret(const std::string& a, const std::string& b) {
  // Unequal lengths end here, which also keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differing bits are gathered with OR and the loop has no early exit: "abc" and "abd" leave 0x63
  // ^ 0x64 = 0x07, and no later equal byte can clear it.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Walks the header from one ';' to the next and drops the blanks before each name. For "a=1;
// kxv_x=77" and the name "kxv_x" the second part becomes "kxv_x=77" and the answer is "77". The
// '=' is part of the comparison, so a longer name with the same beginning does not match. The
// first match wins; no match gives an empty text.
std::string CookieValue(const HttpRequest& req, const std::string& name) {
  const std::string header = req.Header("cookie");
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    const std::size_t start = part.find_first_not_of(' ');
    part = start == std::string::npos ? "" : part.substr(start);
    if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
    pos = end + 1;
  }
  return {};
}

// A wildcard address can be listened on but is no destination to open, so the loopback address
// stands in for it. An IPv6 address gets brackets, as its colons would otherwise run into the
// port's.
std::string HostForUrl(const std::string& bind) {
  if (IsWildcard(bind)) return "127.0.0.1";
  if (bind.find(':') != std::string::npos) return "[" + bind + "]";
  return bind;
}

// {"error": message} without the JSON library's weight in this file.
std::string ErrorJson(const std::string& message) {
  std::string out = "{\"error\":\"";
  for (char c : message) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"}";
}

void Refuse(HttpResponse& res, int status, const std::string& message) {
  res.status = status;
  res.SetHeader("Cache-Control", "no-store");
  res.SetContent(ErrorJson(message), "application/json; charset=utf-8");
}

// The no-referrer policy matters here because an address may carry the token in its query, and the
// browser would otherwise be free to pass it on. Images may also come from blob: addresses, which
// 'self' does not cover.
void SetSafetyHeaders(HttpResponse& res) {
  res.SetHeader("Content-Security-Policy",
                "default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'; base-uri "
                "'none'; form-action 'self'");
  res.SetHeader("X-Content-Type-Options", "nosniff");
  res.SetHeader("Referrer-Policy", "no-referrer");
  res.SetHeader("X-Frame-Options", "DENY");
}

// The threads that read requests and answer those in the cache: sending
// a page costs the system more than finding it, so there is one for each
// processor (up to 16); those with nothing to do only wait.
unsigned IoThreads(unsigned asked) {
  // The lower bound also covers hardware_concurrency() answering 0, which it does when the number
  // is unknown.
  return asked != 0 ? asked : std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
}

}  // namespace

// Four 32-bit values, each padded to 8 hex digits, give 32 characters; without the padding a small
// value would shorten the token. Hex digits need no escaping in a URL, a cookie or a path.
std::string RandomToken() {
  std::random_device device;
  std::string token;
  for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", device());
  return token;
}

// The Host header must end in the bound port and name this server. With port 8080,
// "LocalHost:8080" loses ":8080" and is compared as "localhost". A header with no port, or with
// nothing before it, is refused.
bool HostAllowed(const std::string& host, const std::string& bind, int port) {
  const std::string suffix = fmt::format(":{}", port);
  if (host.size() <= suffix.size() ||
      host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  std::string name = host.substr(0, host.size() - suffix.size());
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Bound to every interface, the server cannot know which of the machine's addresses was used, so
  // any IP literal passes. Other names do not, since whoever runs a DNS name can point it at this
  // machine.
  if (IsWildcard(bind)) return name == "localhost" || IsIpLiteral(name);
  if (IsLoopback(bind) && (name == "localhost" || name == "127.0.0.1" || name == "[::1]")) {
    return true;
  }
  return name == HostForUrl(bind);
}

// Members are destroyed in reverse order, so the scans go first, then the HTTP server, and only
// then the router, pools, cache and documents that its handlers use. Keep that order when adding a
// member. The handlers hold pointers into this object, so it must stay at one address; Server
// keeps it on the heap.
struct Server::Impl {
  DocumentList documents;
  ServerOptions options;
  std::string name = RandomToken().substr(0, 16);  // in the session's path and cookie
  PageCache cache;
  DrawBudget budget;
  DrawPool pool;
  DrawPool exports;
  std::atomic<uint64_t> exports_cancelled = 0;
  Router router;
  HttpServer http;
  int port = 0;
  // Guards the map of codes, which OneTimeUrl fills and TakeOnce empties.
  std::mutex once_lock;
  std::map<std::string, std::chrono::steady_clock::time_point> once;  // code -> made
  // Last, so that its scans stop before what they fill goes.
  std::unique_ptr<ScanQueue> scans;

  Impl(std::vector<std::unique_ptr<ServedDocument>> docs, const ServerOptions& o)
      : documents(std::move(docs)),
        options(o),
        cache(o.cache_bytes),
        budget(o.draw_memory != 0 ? o.draw_memory : MemoryBudget(0)),
        pool(o.threads != 0 ? o.threads : std::clamp(std::thread::hardware_concurrency(), 2u, 8u)),
        exports(std::max(o.export_threads, 1u), o.export_waiting),
        http(
            HttpLimits{.head_deadline = std::chrono::milliseconds(o.head_timeout_ms),
                       .io_threads = IoThreads(o.io_threads),
                       .answer_threads = std::max(o.connections, 2u),
                       .max_connections = std::max<std::size_t>(o.max_connections, 4)},
            [this](HttpRequest& req, HttpResponse& res) { Answer(req, res); },
            [](int status, const std::string& message, HttpResponse& res) {
              // This callback does not go through Answer, so it sets the headers itself.
              SetSafetyHeaders(res);
              Refuse(res, status, message);
            }) {
    // The token must not be empty: CookieValue gives an empty text for a missing cookie, which
    // would then match it and let every request in.
    if (options.token.empty()) options.token = RandomToken();
  }

  std::string Prefix() const { return "/s/" + name; }
  std::string CookieName() const { return "kxv_" + name; }

  // The token may come in the query (the printed address), in a header, or in the session's
  // cookie; one match is enough.
  bool Authorised(const HttpRequest& req) const {
    const std::string& token = options.token;
    return SameSecret(req.Param("token"), token) || SameSecret(req.Header(kTokenHeader), token) ||
           SameSecret(CookieValue(req, CookieName()), token);
  }

  // Takes a one-time code, which then no longer opens anything.
  bool TakeOnce(const std::string& code) {
    const std::lock_guard hold(once_lock);
    const auto now = std::chrono::steady_clock::now();
    // Old codes are dropped before the search, so one past its minute cannot match even if it was
    // never opened.
    std::erase_if(once, [&](const auto& e) { return now - e.second > kOneTimeLife; });
    for (auto it = once.begin(); it != once.end(); ++it) {
      if (SameSecret(it->first, code)) {
        once.erase(it);
        return true;
      }
    }
    return false;
  }

  // The page's own requests carry the token in a cookie for the session's
  // path from here on.
  void OpenSession(HttpResponse& res) const {
    res.status = 303;
    res.SetHeader("Location", Prefix() + "/");
    res.SetHeader("Cache-Control", "no-store");
    // Browsers do not keep cookies apart by port, so the random name in both the cookie's name and
    // its path stops two servers on one host from overwriting or receiving each other's.
    res.SetHeader("Set-Cookie", fmt::format("{}={}; Path={}/; HttpOnly; SameSite=Strict",
                                            CookieName(), options.token, Prefix()));
  }

  // Whether the request comes from this server's own pages (or from a
  // program that is not a browser); another page of the machine, on
  // another port, is the same site but not the same origin.
  bool FromOwnPages(const HttpRequest& req, std::string* why) const {
    const std::string site = req.Header("sec-fetch-site");
    // Browsers send this header themselves and scripts cannot set it; "none" means the user opened
    // the address directly. A page on port 3000 asking port 8080 of the same host is reported as
    // "same-site" and refused.
    if (!site.empty() && site != "same-origin" && site != "none") {
      *why = "requests made by the pages of other sites are refused";
      return false;
    }
    if (req.method == "GET" || req.method == "HEAD") return true;
    const std::string origin = req.Header("origin");
    // For methods that may change something, the Origin is compared with the Host, which Answer
    // has already checked. A missing Origin passes, as programs other than browsers seldom send
    // one.
    if (!origin.empty() && origin != "http://" + req.Header("host")) {
      *why = "changes asked for by the pages of other sites are refused";
      return false;
    }
    return true;
  }

  void Answer(HttpRequest& req, HttpResponse& res) {
    SetSafetyHeaders(res);
    if (!HostAllowed(req.Header("host"), options.bind, port)) {
      return Refuse(res, 403,
                    "this server answers only requests addressed to it by its own address");
    }
    std::string why;
    if (!FromOwnPages(req, &why)) return Refuse(res, 403, why);
    const std::string prefix = Prefix();
    const bool in_session = req.path.rfind(prefix + "/", 0) == 0;
    if (in_session) {
      // Routes are registered without the session prefix: "/s/NAME/x" is routed as "/x". The '/'
      // after the name stays, as it begins the route's path.
      req.path.erase(0, prefix.size());
      try {
        return Route(req, res, true);
      } catch (const HttpRequest::MustWait&) {
        // Answered again from the start by a thread that may wait.
        req.path.insert(0, prefix);
        throw;
      }
    }
    Route(req, res, false);
  }

  void Route(HttpRequest& req, HttpResponse& res, bool in_session) {
    // The code is tried before the token check, as a browser opening a one-time address has no
    // token yet.
    if (req.path == "/" && !in_session && req.HasParam("once")) {
      if (!TakeOnce(req.Param("once"))) {
        return Refuse(res, 403,
                      "this address was opened already or is too old; open the address kxview "
                      "serve printed");
      }
      return OpenSession(res);
    }
    if (!Authorised(req)) {
      return Refuse(res, 403,
                    "the token is missing or wrong; open the address kxview serve printed");
    }
    // Redirecting takes the token out of the address bar. Inside a session "/" must not redirect
    // again; there it goes on to the page itself.
    if (req.path == "/" && !in_session && req.HasParam("token")) return OpenSession(res);
    // An HTML form cannot send this type, and a script of another origin needs the server's
    // consent first. Only the beginning is compared, so "application/json; charset=utf-8" passes.
    if (req.method == "POST" && req.Header("content-type").rfind("application/json", 0) != 0) {
      return Refuse(res, 415, "a change must be sent as application/json");
    }
    switch (router.Dispatch(req, res)) {
      case Router::Outcome::kAnswered:
        return;
      case Router::Outcome::kNoPath:
        return Refuse(res, 404, "there is nothing at this address");
      case Router::Outcome::kWrongMethod:
        return Refuse(res, 405, "this address does not take that method");
    }
  }

  void AddAssets() {
    for (const WebAsset& a : WebAssets()) {
      const std::string path = a.path;
      const auto serve = [a](const HttpRequest&, HttpResponse& res) {
        // The browser may keep a copy but must ask again before using it, so assets of an older
        // program are not shown after an update.
        res.SetHeader("Cache-Control", "no-cache");
        res.SetContent(std::string(reinterpret_cast<const char*>(a.data), a.size), a.content_type);
      };
      // Dots are escaped because the router takes patterns: "index.html" is registered as
      // "/index\.html", where a bare dot would match any character.
      router.GetAtOnce("/" + std::regex_replace(path, std::regex(R"([.])"), R"(\.)"), serve);
      if (path == "index.html") router.GetAtOnce("/", serve);
    }
  }

  void Configure() {
    AddAssets();
    AddApiRoutes(router, ApiState{.documents = &documents,
                                  .cache = &cache,
                                  .pool = &pool,
                                  .exports = &exports,
                                  .budget = &budget,
                                  .exports_cancelled = &exports_cancelled});
    if (options.archive) AddArchiveRoutes(router, ArchiveState{&documents, &*options.archive});
    std::vector<ServedDocument*> first;
    // Document ids begin at 1, so the loop runs up to and including size().
    for (uint32_t id = 1; id <= documents.size(); ++id) first.push_back(documents.Get(id));
    // A scan reads the file at the disk's pace and decodes it on one
    // processor: a few at once use them without starving the drawing.
    const unsigned threads = options.scan_threads != 0
                                 ? options.scan_threads
                                 : std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
    // The queue gets plain pointers; the documents stay owned by the list. With 6 processors and
    // no number asked for it has 3 threads.
    scans = std::make_unique<ScanQueue>(std::move(first), threads);
  }
};

Server::Server(std::vector<std::unique_ptr<ServedDocument>> documents, const ServerOptions& options)
    : impl_(std::make_unique<Impl>(std::move(documents), options)) {
  impl_->Configure();
}

// Stops the HTTP server while all of Impl is still whole; this runs even when Stop was called
// before.
Server::~Server() { Stop(); }

int Server::Bind() {
  Impl& s = *impl_;
  std::string error;
  s.port = s.http.Bind(s.options.bind, s.options.port, &error);
  if (s.port <= 0) {
    // With a port asked for, that port is the likely cause; with port 0 the system chooses a free
    // one, so the address is named instead.
    if (s.options.port != 0) {
      throw Error(
          fmt::format("cannot listen on {} port {}; it may be in use: choose another "
                      "with --port",
                      s.options.bind, s.options.port));
    }
    throw Error(fmt::format("cannot listen on {} ({}); check the address given with --bind",
                            s.options.bind, error));
  }
  return s.port;
}

void Server::Run() { impl_->http.Run(); }

void Server::Stop() {
  if (impl_) impl_->http.Stop();
}

const std::string& Server::token() const { return impl_->options.token; }

int Server::port() const { return impl_->port; }

std::string Server::Url() const {
  return fmt::format("http://{}:{}/?token={}", HostForUrl(impl_->options.bind), impl_->port,
                     impl_->options.token);
}

// Needs Bind first, for the port. The code is stored before the address is handed out, and its
// minute counts from here.
std::string Server::OneTimeUrl() {
  const std::string code = RandomToken();
  {
    const std::lock_guard hold(impl_->once_lock);
    impl_->once.emplace(code, std::chrono::steady_clock::now());
  }
  return fmt::format("http://{}:{}/?once={}", HostForUrl(impl_->options.bind), impl_->port, code);
}

std::string Server::SessionPath() const { return impl_->Prefix() + "/"; }

const PageCache& Server::cache() const { return impl_->cache; }

ServerStats Server::stats() const {
  return {.exports_cancelled = impl_->exports_cancelled.load(),
          .exports_busy = impl_->exports.busy()};
}

}  // namespace kxv::viewer::serve

#include "viewer/serve/server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "viewer/common/error.h"
#include "viewer/serve/api.h"
#include "viewer/serve/archive_api.h"
#include "viewer/serve/web_assets.h"

namespace kxv::viewer::serve {

namespace {

constexpr const char* kCookie = "kxv_token";
constexpr const char* kTokenHeader = "X-Kxview-Token";
// No request of the page sends more than a few settings.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

bool IsLoopback(const std::string& bind) {
  return bind == "127.0.0.1" || bind == "::1" || bind == "localhost";
}

bool IsWildcard(const std::string& bind) { return bind == "0.0.0.0" || bind == "::"; }

bool IsIpLiteral(const std::string& name) {
  unsigned char buf[16];
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), buf) == 1;
  }
  return inet_pton(AF_INET, name.c_str(), buf) == 1;
}

// Equal texts, in a time that does not tell how much of them agrees.
bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string CookieValue(const httplib::Request& req, const std::string& name) {
  const std::string header = req.get_header_value("Cookie");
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

std::string HostForUrl(const std::string& bind) {
  if (IsWildcard(bind)) return "127.0.0.1";
  if (bind.find(':') != std::string::npos) return "[" + bind + "]";
  return bind;
}

// The library listens with a backlog of 5: many clients connecting at
// once would have their connections dropped and tried again a second
// later. Listening again on the bound socket raises it.
class HttpServer : public httplib::Server {
 public:
  void WidenBacklog() {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
  }
};

}  // namespace

std::string RandomToken() {
  std::random_device device;
  std::string token;
  for (int i = 0; i < 4; ++i) token += fmt::format("{:08x}", device());
  return token;
}

bool HostAllowed(const std::string& host, const std::string& bind, int port) {
  const std::string suffix = fmt::format(":{}", port);
  if (host.size() <= suffix.size() ||
      host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  std::string name = host.substr(0, host.size() - suffix.size());
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (IsWildcard(bind)) return name == "localhost" || IsIpLiteral(name);
  if (IsLoopback(bind) && (name == "localhost" || name == "127.0.0.1" || name == "[::1]")) {
    return true;
  }
  return name == HostForUrl(bind);
}

struct Server::Impl {
  DocumentList documents;
  ServerOptions options;
  PageCache cache;
  DrawPool pool;
  HttpServer http;
  int port = 0;
  // Run and Stop from different threads, in either order.
  std::mutex run_mutex;
  bool stop_asked = false;
  bool run_began = false;
  std::atomic<bool> run_ended = false;

  Impl(std::vector<std::unique_ptr<ServedDocument>> docs, const ServerOptions& o)
      : documents(std::move(docs)),
        options(o),
        cache(o.cache_bytes),
        pool(o.threads != 0 ? o.threads : std::clamp(std::thread::hardware_concurrency(), 2u, 8u)) {
    if (options.token.empty()) options.token = RandomToken();
  }

  bool Authorised(const httplib::Request& req) const {
    const std::string& token = options.token;
    return SameSecret(req.get_param_value("token"), token) ||
           SameSecret(req.get_header_value(kTokenHeader), token) ||
           SameSecret(CookieValue(req, kCookie), token);
  }

  static void Refuse(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(ErrorJson(message), "application/json; charset=utf-8");
  }

  // {"error": message} without the JSON library's weight in this file.
  static std::string ErrorJson(const std::string& message) {
    std::string out = "{\"error\":\"";
    for (char c : message) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"}";
  }

  httplib::Server::HandlerResponse Check(const httplib::Request& req, httplib::Response& res) {
    if (!HostAllowed(req.get_header_value("Host"), options.bind, port)) {
      Refuse(res, 403, "this server answers only requests addressed to it by its own address");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!Authorised(req)) {
      Refuse(res, 403, "the token is missing or wrong; open the address kxview serve printed");
      return httplib::Server::HandlerResponse::Handled;
    }
    // The page's own requests then carry the token in the cookie.
    if (req.has_param("token")) {
      res.set_header("Set-Cookie", fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", kCookie,
                                               options.token));
    }
    return httplib::Server::HandlerResponse::Unhandled;
  }

  void AddAssets() {
    for (const WebAsset& a : WebAssets()) {
      const std::string path = a.path;
      const auto serve = [a](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "no-cache");
        res.set_content(reinterpret_cast<const char*>(a.data), a.size, a.content_type);
      };
      http.Get("/" + path, serve);
      if (path == "index.html") http.Get("/", serve);
    }
  }

  void Configure() {
    // A connection holds its thread while it is kept alive; the drawing
    // itself waits for the pool.
    const unsigned connections = std::max(options.connections, 2u);
    http.new_task_queue = [connections] { return new httplib::ThreadPool(connections); };
    http.set_payload_max_length(kMaxRequestBytes);
    http.set_read_timeout(10, 0);
    http.set_write_timeout(60, 0);
    http.set_keep_alive_timeout(10);
    // Connections that close every few requests would queue up for the
    // listening socket's short backlog.
    http.set_keep_alive_max_count(100000);
    // A head and a body written apart would otherwise wait for the
    // client's delayed acknowledgement on a kept-alive connection.
    http.set_tcp_nodelay(true);
    // The library's default also shares the port with any other socket
    // that asks (SO_REUSEPORT): a second program could then listen on it
    // and take half of the requests, tokens and all.
    http.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_default_headers({
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'; base-uri 'none'; "
         "form-action 'self'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
    });
    http.set_pre_routing_handler(
        [this](const httplib::Request& req, httplib::Response& res) { return Check(req, res); });
    http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      res.set_content(ErrorJson(res.status == 404 ? "there is nothing at this address"
                                                  : "the request could not be answered"),
                      "application/json; charset=utf-8");
    });
    AddAssets();
    AddApiRoutes(http, ApiState{&documents, &cache, &pool});
    if (options.archive) AddArchiveRoutes(http, ArchiveState{&documents, &*options.archive});
  }
};

Server::Server(std::vector<std::unique_ptr<ServedDocument>> documents, const ServerOptions& options)
    : impl_(std::make_unique<Impl>(std::move(documents), options)) {
  impl_->Configure();
}

Server::~Server() { Stop(); }

int Server::Bind() {
  Impl& s = *impl_;
  if (s.options.port != 0) {
    if (!s.http.bind_to_port(s.options.bind, s.options.port)) {
      throw Error(
          fmt::format("cannot listen on {} port {}; it may be in use: choose another "
                      "with --port",
                      s.options.bind, s.options.port));
    }
    s.port = s.options.port;
  } else {
    s.port = s.http.bind_to_any_port(s.options.bind);
    if (s.port <= 0) {
      throw Error(
          fmt::format("cannot listen on {}; check the address given with --bind", s.options.bind));
    }
  }
  s.http.WidenBacklog();
  return s.port;
}

void Server::Run() {
  {
    const std::lock_guard lock(impl_->run_mutex);
    if (impl_->stop_asked) return;
    impl_->run_began = true;
  }
  impl_->http.listen_after_bind();
  impl_->run_ended = true;
}

void Server::Stop() {
  if (!impl_) return;
  {
    const std::lock_guard lock(impl_->run_mutex);
    impl_->stop_asked = true;
    // Run, when it comes, sees the request and does not listen.
    if (!impl_->run_began) return;
  }
  // The library takes a stop only once it listens, and Run is about to: an
  // interrupt right after the start must not be lost.
  while (!impl_->http.is_running() && !impl_->run_ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (impl_->http.is_running()) impl_->http.stop();
}

const std::string& Server::token() const { return impl_->options.token; }

int Server::port() const { return impl_->port; }

std::string Server::Url() const {
  return fmt::format("http://{}:{}/?token={}", HostForUrl(impl_->options.bind), impl_->port,
                     impl_->options.token);
}

const PageCache& Server::cache() const { return impl_->cache; }

}  // namespace kxv::viewer::serve

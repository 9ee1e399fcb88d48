// The server attacked as another program of the machine, or a page it
// serves, would: malformed and oversized requests, slow clients, requests
// from other sites, work left behind by clients that went away, pictures
// too large to draw. Every attack is bounded in connections and time.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "tests/viewer/serve/serve_fixture.h"

namespace kxv::test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A connection that sends what it is given, byte for byte.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawConnection() { Close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  RawConnection(RawConnection&& o) noexcept : fd_(o.fd_), connected_(o.connected_) { o.fd_ = -1; }

  bool connected() const { return connected_; }
  // False once the server has closed the connection.
  bool Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // What came within `ms` milliseconds, up to the server's close.
  std::string Receive(int ms, bool* closed = nullptr) {
    std::string got;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) != 1) break;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        if (closed != nullptr) *closed = true;
        break;
      }
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Whether anything (an answer or the close) has come, without waiting.
  bool Answered() {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

int StatusOf(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

std::string Head(ServeFixture& serve, const std::string& request_line,
                 const std::string& more_fields = "") {
  return request_line + "\r\nHost: " + serve.host() +
         "\r\nX-Kxview-Token: " + serve.server().token() + "\r\n" + more_fields;
}

TEST(ServeAttacksTest, MalformedAndOversizedRequestsAreRefusedAtOnce) {
  ServeFixture serve({Sample("report.prn")});
  const std::string settings = "POST /api/docs/1/settings HTTP/1.1";
  const std::string body = R"({"lines_per_page":7})";
  std::string chunked;
  for (int i = 0; i < 50; ++i) chunked += "1000\r\n" + std::string(4096, ' ') + "\r\n";
  chunked += fmt::format("{:x}\r\n{}\r\n0\r\n\r\n", body.size(), body);
  std::string many_fields;
  for (int i = 0; i < 101; ++i) many_fields += fmt::format("X-Field-{}: {}\r\n", i, i);
  std::string endless_fields;
  for (int i = 0; i < 20000; ++i) endless_fields += fmt::format("X-Many-{}: value\r\n", i);
  struct Case {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"a chunked body past the limit",
       Head(serve, settings,
            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n") +
           chunked,
       413},
      {"a length of 20 digits",
       Head(serve, settings,
            "Content-Type: application/json\r\nContent-Length: 10000000000000000000\r\n\r\n"),
       413},
      {"a length past 64 bits",
       Head(serve, settings,
            "Content-Type: application/json\r\nContent-Length: 99999999999999999999\r\n\r\n"),
       400},
      {"a length and chunked",
       Head(serve, settings,
            "Content-Type: application/json\r\nContent-Length: 20\r\nTransfer-Encoding: "
            "chunked\r\n\r\n") +
           fmt::format("{:x}\r\n{}\r\n0\r\n\r\n", body.size(), body),
       400},
      {"chunked and a length",
       Head(serve, settings,
            "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\nContent-Length: "
            "20\r\n\r\n") +
           body,
       400},
      {"another transfer coding",
       Head(serve, settings, "Content-Type: application/json\r\nTransfer-Encoding: gzip\r\n\r\n") +
           body,
       400},
      {"two lengths that differ",
       Head(serve, settings,
            "Content-Type: application/json\r\nContent-Length: 20\r\nContent-Length: 5\r\n\r\n") +
           body,
       400},
      {"two hosts", Head(serve, "GET /api/docs HTTP/1.1", "Host: attacker.example\r\n\r\n"), 400},
      {"no host", "GET /api/docs HTTP/1.1\r\n\r\n", 400},
      {"101 header fields", Head(serve, "GET /api/docs HTTP/1.1", many_fields + "\r\n"), 431},
      {"a head past 64 KiB", Head(serve, "GET /api/docs HTTP/1.1", endless_fields + "\r\n"), 431},
      {"a line that is not HTTP", "HELLO THERE\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection raw(serve.port());
    ASSERT_TRUE(raw.connected());
    raw.Send(c.request);
    const std::string answer = raw.Receive(5000);
    EXPECT_EQ(StatusOf(answer), c.status) << answer.substr(0, 200);
    EXPECT_NE(answer.find("\"error\""), std::string::npos);
  }
  EXPECT_EQ(serve.Json("/api/docs/1")["generation"], 1);
}

TEST(ServeAttacksTest, OnlyTheServersOwnPagesChangeSettings) {
  ServeFixture serve({Sample("report.prn")});
  const std::string own = "http://" + serve.host();
  const std::string body = R"({"lines_per_page":7})";
  struct Case {
    const char* name;
    std::string type;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"a form's text", "text/plain", {}, 415},
      {"a form", "application/x-www-form-urlencoded", {}, 415},
      {"another port's page", "application/json", {{"Origin", "http://127.0.0.1:1"}}, 403},
      {"another name", "application/json", {{"Origin", "http://localhost.example"}}, 403},
      {"same site, not same origin", "application/json", {{"Sec-Fetch-Site", "same-site"}}, 403},
      {"another site", "application/json", {{"Sec-Fetch-Site", "cross-site"}}, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = serve.client().Post("/api/docs/1/settings", c.headers, body, c.type.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(serve.Json("/api/docs/1")["generation"], 1);
  }
  // Another site's page cannot even read.
  auto read = serve.client().Get("/api/docs/1", {{"Sec-Fetch-Site", "same-site"}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 403);
  // The server's own page may.
  auto res = serve.client().Post("/api/docs/1/settings",
                                 {{"Origin", own}, {"Sec-Fetch-Site", "same-origin"}}, body,
                                 "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(serve.Json("/api/docs/1")["generation"], 2);
}

// The cookie a first visit with the token sets: name=value.
std::string SessionCookie(ServeFixture& serve) {
  auto res = serve.Bare().Get("/?token=" + serve.server().token());
  if (!res || res->status != 303) return {};
  const std::string cookie = res->get_header_value("Set-Cookie");
  return cookie.substr(0, cookie.find(';'));
}

TEST(ServeAttacksTest, EachServerHasASessionOfItsOwnPath) {
  ServeFixture a({Sample("report.prn")});
  ServeFixture b({Sample("report.prn")});
  auto opened = a.Bare().Get("/?token=" + a.server().token());
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->status, 303);
  EXPECT_EQ(opened->get_header_value("Location"), a.server().SessionPath());
  const std::string set = opened->get_header_value("Set-Cookie");
  // Sent back for this server's path only: not to every port of the host.
  EXPECT_NE(set.find("; Path=" + a.server().SessionPath() + ";"), std::string::npos) << set;
  EXPECT_NE(set.find("HttpOnly"), std::string::npos);
  const std::string cookie_a = SessionCookie(a);
  const std::string cookie_b = SessionCookie(b);
  ASSERT_FALSE(cookie_a.empty());
  EXPECT_NE(a.server().SessionPath(), b.server().SessionPath());
  EXPECT_NE(cookie_a.substr(0, cookie_a.find('=')), cookie_b.substr(0, cookie_b.find('=')));
  struct Case {
    const char* name;
    ServeFixture* server;
    std::string path;
    std::string cookie;
    int status;
  } cases[] = {
      {"its cookie, its path", &a, a.server().SessionPath() + "api/docs", cookie_a, 200},
      {"its page", &a, a.server().SessionPath(), cookie_a, 200},
      {"both cookies", &a, a.server().SessionPath() + "api/docs", cookie_b + "; " + cookie_a, 200},
      {"the other server's cookie", &a, a.server().SessionPath() + "api/docs", cookie_b, 403},
      {"the other's cookie at its path", &b, a.server().SessionPath() + "api/docs", cookie_a, 403},
      {"a host-wide cookie", &a, "/api/docs", "kxv_token=" + a.server().token(), 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = c.server->Bare().Get(c.path, {{"Cookie", c.cookie}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
  }
}

TEST(ServeAttacksTest, AOneTimeAddressOpensOneSession) {
  ServeFixture serve({Sample("report.prn")});
  const std::string url = serve.server().OneTimeUrl();
  EXPECT_EQ(url.find(serve.server().token()), std::string::npos);
  const std::string path = url.substr(url.find('/', 7));
  auto first = serve.Bare().Get(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_EQ(first->get_header_value("Location"), serve.server().SessionPath());
  auto second = serve.Bare().Get(path);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 403);
  auto made_up = serve.Bare().Get("/?once=" + std::string(32, '0'));
  ASSERT_TRUE(made_up);
  EXPECT_EQ(made_up->status, 403);
}

TEST(ServeAttacksTest, SlowAndIdleClientsNeitherLockOthersOutNorStay) {
  kxv::viewer::serve::ServerOptions options;
  options.connections = 4;
  options.head_timeout_ms = 1500;
  ServeFixture serve({Sample("report.prn")}, options);
  // Each sends a request line and then a header line now and then, without
  // the token; and as many send nothing at all.
  std::vector<RawConnection> slow;
  for (int i = 0; i < 64; ++i) {
    slow.emplace_back(serve.port());
    ASSERT_TRUE(slow.back().connected());
    if (i % 2 == 0) slow.back().Send("GET /api/docs HTTP/1.1\r\n");
  }
  std::vector<bool> closed(slow.size(), false);
  int answered = 0;
  for (int round = 0; round < 6; ++round) {
    for (std::size_t i = 0; i < slow.size(); i += 2) {
      if (!closed[i] && !slow[i].Send(fmt::format("X-Slow-{}: a\r\n", round))) closed[i] = true;
    }
    httplib::Client normal("127.0.0.1", serve.port());
    normal.set_read_timeout(2, 0);
    normal.set_connection_timeout(2, 0);
    auto res = normal.Get("/api/docs", {{"X-Kxview-Token", serve.server().token()}});
    if (res && res->status == 200) ++answered;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  EXPECT_EQ(answered, 6);
  // By now (3.6 s) every slow and idle connection is past its deadline.
  for (std::size_t i = 0; i < slow.size(); ++i) {
    SCOPED_TRACE(i);
    bool ended = closed[i];
    if (!ended) slow[i].Receive(2000, &ended);
    EXPECT_TRUE(ended);
  }
}

TEST(ServeAttacksTest, ACrowdOfIdleConnectionsGivesWayToANewClient) {
  kxv::viewer::serve::ServerOptions options;
  options.max_connections = 16;
  ServeFixture serve({Sample("report.prn")}, options);
  std::vector<RawConnection> idle;
  for (int i = 0; i < 40; ++i) {
    idle.emplace_back(serve.port());
    ASSERT_TRUE(idle.back().connected());
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto res = serve.client().Get("/api/docs");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
  }
  // Idle ones gave way, long before their deadline of 10 s: the oldest
  // that had begun to wait for its request, which on a loaded machine need
  // not be the very first (one whose thread has not yet run is passed over).
  int ended_count = 0;
  for (std::size_t i = 0; i < idle.size(); ++i) {
    bool ended = false;
    idle[i].Receive(ended_count == 0 && i < 4 ? 500 : 20, &ended);
    if (ended) ++ended_count;
  }
  EXPECT_GE(ended_count, 1);
}

TEST(ServeAttacksTest, PdfsWaitInABoundedQueueApartAndStopWhenTheirClientGoes) {
  TempDir dir;
  const std::string path = dir / "long.txt";
  // Full pages: each PDF takes seconds to make on one thread.
  std::string text;
  for (int p = 0; p < 10000; ++p) {
    for (int l = 0; l < 60; ++l) {
      text += fmt::format("page {} line {} of a long document, with words to draw on it\n", p, l);
    }
    text += '\f';
  }
  WriteFile(path, text);
  kxv::viewer::serve::ServerOptions options;
  options.export_threads = 1;
  options.export_waiting = 2;
  ServeFixture serve({path}, options);
  std::vector<RawConnection> exports;
  for (int i = 0; i < 3; ++i) {
    exports.emplace_back(serve.port());
    exports.back().Send(Head(serve, "GET /api/docs/1/pdf HTTP/1.1", "Connection: close\r\n\r\n"));
  }
  // One being made and two waiting: a fourth is refused at once.
  const auto taken = Clock::now() + std::chrono::seconds(30);
  while (serve.server().stats().exports_busy < 3 && Clock::now() < taken) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(serve.server().stats().exports_busy, 3u);
  RawConnection fourth(serve.port());
  fourth.Send(Head(serve, "GET /api/docs/1/pdf HTTP/1.1", "Connection: close\r\n\r\n"));
  EXPECT_EQ(StatusOf(fourth.Receive(5000)), 503);
  // Pages do not wait behind the PDFs.
  auto page = serve.client().Get("/api/docs/1/pages/3000.svg");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  for (RawConnection& e : exports) EXPECT_FALSE(e.Answered()) << e.Receive(100).substr(0, 300);
  for (RawConnection& e : exports) e.Close();
  // The work of clients that went away stops.
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (serve.server().stats().exports_cancelled < 3 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(serve.server().stats().exports_cancelled, 3u);
  auto whole = serve.client().Get("/api/docs/1/pdf?pages=1-3");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body.rfind("%PDF", 0), 0u);
}

TEST(ServeAttacksTest, ACachedPageIsAnsweredWhileEveryAnsweringThreadWaits) {
  TempDir dir;
  const std::string path = dir / "long.txt";
  std::string text;
  for (int p = 0; p < 4000; ++p) {
    for (int l = 0; l < 60; ++l) {
      text += fmt::format("page {} line {} of a long document, with words to draw on it\n", p, l);
    }
    text += '\f';
  }
  WriteFile(path, text);
  kxv::viewer::serve::ServerOptions options;
  options.connections = 2;  // the threads that answer what waits
  options.export_threads = 1;
  ServeFixture serve({path}, options);
  auto drawn = serve.client().Get("/api/docs/1/pages/5.svg");
  ASSERT_TRUE(drawn);
  ASSERT_EQ(drawn->status, 200);
  // Two PDFs, one made and one waiting for it: each holds a thread that
  // answers.
  std::vector<RawConnection> exports;
  for (int i = 0; i < 2; ++i) {
    exports.emplace_back(serve.port());
    exports.back().Send(Head(serve, "GET /api/docs/1/pdf HTTP/1.1", "Connection: close\r\n\r\n"));
  }
  const auto taken = Clock::now() + std::chrono::seconds(30);
  while (serve.server().stats().exports_busy < 2 && Clock::now() < taken) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(serve.server().stats().exports_busy, 2u);
  // The page in the cache, the document's entry and the front end are
  // answered meanwhile, while both PDFs are still being made.
  for (const char* what : {"/api/docs/1/pages/5.svg", "/api/docs/1", "/viewer.js"}) {
    SCOPED_TRACE(what);
    auto res = serve.client().Get(what);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    if (std::string(what).find(".svg") != std::string::npos) {
      EXPECT_EQ(res->body, drawn->body);
    }
  }
  EXPECT_EQ(serve.server().stats().exports_busy, 2u);
  for (RawConnection& e : exports) EXPECT_FALSE(e.Answered());
  for (RawConnection& e : exports) e.Close();
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (serve.server().stats().exports_cancelled < 2 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(serve.server().stats().exports_cancelled, 2u);
}

TEST(ServeAttacksTest, PicturesAreBoundedInPixelsAndInMemoryTogether) {
  kxv::viewer::serve::ViewSettings huge;
  huge.paper = "200x200in";
  kxv::viewer::serve::ServerOptions options;
  options.draw_memory = 16u << 20;
  ServeFixture serve({Sample("report.prn")}, options, huge);
  ServeFixture letter({Sample("report.prn")}, options);
  struct Case {
    const char* name;
    ServeFixture* server;
    std::string path;
    int status;
  } cases[] = {
      {"200 in square at 100 dpi", &serve, "/api/docs/1/pages/1.png?dpi=100", 413},
      {"200 in square at 10 dpi", &serve, "/api/docs/1/pages/1.png?dpi=10", 200},
      {"letter at 300 dpi, past the memory", &letter, "/api/docs/1/pages/1.png?dpi=300", 503},
      {"letter at 96 dpi", &letter, "/api/docs/1/pages/1.png?dpi=96", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int status = 0;
    auto res = c.server->client().Get(c.path);
    ASSERT_TRUE(res);
    status = res->status;
    EXPECT_EQ(status, c.status) << res->body.substr(0, 200);
    if (c.status != 200) {
      EXPECT_NE(res->body.find("dpi"), std::string::npos) << res->body;
    }
  }
}

TEST(ServeAttacksTest, AReloadOfWhatIsNoLongerAFileIsTheReadersToMend) {
  struct Case {
    const char* name;
    void (*replace)(const std::string& path);
    int status;
  } cases[] = {
      {"deleted", [](const std::string& p) { std::remove(p.c_str()); }, 404},
      {"a folder now",
       [](const std::string& p) {
         std::remove(p.c_str());
         ::mkdir(p.c_str(), 0700);
       },
       409},
      {"a FIFO now",
       [](const std::string& p) {
         std::remove(p.c_str());
         ::mkfifo(p.c_str(), 0600);
       },
       409},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "doc.txt";
    WriteFile(path, "one\ftwo\f");
    ServeFixture serve({path});
    c.replace(path);
    int status = 0;
    const json j = serve.PostJson("/api/docs/1/reload", "{}", &status);
    EXPECT_EQ(status, c.status) << j.dump();
    EXPECT_EQ(serve.Json("/api/docs/1")["generation"], 1);
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace kxv::test

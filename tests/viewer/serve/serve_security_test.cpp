// What the server answers to requests it must not serve: without the
// token, addressed by another name, and for a file that changed since it
// was scanned.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <string>

#include "tests/viewer/kxview_runner.h"
#include "tests/viewer/serve/serve_fixture.h"

namespace kxv::test {
namespace {

using kxv::viewer::serve::HostAllowed;
using nlohmann::json;

// The cases cover each place a token can come from, with a wrong one and a right one for each, and
// expect 303 for the page itself but 200 for the API.
TEST(ServeSecurityTest, TheTokenIsNeededInTheQueryTheHeaderOrTheCookie) {
  ServeFixture serve({Sample("report.prn")});
  const std::string token = serve.server().token();
  std::string wrong = token;
  // Changing the first character to one that surely differs ('a' becomes 'b', anything else
  // becomes 'a') keeps the length right, so this case tests the content and the substr(1) case
  // tests the length.
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  const std::string session = serve.server().SessionPath();
  // The cookie's name is built from the session path without its first three characters and its
  // last one: a path of the shape /x/abc/ has 7 characters, so substr(3, 3) gives abc.
  const std::string cookie_name = "kxv_" + session.substr(3, session.size() - 4);
  struct Case {
    const char* name;
    std::string path;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"none", "/api/docs", {}, 403},
      {"none for the page", "/", {}, 403},
      {"none for a picture", "/api/docs/1/pages/1.svg", {}, 403},
      {"wrong in the query", "/?token=" + wrong, {}, 403},
      {"shorter in the query", "/?token=" + token.substr(1), {}, 403},
      {"wrong in the header", "/api/docs", {{"X-Kxview-Token", wrong}}, 403},
      {"wrong in the cookie", session + "api/docs", {{"Cookie", cookie_name + "=" + wrong}}, 403},
      {"in the query", "/api/docs?token=" + token, {}, 200},
      {"in the query of the page", "/?token=" + token, {}, 303},
      {"in the header", "/api/docs", {{"X-Kxview-Token", token}}, 200},
      {"in the cookie",
       session + "api/docs",
       {{"Cookie", "a=b; " + cookie_name + "=" + token}},
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bare client brings no token of its own, so the status depends only on the path and headers
    // of the case.
    httplib::Client client = serve.Bare();
    auto res = client.Get(c.path, c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (c.status == 403) {
      // A refusal must not leak text of the document, and must still be JSON with a message under
      // "error".
      EXPECT_EQ(res->body.find("QUARTERLY"), std::string::npos);
      EXPECT_TRUE(json::parse(res->body)["error"].is_string());
    }
  }
  // The page's first load leaves the token in a cookie for what follows.
  auto res = serve.Bare().Get("/?token=" + token);
  ASSERT_TRUE(res);
  const std::string cookie = res->get_header_value("Set-Cookie");
  // rfind with position 0 can match only at the start, so this is a prefix test. The semicolon
  // ends the value, so a longer value that merely begins with the token fails.
  EXPECT_EQ(cookie.rfind(cookie_name + "=" + token + ";", 0), 0u) << cookie;
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
}

TEST(ServeSecurityTest, TheHostMustBeTheServersOwnAddress) {
  ServeFixture serve({Sample("report.prn")});
  const std::string port = std::to_string(serve.port());
  struct Case {
    const char* name;
    std::string host;
    int status;
  } cases[] = {
      {"its address", "127.0.0.1:" + port, 200},
      {"localhost", "localhost:" + port, 200},
      {"another name", "attacker.example:" + port, 403},
      {"a name that ends like localhost", "evil-localhost:" + port, 403},
      {"another port", "127.0.0.1:1", 403},
      {"no port", "127.0.0.1", 403},
      {"another address", "10.0.0.1:" + port, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This client sends the token, as the 200 cases show, so a 403 here is due to the Host header
    // alone.
    auto res = serve.client().Get("/api/docs", {{"Host", c.host}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
  }
}

TEST(ServeSecurityTest, HostsAllowedForEachBinding) {
  struct Case {
    const char* name;
    const char* bind;
    const char* host;
    bool allowed;
  } cases[] = {
      {"loopback by address", "127.0.0.1", "127.0.0.1:8080", true},
      {"loopback by name", "127.0.0.1", "LOCALHOST:8080", true},
      {"loopback, other port", "127.0.0.1", "127.0.0.1:8081", false},
      {"wildcard, an address", "0.0.0.0", "192.168.1.20:8080", true},
      {"wildcard, a name", "0.0.0.0", "files.example.com:8080", false},
      {"wildcard, IPv6", "::", "[fe80::1]:8080", true},
      {"one address, itself", "192.168.1.20", "192.168.1.20:8080", true},
      {"one address, another", "192.168.1.20", "192.168.1.21:8080", false},
      {"one address, localhost", "192.168.1.20", "localhost:8080", false},
      {"IPv6 loopback", "::1", "[::1]:8080", true},
      {"empty", "127.0.0.1", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The port is 8080 throughout, so the 8081 case fails by its port alone.
    EXPECT_EQ(HostAllowed(c.host, c.bind, 8080), c.allowed);
  }
}

TEST(ServeSecurityTest, EveryAnswerForbidsScriptsFromElsewhereAndSniffing) {
  ServeFixture serve({Sample("report.prn")});
  httplib::Client bare = serve.Bare();
  // An ASSERT inside the lambda returns from the lambda only, so a request without an answer is
  // reported and the remaining ones are still checked.
  const auto check = [](const httplib::Result& res, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(res);
    // Only the start of the policy is fixed; more directives may follow. A missing header reads as
    // an empty string and fails.
    EXPECT_EQ(res->get_header_value("Content-Security-Policy").rfind("default-src 'self'", 0), 0u);
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer");
  };
  check(serve.client().Get("/"), "the page");
  check(serve.client().Get("/viewer.js"), "the script");
  check(serve.client().Get("/api/docs/1/pages/1.svg"), "a picture");
  check(serve.client().Get("/api/docs/1/pages/9.svg"), "a refusal");
  check(bare.Get("/api/docs"), "a request without the token");
  // The page itself runs no script of its own text: every script element
  // names its file.
  const std::string page = serve.client().Get("/")->body;
  std::size_t scripts = 0;
  // Searching again from at + 1 steps past the tag just found; from at itself the loop would find
  // the same tag forever.
  for (std::size_t at = page.find("<script"); at != std::string::npos;
       at = page.find("<script", at + 1)) {
    const std::string tag = page.substr(at, page.find('>', at) - at);
    EXPECT_NE(tag.find(" src=\""), std::string::npos) << tag;
    ++scripts;
  }
  // Without this, a page with no script elements would pass the loop unchecked.
  EXPECT_GT(scripts, 0u);
}

TEST(ServeSecurityTest, OversizedRequestsAreRefused) {
  ServeFixture serve({Sample("report.prn")});
  const std::string body(200 * 1024, ' ');
  auto res = serve.client().Post("/api/docs/1/settings", body, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  // A reload that succeeds moves the generation from 1 to 2, so a 1 here shows that the refused
  // body did not reload the document.
  EXPECT_EQ(serve.Json("/api/docs/1")["generation"], 1);
}

// Moves the modification time ahead by whole seconds and drops its fraction: 100.7 with 5 becomes
// 105.0. A rewrite soon after the first write could otherwise carry the same time on a file system
// with coarse timestamps.
void SetMtime(const std::string& path, long seconds_ahead) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const struct timeval times[2] = {{st.st_atim.tv_sec, 0}, {st.st_mtim.tv_sec + seconds_ahead, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(ServeSecurityTest, AFileThatChangesIsToldAndReloadedNeverDrawnFromNewBytes) {
  struct Case {
    const char* name;
    // When both flags are set, size and modification time match the old file, so the change has to
    // show in something else, such as the status change time, which setting the times itself
    // updates.
    bool same_size;      // rewritten in place with as many bytes
    bool time_set_back;  // and its modification time set back as it was
  } cases[] = {{"grown", false, false},
               {"rewritten with as many bytes", true, false},
               {"rewritten with as many bytes, its time set back", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "doc.txt";
    // Each form feed ends a page of 8 bytes, 16 in all. The same-size replacement has 16 bytes
    // too, and the grown one has 26 in three pages.
    const std::string old_text = "old one\fold two\f";
    WriteFile(path, old_text);
    ServeFixture serve({path});
    ASSERT_EQ(serve.Json("/api/docs/1")["pages"], 2);
    ASSERT_EQ(serve.client().Get("/api/docs/1/pages/1.svg")->status, 200);

    // The times are taken before the rewrite, and put back with utimensat because it keeps
    // nanoseconds, where utimes would cut them to microseconds.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    WriteFile(path, c.same_size ? std::string("NEW ONE\fNEW TWO\f")
                                : std::string("new one\fnew two\fnew three\f"));
    if (c.time_set_back) {
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    } else {
      SetMtime(path, 5);
    }
    EXPECT_EQ(serve.Json("/api/docs")["documents"][0]["changed"], true);
    // Every route that reads the file has to refuse, not just the pictures, and say so in the same
    // way.
    for (const std::string what : {"/api/docs/1/pages/2.svg", "/api/docs/1/pages/1/text",
                                   "/api/docs/1/find?text=one", "/api/docs/1/pdf"}) {
      SCOPED_TRACE(what);
      int status = 0;
      const json j = serve.Json(what, &status);
      EXPECT_EQ(status, 409);
      EXPECT_EQ(j["changed"], true);
    }
    // A page drawn before stays out of reach as well: the cache has it.
    EXPECT_EQ(serve.client().Get("/api/docs/1/pages/1.svg")->status, 409);

    int status = 0;
    // In each replacement page 2 covers bytes 8 to 15, so byte 9 must bring the reader back to
    // page 2.
    const json reloaded = serve.PostJson("/api/docs/1/reload", R"({"byte": 9})", &status);
    ASSERT_EQ(status, 200) << reloaded.dump();
    EXPECT_EQ(reloaded["changed"], false);
    EXPECT_EQ(reloaded["generation"], 2);
    EXPECT_EQ(reloaded["pages"], c.same_size ? 2 : 3);
    EXPECT_EQ(reloaded["page"], 2);
    const json text = serve.Json("/api/docs/1/pages/1/text");
    ASSERT_FALSE(text["runs"].empty());
    EXPECT_EQ(text["runs"][0]["text"], c.same_size ? "NEW ONE" : "new one");
  }
}

TEST(ServeSecurityTest, AFileThatVanishesIsToldNotDrawn) {
  TempDir dir;
  const std::string path = dir / "doc.txt";
  WriteFile(path, "one\ftwo\f");
  ServeFixture serve({path});
  ASSERT_EQ(std::remove(path.c_str()), 0);
  int status = 0;
  EXPECT_EQ(serve.Json("/api/docs/1/pages/1.svg", &status)["changed"], true);
  EXPECT_EQ(status, 409);
  // A vanished file answers 409 to a drawing, like a changed one, but 404 to a reload. The failed
  // reload must leave the document in place, still at generation 1.
  serve.PostJson("/api/docs/1/reload", "", &status);
  EXPECT_EQ(status, 404);
  EXPECT_EQ(serve.Json("/api/docs/1")["generation"], 1);
}

}  // namespace
}  // namespace kxv::test

// Pages asked for from many connections at once are drawn by the workers
// of several threads: each answer must be the page drawn alone.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "tests/viewer/serve/serve_fixture.h"

namespace kxv::test {
namespace {

// The SVG surface's id counts the surfaces the process has made.
std::string WithoutSurfaceId(const std::string& svg) {
  static const std::regex id("surface[0-9]+");
  return std::regex_replace(svg, id, "surface");
}

TEST(ServeThreadsTest, PagesDrawnAtOnceOnSeveralThreadsAreThoseDrawnAlone) {
  TempDir dir;
  std::string doc;
  for (int i = 0; i < 30; ++i) {
    doc += "page " + std::to_string(i) + "\n";
    if (i % 3 == 0)
      doc +=
          "\x0f"
          "condensed\n";
    if (i % 4 == 1)
      doc +=
          "\x1b"
          "E"
          "emphasised\x1b"
          "F\n";
    doc += "\f";
  }
  WriteFile(dir / "doc.prn", doc);
  kxv::viewer::serve::ServerOptions options;
  options.cache_bytes = 0;  // every answer drawn anew
  options.threads = 6;
  ServeFixture serve({dir / "doc.prn"}, options);
  const auto path = [](int page, bool text) {
    return "/api/docs/1/pages/" + std::to_string(page) + (text ? "/text" : ".svg");
  };
  std::vector<std::string> svg(31), text(31);
  for (int p = 1; p <= 30; ++p) {
    svg[p] = WithoutSurfaceId(serve.client().Get(path(p, false))->body);
    text[p] = serve.client().Get(path(p, true))->body;
  }
  std::atomic<int> wrong{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", serve.port());
      client.set_default_headers({{"X-Kxview-Token", serve.server().token()}});
      std::mt19937 random(c);
      for (int i = 0; i < 25; ++i) {
        const int page = 1 + static_cast<int>(random() % 30);
        const bool as_text = random() % 2 == 0;
        auto res = client.Get(path(page, as_text));
        if (!res || res->status != 200) {
          ++failed;
        } else if (as_text ? res->body != text[page] : WithoutSurfaceId(res->body) != svg[page]) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
}

// A worker that searched draws the next picture without the search's
// highlight: the boxes of the hits are the page's own layer.
TEST(ServeThreadsTest, APictureDrawnAfterASearchHasNoHighlight) {
  TempDir dir;
  WriteFile(dir / "doc.txt", "one needle here\ftwo needle there\f");
  kxv::viewer::serve::ServerOptions options;
  options.cache_bytes = 0;
  options.threads = 1;  // one worker does it all
  ServeFixture serve({dir / "doc.txt"}, options);
  const std::string before = WithoutSurfaceId(serve.client().Get("/api/docs/1/pages/2.svg")->body);
  ASSERT_EQ(serve.Json("/api/docs/1/find?text=needle&from=1")["page"], 1);
  ASSERT_EQ(serve.Json("/api/docs/1/pages/2/hits?text=needle")["hits"].size(), 1u);
  EXPECT_EQ(WithoutSurfaceId(serve.client().Get("/api/docs/1/pages/2.svg")->body), before);
}

}  // namespace
}  // namespace kxv::test

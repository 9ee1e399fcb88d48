// The cache of drawn pages: its bound in bytes, the order it lets pages
// go in, and the server's cache held under its limit however many pages
// are asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "tests/viewer/serve/serve_fixture.h"
#include "viewer/serve/page_cache.h"

namespace kxv::test {
namespace {

using kxv::viewer::serve::PageCache;

std::shared_ptr<const std::string> Bytes(std::size_t n) {
  return std::make_shared<const std::string>(n, 'x');
}

TEST(PageCacheTest, KeepsTheMostRecentlyUsedWithinItsBound) {
  // Each entry costs its key (2 bytes) and its value.
  struct Step {
    const char* op;  // "put" or "get"
    const char* key;
    std::size_t size;
    const char* kept;  // the keys held afterwards, in the order of use
  } steps[] = {
      {"put", "k1", 38, "k1"},       {"put", "k2", 38, "k1 k2"},
      {"get", "k1", 0, "k2 k1"},     {"put", "k3", 38, "k1 k3"},  // k2, least recently used, goes
      {"put", "k1", 18, "k3 k1"},                                 // replaced, not counted twice
      {"put", "k4", 18, "k3 k1 k4"}, {"put", "k5", 200, "k3 k1 k4"},  // larger than the whole cache
      {"put", "k6", 98, "k6"},                                        // as large as the bound
  };
  PageCache cache(100);
  const std::vector<std::string> all = {"k1", "k2", "k3", "k4", "k5", "k6"};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.op) + " " + s.key);
    if (std::string(s.op) == "put") {
      cache.Put(s.key, Bytes(s.size));
    } else {
      EXPECT_TRUE(cache.Get(s.key));
    }
    EXPECT_LE(cache.bytes(), cache.limit());
    const std::string kept = s.kept;
    std::size_t expected_bytes = 0;
    for (const std::string& k : all) {
      const bool want = (" " + kept + " ").find(" " + k + " ") != std::string::npos;
      // Get changes the order, so it is asked last and in the expected order.
      if (!want) {
        EXPECT_FALSE(cache.Get(k)) << k;
      }
    }
    for (std::size_t pos = 0; pos < kept.size();) {
      std::size_t end = kept.find(' ', pos);
      if (end == std::string::npos) end = kept.size();
      const auto v = cache.Get(kept.substr(pos, end - pos));
      ASSERT_TRUE(v) << kept.substr(pos, end - pos);
      expected_bytes += v->size() + 2;
      pos = end + 1;
    }
    EXPECT_EQ(cache.bytes(), expected_bytes);
  }
}

TEST(PageCacheTest, TheServersCacheStaysWithinItsLimit) {
  TempDir dir;
  std::string doc;
  for (int i = 0; i < 40; ++i) doc += "page " + std::to_string(i) + " text text text\f";
  WriteFile(dir / "doc.txt", doc);
  // Room for a few pages only.
  const std::size_t one_page = [&] {
    ServeFixture probe({dir / "doc.txt"});
    return probe.client().Get("/api/docs/1/pages/1.svg")->body.size();
  }();
  kxv::viewer::serve::ServerOptions options;
  options.cache_bytes = one_page * 3 + one_page / 2;
  ServeFixture serve({dir / "doc.txt"}, options);
  std::size_t most = 0;
  for (int round = 0; round < 2; ++round) {
    for (int page = 1; page <= 40; ++page) {
      auto res = serve.client().Get("/api/docs/1/pages/" + std::to_string(page) + ".svg");
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 200);
      EXPECT_NE(res->body.find("<svg"), std::string::npos);
      most = std::max(most, serve.server().cache().bytes());
      EXPECT_LE(serve.server().cache().bytes(), options.cache_bytes);
    }
  }
  EXPECT_GE(most, one_page * 2) << "the cache keeps pages at all";
}

}  // namespace
}  // namespace kxv::test

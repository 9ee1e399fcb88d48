// kxview on a generated document of many pages, more than one batch of
// the pages that one call of the filter draws.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using nlohmann::json;

constexpr int kPages = 150;

// Page k (from 1) holds "marker", "page k" and k lines; pages end with a
// form feed, and every seventh page instead with its 60th line feed.
struct Document {
  std::string bytes;
  std::vector<std::string> pages;  // expected text of each page
  std::vector<std::size_t> starts;
};

Document Make() {
  Document d;
  for (int k = 1; k <= kPages; ++k) {
    d.starts.push_back(d.bytes.size());
    std::string page = "marker\npage " + std::to_string(k) + "\n";
    const int lines = k % 7 == 0 ? 58 : k % 5;
    for (int i = 0; i < lines; ++i) page += "line " + std::to_string(i) + "\n";
    d.pages.push_back(page);
    d.bytes += page;
    if (k % 7 != 0 && k != kPages) d.bytes += "\f";
  }
  return d;
}

TEST(KxviewLongDocument, EveryCommandAgreesOnThePages) {
  const Document doc = Make();
  TempDir dir;
  const std::string path = dir / "long.txt";
  WriteFile(path, doc.bytes);

  const RunResult info = RunKxview({"info", "--json", path});
  ASSERT_EQ(info.status, 0) << info.err;
  const json index = json::parse(info.out)["page_index"];
  ASSERT_EQ(index.size(), static_cast<std::size_t>(kPages));
  for (int k = 0; k < kPages; ++k) EXPECT_EQ(index[k]["start"], doc.starts[k]) << k;

  const RunResult all = RunKxview({"search", "--json", "--all", path, "marker"});
  ASSERT_EQ(all.status, 0) << all.err;
  const json hits = json::parse(all.out)["hits"];
  ASSERT_EQ(hits.size(), static_cast<std::size_t>(kPages));
  for (int k = 0; k < kPages; ++k) EXPECT_EQ(hits[k]["page"], k + 1);

  const RunResult late = RunKxview({"search", "--json", path, "page 129\n"});
  ASSERT_EQ(late.status, 0) << late.err;
  json found = json::parse(late.out);
  found.erase("units");
  EXPECT_EQ(found,
            (json{{"found", true}, {"page", 129}, {"offset", doc.bytes.find("page 129\n")}}));

  const struct {
    const char* name;
    const char* pages;
    std::vector<int> want;  // from 1
  } cases[] = {
      {"across a batch boundary", "60-70", {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70}},
      {"scattered", "1,64,65,129,150", {1, 64, 65, 129, 150}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run =
        RunKxview({"render", path, "--format", "txt", "-o", "-", "--pages", c.pages});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string want;
    for (int k : c.want) want += doc.pages[static_cast<std::size_t>(k - 1)] + "\f";
    EXPECT_EQ(run.out, want);
  }
  const RunResult whole = RunKxview({"render", path, "--format", "txt", "-o", "-"});
  std::string want;
  for (const std::string& p : doc.pages) want += p + "\f";
  EXPECT_EQ(whole.out, want);
}

}  // namespace
}  // namespace kxv::test

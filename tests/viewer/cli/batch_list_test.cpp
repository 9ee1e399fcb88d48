/*
 * Checks how a batch run gets its list of inputs, splits it and guards its outputs. Items come
 * from walking a folder through globs or from reading a manifest, and each carries an output stem,
 * which most checks compare. Shards then divide such a list by position, and a last check refuses
 * two items that share a stem. Input that cannot be used as a whole throws Error, while a bad
 * manifest line is reported in its own item.
 */
#include "viewer/cli/batch_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/viewer/kxview_runner.h"
#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

using kxv::test::TempDir;
using kxv::test::WriteFile;

// Order and duplicates are kept, so comparing the result also checks the sequence of the items.
std::vector<std::string> Stems(const std::vector<BatchItem>& items) {
  std::vector<std::string> out;
  for (const BatchItem& i : items) out.push_back(i.output_stem);
  return out;
}

TEST(ListFolder, WalksSubfoldersInNameOrderThroughTheGlobs) {
  TempDir dir;
  std::filesystem::create_directories(dir / "b/deep");
  for (const char* name : {"a.prn", "b/c.prn", "b/deep/d.txt", "b/e.log", "z.prn"}) {
    WriteFile(dir / name, "x");
  }
  const struct {
    const char* name;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    std::vector<std::string> stems;
  } cases[] = {
      {"every file", {}, {}, {"a", "b/c", "b/deep/d", "b/e", "z"}},
      {"by name", {"*.prn"}, {}, {"a", "b/c", "z"}},
      {"by relative path", {"b/*"}, {}, {"b/c", "b/deep/d", "b/e"}},
      {"left out", {}, {"*.log", "z*"}, {"a", "b/c", "b/deep/d"}},
      {"in and out", {"*.prn", "*.txt"}, {"b/deep/*"}, {"a", "b/c", "z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Stems(ListFolder(dir.path(), c.include, c.exclude)), c.stems);
  }
  EXPECT_THROW(ListFolder(dir / "none", {}, {}), Error);
}

TEST(ReadManifest, PathsAndLinesWithSettings) {
  TempDir dir;
  WriteFile(
      dir / "list.txt",
      "# a comment\n"
      "one.prn\n"
      "\n"
      "sub/two.prn\r\n"
      "{\"input\": \"three.prn\", \"code-page\": 437, \"landscape\": true, \"paper\": \"a4\"}\n"
      "/abs/four.prn\n"
      "../up/five.prn\n"
      "{\"code-page\": 437}\n"
      "{\"input\": \"six.prn\", \"font-name\": [1]}\n");
  const std::vector<BatchItem> items = ReadManifest(dir / "list.txt");
  // Nine lines give seven items, because the comment and the blank line make none. They still
  // count in the line numbers of the errors below, 8 and 9.
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].input, dir / "one.prn");
  EXPECT_EQ(items[0].output_stem, "one");
  EXPECT_EQ(items[1].output_stem, "sub/two");
  // Settings keep the order of the JSON line, numbers and booleans become text, and "input" is not
  // among them.
  EXPECT_EQ(items[2].settings,
            (std::vector<std::string>{"--code-page=437", "--landscape=true", "--paper=a4"}));
  EXPECT_EQ(items[3].input, "/abs/four.prn");
  // An absolute path, or one that climbs with "..", keeps just its file name as stem, whereas
  // sub/two.prn above keeps its folder.
  EXPECT_EQ(items[3].output_stem, "four");
  EXPECT_EQ(items[4].output_stem, "five");
  EXPECT_NE(items[5].error.find(dir / "list.txt" + ":8: "), std::string::npos) << items[5].error;
  EXPECT_NE(items[5].error.find("\"input\""), std::string::npos) << items[5].error;
  EXPECT_NE(items[6].error.find(":9: "), std::string::npos) << items[6].error;
  EXPECT_THROW(ReadManifest(dir / "none.txt"), Error);
}

TEST(Shards, TogetherTakeEveryItemOnce) {
  std::vector<BatchItem> items(10);
  for (std::size_t i = 0; i < items.size(); ++i) items[i].output_stem = std::to_string(i);
  // 12 is more than the ten items, so shards 10 and 11 come out empty, which is allowed.
  for (std::size_t n : {1u, 3u, 4u, 10u, 12u}) {
    SCOPED_TRACE(n);
    std::vector<std::string> all;
    for (std::size_t i = 0; i < n; ++i) {
      const std::vector<BatchItem> part =
          TakeShard(items, ParseShard(std::to_string(i) + "/" + std::to_string(n)));
      // Shards are counted from 0 and deal items out in turn: 1/3 takes items 1, 4 and 7.
      for (const BatchItem& b : part) EXPECT_EQ(std::stoul(b.output_stem) % n, i);
      for (const std::string& s : Stems(part)) all.push_back(s);
    }
    // The shards arrive one after another, for n = 3 as 0 3 6 9 1 4 7 2 5 8, so the list's order
    // is restored first. A missing or repeated item then shows as a difference.
    std::sort(all.begin(), all.end(), [](const std::string& a, const std::string& b) {
      return std::stoul(a) < std::stoul(b);
    });
    EXPECT_EQ(all, Stems(items));
  }
  // The index must be below the count, so "3/3" fails just as a zero count does.
  for (const char* bad : {"3/3", "1", "a/2", "1/0", "-1/2", "1/2/3", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ParseShard(bad), Error);
  }
}

TEST(CheckOutputsDiffer, NamesTheTwoThatMeet) {
  std::vector<BatchItem> items{{"x/a.prn", "x/a.prn", "a", {}, {}},
                               {"y/a.txt", "y/a.txt", "a", {}, {}}};
  try {
    CheckOutputsDiffer(items);
    FAIL() << "no error";
  } catch (const Error& e) {
    // The message has to name both inputs, in list order, for the user to find the clash.
    EXPECT_NE(std::string(e.what()).find("'x/a.prn' and 'y/a.txt'"), std::string::npos);
  }
  items[1].output_stem = "b";
  EXPECT_NO_THROW(CheckOutputsDiffer(items));
}

}  // namespace
}  // namespace kxv::viewer

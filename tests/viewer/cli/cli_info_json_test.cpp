// kxview info --json on documents whose page index is far longer than one
// write of the output: every page in order, and the layout of a JSON
// library's indented dump, so that any reader of either takes it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using nlohmann::ordered_json;

TEST(KxviewInfoJson, LongIndexIsWholeAndLaidOutAsTheLibraryWould) {
  struct Case {
    const char* name;
    std::string file_name;
    int pages;
  };
  const Case cases[] = {
      {"one page", "one.txt", 1},
      {"many writes of output", "many.txt", 3000},
      {"a name to escape", "a \"quoted\" \\ name.txt", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    std::vector<std::size_t> starts;
    for (int k = 1; k <= c.pages; ++k) {
      starts.push_back(bytes.size());
      // Pitch codes now and then, so that the records differ.
      bytes += "page " + std::to_string(k) + (k % 3 == 0 ? "\x0F" : "\x12") + "\n";
      if (k != c.pages) bytes += "\f";
    }
    TempDir dir;
    const std::string path = dir / c.file_name;
    WriteFile(path, bytes);

    const RunResult info = RunKxview({"info", "--json", path});
    ASSERT_EQ(info.status, 0) << info.err;
    const ordered_json doc = ordered_json::parse(info.out);
    EXPECT_EQ(info.out, doc.dump(2) + "\n");
    EXPECT_EQ(doc["file"], path);
    EXPECT_EQ(doc["size"], bytes.size());
    EXPECT_EQ(doc["pages"], c.pages);
    const ordered_json& index = doc["page_index"];
    ASSERT_EQ(index.size(), static_cast<std::size_t>(c.pages));
    for (int k = 0; k < c.pages; ++k) {
      EXPECT_EQ(index[k]["page"], k + 1);
      EXPECT_EQ(index[k]["start"], starts[k]);
      // The pitch a page starts with is the one the page before left.
      if (k > 0) {
        EXPECT_EQ(index[k]["cpi"], k % 3 == 0 ? 17 : 10) << "page " << k + 1;
      }
    }
  }
}

}  // namespace
}  // namespace kxv::test

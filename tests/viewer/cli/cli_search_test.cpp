// kxview search, run as a user would, on the bundled samples.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "viewer/common/utf.h"

namespace kxv::test {
namespace {

using nlohmann::json;

// The bytes of UTF-8 `text` as UTF-16, little-endian.
std::string Utf16Le(const std::string& text) {
  std::string out;
  // Each UTF-16 unit goes out low byte first and no byte order mark is added, so the result can be
  // looked for in the middle of a file. U+0431 gives 31 04. U+1D11E takes two units, D834 DD1E,
  // and gives 34 D8 1E DD.
  const std::u16string units = kxv::viewer::Utf8ToUtf16(text).value();
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// The page (from 1) of the expected text on which `text` first stands at
// or after page `from`.
int PageOf(const std::string& sample, const std::string& text, int from = 1) {
  const std::string expected =
      ReadFile(std::string(KXV_SAMPLES_DIR) + "/expected/" + sample + ".txt");
  int page = 1;
  std::size_t start = 0;
  // `start` is the first byte of page `page`, and `ff` the form feed that ends it. A page counts
  // once its form feed is found, so text after the last form feed is not looked at, and neither is
  // a text that runs across one.
  for (std::size_t ff; (ff = expected.find('\f', start)) != std::string::npos;
       start = ff + 1, ++page) {
    if (page >= from && expected.substr(start, ff - start).find(text) != std::string::npos) {
      return page;
    }
  }
  // Pages count from 1, so 0 means the text was not found and can't pass for the page of a hit.
  return 0;
}

// Runs `kxview search --json` with `args` after it, checks the exit status and returns the parsed
// answer without its units. The checks are EXPECTs because an ASSERT can't be used in a function
// that returns a value, so the parse goes on after a wrong status. Output that is no JSON makes
// json::parse throw, which fails the test.
json SearchJson(const std::vector<std::string>& args, int want_status) {
  std::vector<std::string> all{"search", "--json"};
  all.insert(all.end(), args.begin(), args.end());
  const RunResult run = RunKxview(all);
  EXPECT_EQ(run.status, want_status) << run.err;
  json doc = json::parse(run.out);
  EXPECT_TRUE(doc.contains("units") && doc["units"].contains("page")) << run.out;
  // Taken out once it has been checked, so that callers can compare the whole document with a
  // short literal.
  doc.erase("units");
  return doc;
}

TEST(KxviewSearch, FindsTheFirstHitWithItsPageAndByte) {
  const struct {
    const char* name;
    const char* sample;
    std::string text;        // UTF-8, as given on the command line
    // Differs from `text` where case or accents are ignored: "gaskets, RUBBER" is asked for, but
    // the expected text has "Gaskets, rubber", and PageOf compares exactly.
    std::string shown;       // the hit as the expected text shows it
    std::string file_bytes;  // the hit as it stands in the file
    std::vector<std::string> args;
  } cases[] = {
      {"report, first page", "report.prn", "Gaskets", "Gaskets", "Gaskets", {}},
      {"report, after escape sequences", "report.prn", "Notes", "Notes", "Notes", {}},
      {"report, page ended by the form length",
       "report.prn",
       "22. checked",
       "22. checked",
       "22. checked",
       {}},
      {"code page 437 box drawing",
       "listing437.txt",
       "\u2502 CALC",
       "\u2502 CALC",
       "\xb3 CALC",
       {"--code-page", "437"}},
      {"code page 437, second page",
       "listing437.txt",
       "step 65",
       "step 65",
       "step 65",
       {"--code-page", "437"}},
      {"utf-8 Japanese", "cjk-utf8.txt", "名前", "名前", "名前", {}},
      {"utf-8 Korean", "cjk-utf8.txt", "다람쥐", "다람쥐", "다람쥐", {}},
      {"utf-8 on the second page", "cjk-utf8.txt", "傷身體", "傷身體", "傷身體", {}},
      {"utf-16 Cyrillic", "utf16le.txt", "булок", "булок", Utf16Le("булок"), {}},
      {"utf-16 character outside the basic plane",
       "utf16le.txt",
       "\U0001D11E (G",
       "\U0001D11E (G",
       Utf16Le("\U0001D11E (G"),
       {}},
      {"ignoring case",
       "report.prn",
       "gaskets, RUBBER",
       "Gaskets, rubber",
       "Gaskets, rubber",
       {"-i"}},
      {"ignoring accents",
       "utf16le.txt",
       "deja vu",
       "déjà vu",
       Utf16Le("déjà vu"),
       {"--ignore-accents"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = ReadFile(Sample(c.sample));
    std::vector<std::string> args{Sample(c.sample), c.text};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const json hit = SearchJson(args, 0);
    EXPECT_EQ(hit["found"], true);
    // The offset counts bytes of the file, not characters, which is why the UTF-16 cases look for
    // encoded bytes and the box drawing case for the byte B3. Bytes the sample doesn't hold give
    // npos, which fails the comparison.
    EXPECT_EQ(hit["offset"], bytes.find(c.file_bytes));
    EXPECT_EQ(hit["page"], PageOf(c.sample, c.shown));
  }
}

TEST(KxviewSearch, ACharacterCutOffByTheEndIsFoundWhereItStands) {
  // The file's last bytes make no whole character: they are one U+FFFD,
  // drawn and searched as the character it is, at its first byte.
  using namespace std::string_literals;
  const struct {
    const char* name;
    // The literals are split after the byte order mark because a hex escape takes all the hex
    // digits that follow it, and a and b are hex digits. The s suffix keeps the zero bytes of the
    // UTF-16 case, where a plain literal would end at the first one.
    std::string bytes;
    std::vector<std::string> args;
    std::string text;
    int offset;
  } cases[] = {
      {"UTF-8, alone",
       "\xEF\xBB\xBF"
       "ab\xE2\x82",
       {},
       "\uFFFD",
       5},
      {"UTF-8, after the character before it",
       "\xEF\xBB\xBF"
       "ab\xE2\x82",
       {},
       "b\uFFFD",
       4},
      {"UTF-16, an odd last byte",
       "\xFF\xFE"
       "a\0b\0c"s,
       {},
       "b\uFFFD",
       4},
      {"Shift-JIS, a lead byte", "ab\x82", {"--code-page", "932"}, "b\uFFFD", 1},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The same file and text are searched with KXV_SEARCH_PRECHECK set to 1 and to 0, and both
    // runs must give the same offset.
    for (const char* precheck : {"1", "0"}) {
      SCOPED_TRACE(std::string(c.name) + ", precheck " + precheck);
      WriteFile(dir / "cut.txt", c.bytes);
      std::vector<std::string> args{"search", "--json", dir / "cut.txt", c.text};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const RunResult run = RunKxview(args, {{"KXV_SEARCH_PRECHECK", precheck}});
      // An ASSERT leaves the whole test, so the cases after a failed run are not tried. A wrong
      // offset below is an EXPECT and lets them go on.
      ASSERT_EQ(run.status, 0) << run.err << run.out;
      EXPECT_EQ(json::parse(run.out)["offset"], c.offset) << run.out;
    }
  }
}

TEST(KxviewSearch, AnOverstruckHitIsOneHitWithItsOffset) {
  // Underlined ("_ BS w") and emphasised ("W BS W") text: a hit is one
  // hit on one line, however the strikes split its drawing, and the
  // plain hits after it keep their offsets.
  TempDir dir;
  // The underlined word starts with the underscore at byte 4, after "see ". Its letters are kept
  // apart by strikes, so find("word") passes over it and gives the plain word, at byte 28.
  const std::string underlined = "see _\bw_\bo_\br_\bd here\nplain word\n";
  // Drawn, the first line reads "RES T" with a blank inside, so it answers to "RES T" at byte 0
  // but not to "REST". The plain "REST" stands at byte 18, and a line added to the end starts at
  // byte 23, the size of the string.
  const std::string bold = "R\bRE\bES\bS T\bT\nthe REST\n";
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
    std::vector<int> offsets;
  } cases[] = {
      {"underlined, then plain",
       underlined,
       "word",
       {4, static_cast<int>(underlined.find("word"))}},
      {"emphasised, then plain", bold, "RES T", {0}},
      {"emphasised word, then plain",
       bold + "REST\n",
       "REST",
       {static_cast<int>(bold.find("REST")), static_cast<int>(bold.size())}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "o.txt", c.bytes);
    const RunResult run =
        RunKxview({"search", "--json", "--all", "--byte-offset", dir / "o.txt", c.text});
    ASSERT_EQ(run.status, 0) << run.err;
    const json doc = json::parse(run.out);
    std::vector<int> offsets;
    for (const json& hit : doc["hits"]) {
      ASSERT_TRUE(hit["byte_offset"].is_number()) << hit;
      offsets.push_back(hit["byte_offset"].get<int>());
    }
    EXPECT_EQ(offsets, c.offsets) << run.out;
    // The count given for the file must agree with the list of hits, so a struck hit split in two
    // would show here as well.
    EXPECT_EQ(doc["files"][0]["hits"], c.offsets.size()) << run.out;
  }
}

TEST(KxviewSearch, FromPageSkipsEarlierHits) {
  const std::string bytes = ReadFile(Sample("report.prn"));
  const std::size_t first = bytes.find("A-1002");
  // Looked for from one byte further on, since a search from `first` itself would give the first
  // hit again. The table relies on the sample having this second hit on page 2.
  const std::size_t second = bytes.find("A-1002", first + 1);
  const struct {
    const char* name;
    const char* from;
    int page;
    std::size_t offset;
  } cases[] = {
      {"from the first page", "1", 1, first},
      {"from the page of the second hit", "2", 2, second},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json hit = SearchJson({Sample("report.prn"), "A-1002", "--from-page", c.from}, 0);
    EXPECT_EQ(hit["page"], c.page);
    EXPECT_EQ(hit["offset"], c.offset);
  }
  // The sample has no A-1002 from page 3 on, so the answer is the same as for an absent text, with
  // status 1.
  const json none = SearchJson({Sample("report.prn"), "A-1002", "--from-page", "3"}, 1);
  EXPECT_EQ(none["found"], false);
}

TEST(KxviewSearch, NotFoundAnswersNullsAndStatusOne) {
  const struct {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"absent text", {Sample("report.prn"), "zebra"}},
      {"case differs", {Sample("report.prn"), "gaskets"}},
      {"accents differ", {Sample("utf16le.txt"), "deja vu"}},
      {"escape sequence letters are not text", {Sample("report.prn"), "EQUARTERLY"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json result = SearchJson(c.args, 1);
    // The whole object is compared, so page and offset must be there as null, and a key beyond
    // these three fails the case. The units are already gone, taken out by SearchJson.
    EXPECT_EQ(result, json::parse(R"({"found": false, "page": null, "offset": null})"));
  }
}

TEST(KxviewSearch, TextThatBeginsWithADash) {
  const std::string bytes = ReadFile(Sample("report.prn"));
  // A bare argument that begins with a dash is read as an option, so the text is joined to --text=
  // in one word. The blank at its end belongs to the text searched for.
  const json hit = SearchJson({Sample("report.prn"), "--text=---- "}, 0);
  EXPECT_EQ(hit["offset"], bytes.find("---- "));
  EXPECT_EQ(hit["page"], 1);
}

TEST(KxviewSearch, AllHitsWithTheirPagesAsTheFileHasThem) {
  // The text asked for is in lower case, while the hits must carry the capital A of the file.
  const json result = SearchJson({Sample("report.prn"), "a-100", "--all", "-i"}, 0);
  const json want = json::parse(R"({"hits": [
      {"page": 1, "text": "A-100"}, {"page": 1, "text": "A-100"},
      {"page": 2, "text": "A-100"}, {"page": 2, "text": "A-100"}]})");
  EXPECT_EQ(result, want);

  const json later = SearchJson({Sample("report.prn"), "A-100", "--all", "--from-page", "2"}, 0);
  EXPECT_EQ(later["hits"].size(), 2u);

  // With --all a failed search answers an empty list, not the nulls of a single search, but the
  // status is 1 in both forms.
  const json none = SearchJson({Sample("report.prn"), "zebra", "--all"}, 1);
  EXPECT_EQ(none, json::parse(R"({"hits": []})"));
}

TEST(KxviewSearch, AllHitsInEveryEncoding) {
  const struct {
    const char* name;
    const char* sample;
    const char* text;
    int count;
    std::vector<std::string> args;
  } cases[] = {
      {"utf-8 across both pages", "cjk-utf8.txt", "我能吞下玻璃", 2, {}},
      {"utf-16", "utf16le.txt", "page", 1, {}},
      {"code page 437", "listing437.txt", "\u2550\u2550\u2550\u2550", 22, {"--code-page", "437"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{Sample(c.sample), c.text, "--all"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const json result = SearchJson(args, 0);
    // The count covers the whole file, not one page. It is an ASSERT because the loop below would
    // pass without comparing anything if the list were empty.
    ASSERT_EQ(result["hits"].size(), static_cast<std::size_t>(c.count));
    for (const json& h : result["hits"]) EXPECT_EQ(h["text"], c.text);
  }
}

TEST(KxviewSearch, ReadableForm) {
  const RunResult found = RunKxview({"search", Sample("report.prn"), "Notes"});
  EXPECT_EQ(found.status, 0);
  const std::size_t offset = ReadFile(Sample("report.prn")).find("Notes");
  EXPECT_EQ(found.out, "page 2, byte " + std::to_string(offset) + "\n");
  const RunResult missing = RunKxview({"search", Sample("report.prn"), "zebra"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "kxview: 'zebra' not found\n");
  // -q silences the message but leaves the status at 1, so a caller can still tell that nothing
  // was found.
  const RunResult quiet = RunKxview({"search", Sample("report.prn"), "zebra", "-q"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace kxv::test

// Parts drawn by sinks of their own and put together as the format table
// says: for every format that joins, the parts make the output one sink
// drawing every page makes; a format of one file per page has no join.
#include "viewer/output/join_output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "bdt/include/kxv/output_formats.h"
#include "tests/bdt/output_tools.h"
#include "tests/viewer/output/join_pages.h"
#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

using kxv::test::ReadFile;
using kxv::test::ScratchDir;

using kxv::test::DrawJoinPages;
using kxv::test::JoinOptions;
using kxv::test::kJoinPages;

// Passed to JoinParts to word an assembly failure. In the tests that use it, no assembly should
// fail, so this prefix in a message shows that the failure came out of the assembly itself and not
// from an earlier refusal.
std::string Unexpected(const std::string& error) { return "unexpected failure: " + error; }

TEST(JoinParts, EveryFormatThatJoinsGivesTheOutputOfOneSink) {
  for (const kxv::bdt::OutputWriter& w : kxv::bdt::OutputWriters()) {
    if (w.join == kxv::bdt::PartJoin::kNone) continue;
    SCOPED_TRACE(w.name);
    ScratchDir dir;
    // Drawn once per format, this is the reference that the output of each case below is compared
    // with.
    const kxv::bdt::OutputOptions whole = JoinOptions(w, dir.File("whole"));
    DrawJoinPages(whole, 0, kJoinPages.size());
    struct Case {
      const char* name;
      // Neighbouring cuts bound one part, so n cuts make n - 1 parts: {0, 2, 5} gives pages [0, 2)
      // and [2, 5), and the repeated 2 in {0, 2, 2, 5} gives a part with no pages.
      std::vector<std::size_t> cuts;  // where each part begins, then the end
    };
    // The last cut has to equal the number of pages in kJoinPages, now 5. A page added there
    // without a new end here would be in the whole but in none of the parts.
    const Case cases[] = {
        {"one part", {0, 5}},
        {"two parts", {0, 2, 5}},
        {"a part per page", {0, 1, 2, 3, 4, 5}},
        {"an empty part between", {0, 2, 2, 5}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::vector<std::string> parts;
      for (std::size_t k = 0; k + 1 < c.cuts.size(); ++k) {
        kxv::bdt::OutputOptions part = JoinOptions(w, dir.File("part" + std::to_string(k)));
        // Set before the sink is opened, for the parts only. The options of the final output leave
        // it unset.
        part.part = true;
        DrawJoinPages(part, c.cuts[k], c.cuts[k + 1]);
        parts.push_back(part.path);
      }
      kxv::bdt::OutputOptions joined = JoinOptions(w, dir.File("joined"));
      JoinParts(joined, parts, {}, Unexpected);
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files, which may be large
      // and binary.
      EXPECT_TRUE(ReadFile(joined.path) == ReadFile(whole.path))
          << "the parts joined differ from the output of one sink";

      // Joined into a part of its own, and that part joined again.
      kxv::bdt::OutputOptions as_part = JoinOptions(w, dir.File("as-part"));
      // The result is itself marked as a part, so it can be the input of a second join. Joining in
      // two stages must give the same bytes as joining at once.
      as_part.part = true;
      JoinParts(as_part, parts, {}, Unexpected);
      kxv::bdt::OutputOptions again = JoinOptions(w, dir.File("again"));
      JoinParts(again, {as_part.path}, {}, Unexpected);
      EXPECT_TRUE(ReadFile(again.path) == ReadFile(whole.path))
          << "the parts joined into one part, then joined, differ from the output of one sink";
    }
  }
}

TEST(JoinParts, AFormatOfOneFilePerPageHasNoJoin) {
  for (const kxv::bdt::OutputWriter& w : kxv::bdt::OutputWriters()) {
    if (w.join != kxv::bdt::PartJoin::kNone) continue;
    SCOPED_TRACE(w.name);
    ScratchDir dir;
    try {
      // Neither input is ever created. The message expected below is about the format, so the
      // refusal must not turn into a complaint about missing files.
      JoinParts(JoinOptions(w, dir.File("joined")), {dir.File("a"), dir.File("b")}, {}, Unexpected);
      // ADD_FAILURE lets the loop go on to the next format, where FAIL would leave the test.
      ADD_FAILURE() << "parts of a format of one file per page were joined";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "only PDF and text outputs can hold several files; give -o FOLDER/");
    }
  }
}

TEST(JoinParts, AFailedAssemblyIsReportedInTheCallersWords) {
  for (const kxv::bdt::OutputWriter& w : kxv::bdt::OutputWriters()) {
    if (w.join != kxv::bdt::PartJoin::kPdfParts) continue;
    SCOPED_TRACE(w.name);
    ScratchDir dir;
    const std::string missing = dir.File("missing-part");
    try {
      JoinParts(JoinOptions(w, dir.File("joined")), {missing}, {},
                [](const std::string& error) { return "could not join: " + error; });
      ADD_FAILURE() << "a missing part was joined";
    } catch (const Error& e) {
      const std::string what = e.what();
      // A search from position 0 backwards can match only at the start, so a result of 0 means
      // that the message begins with the caller's words.
      EXPECT_EQ(what.rfind("could not join: ", 0), 0u) << what;
      EXPECT_NE(what.find(missing), std::string::npos) << what;
    }
  }
}

TEST(ConcatenateFiles, PartsFollowEachOtherByteForByte) {
  ScratchDir dir;
  // The explicit length 5 keeps the leading NUL, which would otherwise end the literal and leave
  // an empty string. The empty text and the one of 3 MiB test a part with nothing to copy and one
  // unlikely to fit in a single buffer.
  const std::vector<std::string> texts = {"first\f", std::string("\0nul\n", 5), "",
                                          std::string(3 << 20, 'x'), "last"};
  std::vector<std::string> parts;
  std::string expected;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    parts.push_back(dir.File("part" + std::to_string(i)));
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before ConcatenateFiles opens it.
    std::ofstream(parts.back(), std::ios::binary) << texts[i];
    expected += texts[i];
  }
  std::string error;
  ASSERT_TRUE(kxv::bdt::ConcatenateFiles(parts, dir.File("out.txt"), &error)) << error;
  EXPECT_TRUE(ReadFile(dir.File("out.txt")) == expected);
}

TEST(ConcatenateFiles, MissingPartIsNamed) {
  ScratchDir dir;
  std::ofstream(dir.File("a"), std::ios::binary) << "a";
  std::string error;
  EXPECT_FALSE(
      kxv::bdt::ConcatenateFiles({dir.File("a"), dir.File("gone")}, dir.File("out.txt"), &error));
  // The first part exists, so the message has to name the one that failed and not just the first
  // of the list.
  EXPECT_NE(error.find(dir.File("gone")), std::string::npos) << error;
}

}  // namespace
}  // namespace kxv::viewer

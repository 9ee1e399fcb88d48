// Parts joined in their order as they become ready, from other threads
// and in any order: the output is the one a single sink draws, each part
// is let go once joined, and a failure leaves no output.
#include "viewer/output/ordered_join.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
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

// Given to OrderedJoin as the wording of its failures. The damaged part test looks for this prefix
// to see that the message of Finish went through it.
std::string Refused(const std::string& error) { return "refused: " + error; }

TEST(OrderedJoin, PartsReadyInAnyOrderGiveTheOutputOfOneSink) {
  // Six cuts make five parts of 1, 1, 0, 2 and 1 pages; part 2 is the empty one, [2, 2).
  const std::vector<std::size_t> cuts = {0, 1, 2, 2, 4, 5};  // an empty part among them
  struct Case {
    const char* name;
    // Each order names all five part indexes once, so every part has been made ready by the time
    // Finish is called.
    std::vector<std::size_t> order;  // the order the parts are made ready in
  };
  const Case cases[] = {
      {"in order", {0, 1, 2, 3, 4}},
      {"backwards", {4, 3, 2, 1, 0}},
      {"the first last", {1, 2, 3, 4, 0}},
  };
  for (const kxv::bdt::OutputWriter& w : kxv::bdt::OutputWriters()) {
    if (w.join == kxv::bdt::PartJoin::kNone) continue;
    ScratchDir dir;
    const kxv::bdt::OutputOptions whole = JoinOptions(w, dir.File("whole"));
    DrawJoinPages(whole, 0, kJoinPages.size());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(w.name) + ", " + c.name);
      // Odd parts in files, even ones in memory.
      std::vector<std::string> bytes(cuts.size() - 1);
      // The targets keep pointers into bytes, which therefore has its full size from the start.
      // Growing it later could move the strings and leave the pointers dangling.
      std::vector<kxv::bdt::OutputTarget> parts;
      for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        parts.push_back(k % 2 == 1
                            ? kxv::bdt::OutputTarget::File(dir.File("part" + std::to_string(k)))
                            : kxv::bdt::OutputTarget::Memory(&bytes[k]));
      }
      kxv::bdt::OutputOptions joined = JoinOptions(w, dir.File("joined"));
      {
        OrderedJoin join(joined, parts, Refused);
        std::thread drawing([&] {
          for (std::size_t k : c.order) {
            // The path stays empty because the part's place, file or memory, is given by its
            // target.
            kxv::bdt::OutputOptions part = JoinOptions(w, "");
            part.part = true;
            part.target = parts[k];
            DrawJoinPages(part, cuts[k], cuts[k + 1]);
            // Called only after DrawJoinPages has finished the sink of the part. Ready any
            // earlier, a part could be joined while still incomplete.
            join.Ready(k);
          }
        });
        // Waiting for the thread first puts every Ready before Finish and lets no call reach the
        // join after it is destroyed.
        drawing.join();
        join.Finish();
        EXPECT_FALSE(join.failed());
      }
      // Read after the join has gone out of scope, so its destructor must leave a finished output
      // in place.
      EXPECT_TRUE(ReadFile(joined.path) == ReadFile(whole.path))
          << "the parts joined differ from the output of one sink";
      for (std::size_t k = 0; k < parts.size(); ++k) {
        // Joined parts have to give up their memory. The strings of odd parts are never written,
        // so this says something only for even ones; the odd ones are checked by their files
        // below.
        EXPECT_TRUE(bytes[k].empty()) << "part " << k << " is still held";
        if (k % 2 == 1) {
          EXPECT_FALSE(std::filesystem::exists(parts[k].name())) << k;
        }
      }
    }
  }
}

TEST(OrderedJoin, ADamagedPartOrNoFinishLeavesNoOutput) {
  for (const kxv::bdt::OutputWriter& w : kxv::bdt::OutputWriters()) {
    if (w.join != kxv::bdt::PartJoin::kPdfParts) continue;
    SCOPED_TRACE(w.name);
    ScratchDir dir;
    const kxv::bdt::OutputOptions joined = JoinOptions(w, dir.File("joined"));
    std::string good;
    std::string damaged = "not a part";
    {
      kxv::bdt::OutputOptions part = JoinOptions(w, "");
      part.part = true;
      part.target = kxv::bdt::OutputTarget::Memory(&good);
      DrawJoinPages(part, 0, 2);
    }
    {
      OrderedJoin join(
          joined, {kxv::bdt::OutputTarget::Memory(&good), kxv::bdt::OutputTarget::Memory(&damaged)},
          Refused);
      // The damaged part is announced first though it stands second in the output. Both calls are
      // outside the try block, so the failure has to wait for Finish and must not be thrown by
      // Ready.
      join.Ready(1);
      join.Ready(0);
      try {
        join.Finish();
        ADD_FAILURE() << "a damaged part was joined";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("refused: ", 0), 0u) << e.what();
      }
      // The failure can still be asked for after Finish has thrown it.
      EXPECT_TRUE(join.failed());
    }
    EXPECT_FALSE(std::filesystem::exists(joined.path));

    // Parts that never all come: the drawing stopped.
    std::string first;
    {
      // A new part is drawn because a join empties the memory of the parts it has taken, so the
      // one above cannot be counted on.
      kxv::bdt::OutputOptions part = JoinOptions(w, "");
      part.part = true;
      part.target = kxv::bdt::OutputTarget::Memory(&first);
      DrawJoinPages(part, 0, 2);
      // Declared before the join, so it is destroyed after it and the target's pointer stays valid
      // throughout.
      std::string second;
      OrderedJoin join(
          joined, {kxv::bdt::OutputTarget::Memory(&first), kxv::bdt::OutputTarget::Memory(&second)},
          Refused);
      // Part 1 is never made ready and Finish is never called. The destructor has to end the join
      // without waiting for it and leave no file at the output path.
      join.Ready(0);
    }
    EXPECT_FALSE(std::filesystem::exists(joined.path));
  }
}

}  // namespace
}  // namespace kxv::viewer

/*
 * Checks that output files take their final names only at Commit, all together or not at all, and
 * that a path which cannot become a file is refused with a message that tells the reason. A test
 * calls Add for each target, writes to the temporary path it returns and then commits, or leaves
 * the scope without committing. What counts is what is left on disk afterwards, so the tests
 * compare the folder's listing and the file contents.
 */
#include "viewer/output_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "viewer/error.h"

namespace kxv::viewer {
namespace {

using kxv::test::ReadFile;
using kxv::test::TempDir;
using kxv::test::WriteFile;
using Names = std::vector<std::string>;

TEST(OutputFiles, NothingAppearsBeforeTheCommit) {
  TempDir dir;
  {
    OutputFiles files(dir / "out.pdf");
    const std::string temp = files.Add(dir / "out.pdf");
    WriteFile(temp, "complete");
    EXPECT_EQ(dir.List().size(), 1u);  // the private folder only
    EXPECT_EQ(dir.List()[0].rfind(".kxview-", 0), 0u);
    files.Commit();
  }
  EXPECT_EQ(dir.List(), Names{"out.pdf"});
  EXPECT_EQ(ReadFile(dir / "out.pdf"), "complete");
}

TEST(OutputFiles, AnAbandonedOutputLeavesNothing) {
  TempDir dir;
  WriteFile(dir / "out.pdf", "the old one");
  {
    OutputFiles files(dir / "out.pdf");
    // Without a Commit, leaving the scope has to drop the temporary file and its folder and keep
    // the old target.
    WriteFile(files.Add(dir / "out.pdf"), "half a");
  }
  EXPECT_EQ(dir.List(), Names{"out.pdf"});
  EXPECT_EQ(ReadFile(dir / "out.pdf"), "the old one");
}

TEST(OutputFiles, AFailedMoveTakesBackTheFilesAlreadyMoved) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "p-0002.png").c_str(), 0700), 0);  // cannot be replaced
  OutputFiles files(dir / "p.png");
  WriteFile(files.Add(dir / "p-0001.png"), "one");
  WriteFile(files.Add(dir / "p-0002.png"), "two");
  WriteFile(files.Add(dir / "p-0003.png"), "three");
  try {
    files.Commit();
    FAIL() << "the move over a directory succeeded";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("p-0002.png"), std::string::npos) << e.what();
  }
  // `files` is still alive here, so the failed Commit itself has to undo everything: p-0001.png,
  // moved before the failure, and the private folder are gone, and the name left is the directory
  // made above.
  EXPECT_EQ(dir.List(), Names{"p-0002.png"});
}

TEST(OutputFiles, AMissingFolderIsRefusedAtOnce) {
  TempDir dir;
  try {
    OutputFiles files(dir / "missing/out.pdf");
    FAIL() << "accepted a missing folder";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("check that its folder exists"), std::string::npos)
        << e.what();
  }
}

TEST(CheckOutputPath, RefusesTargetsThatCannotBeFiles) {
  TempDir dir;
  WriteFile(dir / "input.txt", "text");
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  struct stat st {};
  ASSERT_EQ(stat((dir / "input.txt").c_str(), &st), 0);
  const struct {
    const char* name;
    std::string path;
    const char* message_part;  // null: accepted
  } cases[] = {
      {"new file", dir / "new.pdf", nullptr},
      {"path through a folder", dir / "folder/../other.pdf", nullptr},
      {"directory", dir / "folder", "it is a directory"},
      {"missing folder", dir / "missing/x.pdf", "No such file or directory"},
      {"folder that is a file", dir / "input.txt/x.pdf", "Not a directory"},
      {"the input itself", dir / "input.txt", "is the input itself"},
      {"the input by another name", dir / "folder/../input.txt", "is the input itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Device and inode identify the input, not its name: folder/../input.txt differs as a string
      // but leads to the same inode.
      CheckOutputPath(c.path, st.st_dev, st.st_ino);
      EXPECT_EQ(c.message_part, nullptr) << "accepted";
    } catch (const Error& e) {
      ASSERT_NE(c.message_part, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kxv::viewer

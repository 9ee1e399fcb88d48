/*
 * Checks how a path meant for output is resolved and classed. The first test fills a folder with
 * files, links, a FIFO and a loop, then runs a table of paths through ResolvePathTarget and
 * compares the kind and final path, or part of the Error text where the path is refused. The
 * second hands the resolved target of a fresh file to ThrowIfReadOnly, varying only the mode bits.
 */
#include "viewer/common/path_target.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/viewer/kxview_runner.h"
#include "viewer/common/error.h"

namespace kxv::viewer {
namespace {

using kxv::test::TempDir;
using kxv::test::WriteFile;

TEST(ResolvePathTarget, FollowsLinksAndTellsWhatIsThere) {
  TempDir dir;
  char real[4096];
  // The temporary folder may itself lie behind a link, and a resolved path has its links followed,
  // so the expected paths are built on the folder's real name.
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  const std::string here = real;
  WriteFile(dir / "file.txt", "x");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  // A relative link target counts from the folder that holds the link, so this leads to file.txt
  // here whatever the working directory is.
  ASSERT_EQ(symlink("file.txt", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("link", (dir / "link-to-link").c_str()), 0);
  ASSERT_EQ(symlink("sub/new.txt", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir / "sub-link").c_str()), 0);
  ASSERT_EQ(symlink("loop-b", (dir / "loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", (dir / "loop-b").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", (dir / "to-null").c_str()), 0);

  const struct {
    const char* name;
    std::string path;
    // Compared only for accepted paths; refused rows carry kAbsent just to fill the field.
    PathKind kind;
    std::string resolved;      // empty: not checked
    const char* message_part;  // not null: refused with this
  } cases[] = {
      {"new file", dir / "new.txt", PathKind::kAbsent, here + "/new.txt", nullptr},
      {"regular file", dir / "file.txt", PathKind::kRegular, here + "/file.txt", nullptr},
      {"link to a file", dir / "link", PathKind::kRegular, here + "/file.txt", nullptr},
      {"link to a link", dir / "link-to-link", PathKind::kRegular, here + "/file.txt", nullptr},
      {"dangling link", dir / "dangling", PathKind::kAbsent, here + "/sub/new.txt", nullptr},
      {"through a linked folder", dir / "sub-link/x.txt", PathKind::kAbsent, here + "/sub/x.txt",
       nullptr},
      {"FIFO", dir / "fifo", PathKind::kWrittenInto, here + "/fifo", nullptr},
      {"character device", "/dev/null", PathKind::kWrittenInto, "/dev/null", nullptr},
      {"link to a device", dir / "to-null", PathKind::kWrittenInto, "/dev/null", nullptr},
      {"standard output", "/dev/stdout", PathKind::kDescriptor, "", nullptr},
      {"a descriptor", "/dev/fd/2", PathKind::kDescriptor, "", nullptr},
      {"a file of the system", "/proc/version", PathKind::kWrittenInto, "/proc/version", nullptr},
      {"a new name in /proc", "/proc/kxview-new", PathKind::kAbsent, "",
       "a folder of the system, which takes no new files"},
      {"a loop of links", dir / "loop-a", PathKind::kAbsent, "", "lead round in a loop"},
      {"a directory", dir / "sub", PathKind::kAbsent, "", "it is a directory"},
      {"a missing folder", dir / "missing/x.txt", PathKind::kAbsent, "",
       "No such file or directory"},
      {"a folder that is a file", dir / "file.txt/x.txt", PathKind::kAbsent, "", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const PathTarget t = ResolvePathTarget(c.path);
      // Reached only when nothing was thrown. A failed ASSERT leaves the whole test, so the later
      // rows are then not run.
      ASSERT_EQ(c.message_part, nullptr) << "accepted";
      EXPECT_EQ(static_cast<int>(t.kind), static_cast<int>(c.kind));
      if (!c.resolved.empty()) {
        EXPECT_EQ(t.path, c.resolved);
      }
      if (c.kind == PathKind::kDescriptor) {
        EXPECT_GE(t.descriptor, 0);
      }
    } catch (const Error& e) {
      ASSERT_NE(c.message_part, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(ThrowIfReadOnly, RefusesFilesNobodyMayWrite) {
  TempDir dir;
  const struct {
    const char* name;
    // 0644 and 0200 each have a bit of 0222, the write bits, and pass; 0444 and 0400 have none and
    // are refused.
    mode_t mode;
    bool refused;
  } cases[] = {
      {"rw-r--r--", 0644, false},
      {"r--r--r--", 0444, true},
      {"r--------", 0400, true},
      {"-w-------", 0200, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before may leave a file of mode 0444, which an ordinary user cannot open for
    // writing; removing it needs only write permission on the folder.
    const std::string path = dir / "f.txt";
    ::unlink(path.c_str());
    WriteFile(path, "x");
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const PathTarget t = ResolvePathTarget(path);
    try {
      ThrowIfReadOnly("f.txt", t);
      EXPECT_FALSE(c.refused) << "accepted";
    } catch (const Error& e) {
      EXPECT_TRUE(c.refused) << e.what();
      EXPECT_STREQ(e.what(), "'f.txt' is read-only; remove it or choose another name");
    }
  }
}

}  // namespace
}  // namespace kxv::viewer

/*
 * Checks how an output path is judged before anything is written to it. ResolveOutputTarget
 * follows links to the final name and tells whether that name is free, a regular file, something
 * to be written into, or a descriptor of the process; ThrowIfReadOnly then works on that result.
 * Both tests run through tables in which a case either gives a target or must throw an Error with
 * the stated text.
 */
#include "viewer/output/output_target.h"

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

TEST(ResolveOutputTarget, FollowsLinksAndTellsWhatIsThere) {
  TempDir dir;
  char real[4096];
  // The temporary folder may itself lie behind a link, so the expected paths are built from its
  // real path. realpath needs room for PATH_MAX bytes, which is 4096 on Linux.
  ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
  const std::string here = real;
  WriteFile(dir / "file.txt", "x");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink("file.txt", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("link", (dir / "link-to-link").c_str()), 0);
  // Only the file is missing, not its folder, so this link leads to a name that can be created:
  // sub/new.txt.
  ASSERT_EQ(symlink("sub/new.txt", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir / "sub-link").c_str()), 0);
  // These two links point at each other, so following them never reaches a name.
  ASSERT_EQ(symlink("loop-b", (dir / "loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", (dir / "loop-b").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", (dir / "to-null").c_str()), 0);

  const struct {
    const char* name;
    std::string path;
    // In the refused cases this value is a filler: the call throws before the kind is compared.
    TargetKind kind;
    std::string resolved;      // empty: not checked
    const char* message_part;  // not null: refused with this
  } cases[] = {
      {"new file", dir / "new.txt", TargetKind::kAbsent, here + "/new.txt", nullptr},
      {"regular file", dir / "file.txt", TargetKind::kRegular, here + "/file.txt", nullptr},
      {"link to a file", dir / "link", TargetKind::kRegular, here + "/file.txt", nullptr},
      {"link to a link", dir / "link-to-link", TargetKind::kRegular, here + "/file.txt", nullptr},
      {"dangling link", dir / "dangling", TargetKind::kAbsent, here + "/sub/new.txt", nullptr},
      {"through a linked folder", dir / "sub-link/x.txt", TargetKind::kAbsent, here + "/sub/x.txt",
       nullptr},
      {"FIFO", dir / "fifo", TargetKind::kWrittenInto, here + "/fifo", nullptr},
      {"character device", "/dev/null", TargetKind::kWrittenInto, "/dev/null", nullptr},
      {"link to a device", dir / "to-null", TargetKind::kWrittenInto, "/dev/null", nullptr},
      {"standard output", "/dev/stdout", TargetKind::kDescriptor, "", nullptr},
      {"a descriptor", "/dev/fd/2", TargetKind::kDescriptor, "", nullptr},
      {"a file of the system", "/proc/version", TargetKind::kWrittenInto, "/proc/version", nullptr},
      {"a new name in /proc", "/proc/kxview-new", TargetKind::kAbsent, "",
       "a folder of the system, which takes no new files"},
      {"a loop of links", dir / "loop-a", TargetKind::kAbsent, "", "lead round in a loop"},
      {"a directory", dir / "sub", TargetKind::kAbsent, "", "it is a directory"},
      {"a missing folder", dir / "missing/x.txt", TargetKind::kAbsent, "",
       "No such file or directory"},
      {"a folder that is a file", dir / "file.txt/x.txt", TargetKind::kAbsent, "",
       "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const OutputTarget t = ResolveOutputTarget(c.path);
      ASSERT_EQ(c.message_part, nullptr) << "accepted";
      // The casts let a failure print the two kinds as plain numbers.
      EXPECT_EQ(static_cast<int>(t.kind), static_cast<int>(c.kind));
      if (!c.resolved.empty()) {
        EXPECT_EQ(t.path, c.resolved);
      }
      // Which number a descriptor path gives is left open; it only must not be negative.
      if (c.kind == TargetKind::kDescriptor) {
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
    // What counts is whether any write bit is set: 0200 is accepted though it cannot be read, and
    // 0400 is refused. The same is expected under root, who could write to all four.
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
    // Each round uses this name again. The unlink clears away the file of the round before, whose
    // mode, such as 0444, would keep an ordinary user from opening it for writing.
    const std::string path = dir / "f.txt";
    ::unlink(path.c_str());
    WriteFile(path, "x");
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    const OutputTarget t = ResolveOutputTarget(path);
    try {
      // The name for the message is passed separately from the target, so the user reads the name
      // as given, not the resolved path.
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

/*
 * Output is written under private names in a hidden folder beside its destination and moved into
 * place as a whole, so that a failed or abandoned run leaves the earlier files as they were. Most
 * tests take the same path: build OutputFiles for a destination, write to the names that Add or
 * AddScratch returns, then call Commit or leave the scope without it. Other tests cover the
 * clearing of folders left by ended runs and the check that refuses unsuitable destinations. Tests
 * of what is left behind compare the whole folder listing, so that a stray temporary file shows up
 * as well as a lost output.
 */
#include "viewer/output/output_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "viewer/common/error.h"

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
    // The data is complete under its private name, yet the destination must not exist until
    // Commit.
    EXPECT_EQ(dir.List().size(), 1u);  // the private folder only
    EXPECT_EQ(dir.List()[0].rfind(".kxview-", 0), 0u);
    files.Commit();
  }
  // Listed after the destructor has run, so the private folder must be gone too.
  EXPECT_EQ(dir.List(), Names{"out.pdf"});
  EXPECT_EQ(ReadFile(dir / "out.pdf"), "complete");
}

TEST(OutputFiles, AnAbandonedOutputLeavesNothing) {
  TempDir dir;
  WriteFile(dir / "out.pdf", "the old one");
  {
    OutputFiles files(dir / "out.pdf");
    // No Commit follows. Leaving the scope has to drop the new data and keep the old file.
    WriteFile(files.Add(dir / "out.pdf"), "half a");
  }
  EXPECT_EQ(dir.List(), Names{"out.pdf"});
  EXPECT_EQ(ReadFile(dir / "out.pdf"), "the old one");
}

TEST(OutputFiles, AFailedMoveTakesBackTheFilesAlreadyMoved) {
  TempDir dir;
  // A file cannot be renamed over a directory, so the commit fails at the second of three names,
  // with one file before it to take back and one after it that must not appear.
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
  // The OutputFiles object is still alive here, so the failed Commit must itself have removed
  // p-0001.png and the private folder; the destructor has not yet run.
  EXPECT_EQ(dir.List(), Names{"p-0002.png"});
}

// The earlier run's files, and one name that cannot be replaced once the
// new files are complete: a folder made there meanwhile.
TEST(OutputFiles, AFailedCommitLeavesTheEarlierFilesAsTheyWere) {
  TempDir dir;
  WriteFile(dir / "p-0001.svg", "old one");
  WriteFile(dir / "p-0002.svg", "old two");
  OutputFiles files(dir / "p.svg");
  WriteFile(files.Add(dir / "p-0001.svg"), "new one");
  WriteFile(files.Add(dir / "p-0002.svg"), "new two");
  WriteFile(files.Add(dir / "p-0003.svg"), "new three");
  // A scratch file belongs to no destination. It must vanish with the private folder and never
  // show in the listing.
  WriteFile(files.AddScratch(), "part");
  // Made only after the names were added, so that Commit meets it. It blocks the last name, when
  // the two before it may already be replaced and have to get their old bytes back.
  ASSERT_EQ(mkdir((dir / "p-0003.svg").c_str(), 0700), 0);
  EXPECT_THROW(files.Commit(), Error);
  EXPECT_EQ(dir.List(), (Names{"p-0001.svg", "p-0002.svg", "p-0003.svg"}));
  EXPECT_EQ(ReadFile(dir / "p-0001.svg"), "old one");
  EXPECT_EQ(ReadFile(dir / "p-0002.svg"), "old two");
}

TEST(OutputFiles, AReplacedFileKeepsItsModeAndALinkStays) {
  TempDir dir;
  WriteFile(dir / "real.txt", "old");
  // Mode 0640 is not what a new file gets under the common umask of 022, so a replacement that
  // lost the old mode would show.
  ASSERT_EQ(chmod((dir / "real.txt").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.txt", (dir / "link.txt").c_str()), 0);
  {
    OutputFiles files(dir / "link.txt");
    WriteFile(files.Add(dir / "link.txt"), "new");
    files.Commit();
  }
  struct stat st {};
  // lstat looks at the link itself, where stat would follow it. A rename over link.txt would have
  // put a regular file here.
  ASSERT_EQ(lstat((dir / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat((dir / "real.txt").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFile(dir / "real.txt"), "new");
  EXPECT_EQ(dir.List(), (Names{"link.txt", "real.txt"}));
}

TEST(OutputFiles, AFifoIsWrittenIntoAndStays) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // Opening a FIFO to read blocks until a writer opens it, and the other way round, so the two
  // ends need separate threads.
  std::thread reader([&] { got = ReadFile(fifo); });
  {
    OutputFiles files(fifo);
    WriteFile(files.Add(fifo), "through the pipe");
    files.Commit();
  }
  // The thread writes got, so it must have ended before got is read.
  reader.join();
  EXPECT_EQ(got, "through the pipe");
  struct stat st {};
  // Moving a finished file over the name would have replaced the FIFO with a regular file.
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(dir.List(), Names{"fifo"});
}

TEST(OutputFiles, MessagesNameTheFilesNotTheirPrivateNames) {
  TempDir dir;
  OutputFiles files(dir / "out.pdf");
  const std::string temp = files.Add(dir / "out.pdf");
  const std::string part = files.AddScratch();
  EXPECT_EQ(files.Explain("could not write '" + temp + "' completely"),
            "could not write '" + (dir / "out.pdf") + "' completely");
  // A scratch file has no public name of its own, so a message about it names the output it
  // serves.
  EXPECT_EQ(files.Explain("cannot read '" + part + "'"), "cannot read '" + (dir / "out.pdf") + "'");
}

// A process that has ended: its number, until the system reuses it.
pid_t EndedProcess() {
  const pid_t pid = fork();
  // _exit ends the child at once, without exit handlers or a second flush of copied output
  // buffers, so it never goes on with the tests.
  if (pid == 0) _exit(0);
  int status = 0;
  // Waiting also reaps the child. Until then it would be a zombie, whose number still counts as an
  // existing process.
  waitpid(pid, &status, 0);
  return pid;
}

TEST(RemoveAbandonedFolders, RemovesOnlyFoldersWhoseRunHasEnded) {
  const pid_t ended = EndedProcess();
  // The number inside the folder name tells which process made it. The cases take the ended
  // child's number for a finished run and the parent's for one still going, then vary one other
  // condition at a time: the lock, the owner or the form of the name.
  const struct {
    const char* name;
    std::string folder;
    bool locked;       // its lock held, as by a run of another PID namespace
    bool other_owner;  // made by another user
    bool removed;
    bool nested = false;  // holding the folders of the processes that wrote its parts
  } cases[] = {
      {"run ended", fmt::format(".kxview-{}-aB3dE9", ended), false, false, true},
      {"run ended, with its parts' folders inside", fmt::format(".kxview-{}-aB3dE9", ended), false,
       false, true, true},
      {"run ended while being removed", fmt::format(".kxview-{}-aB3dE9~", ended), false, false,
       true},
      {"run still going", fmt::format(".kxview-{}-aB3dE9", getppid()), false, false, false},
      {"lock still held", fmt::format(".kxview-{}-aB3dE9", ended), true, false, false},
      {"another user's", fmt::format(".kxview-{}-aB3dE9", ended), false, true, false},
      {"not a private folder", fmt::format(".kxviewer-{}-aB3dE9", ended), false, false, false},
      {"a name without a process", ".kxview-aB3dE9", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string folder = dir / c.folder;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteFile(folder + "/00000000", "half a page");
    WriteFile(folder + "/00000001", "another");
    if (c.nested) {
      // The inner folder has the same form of name and a further level below it, so removal has to
      // descend more than one level.
      const std::string part = folder + fmt::format("/.kxview-{}-Qr5tY7", ended);
      ASSERT_EQ(mkdir(part.c_str(), 0700), 0);
      ASSERT_EQ(mkdir((part + "/deeper").c_str(), 0700), 0);
      WriteFile(part + "/00000000", "a part of a page");
      WriteFile(part + "/deeper/00000000", "more");
      // The link has to be removed as a link; following it would lead out of the folder.
      ASSERT_EQ(symlink("/etc/passwd", (part + "/link").c_str()), 0);
    }
    if (c.other_owner) {
      if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
      ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    }
    // Opened in every case but locked in only one, so a folder that is merely open must still be
    // removed.
    const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(lock, 0);
    if (c.locked) {
      // A flock lock belongs to the open file description, so it also holds against a second open
      // of the folder within this same process.
      ASSERT_EQ(flock(lock, LOCK_EX), 0);
    }
    // The count is of outer folders: the nested case gives 1, not 2.
    EXPECT_EQ(RemoveAbandonedFolders(dir.path()), c.removed ? 1 : 0);
    // Closing releases the lock, so it comes after the call under test.
    close(lock);
    EXPECT_EQ(dir.List(), c.removed ? Names{} : Names{c.folder});
  }
}

TEST(OutputFiles, ALaterRunRemovesTheFolderOfAKilledOne) {
  TempDir dir;
  // This test never calls RemoveAbandonedFolders itself. An ordinary output into the same folder
  // has to clear what the killed run left.
  const std::string abandoned = dir / fmt::format(".kxview-{}-Xy12Zq", EndedProcess());
  ASSERT_EQ(mkdir(abandoned.c_str(), 0700), 0);
  WriteFile(abandoned + "/00000000", "left by a killed run");
  {
    OutputFiles files(dir / "out.txt");
    WriteFile(files.Add(dir / "out.txt"), "done");
    files.Commit();
  }
  EXPECT_EQ(dir.List(), Names{"out.txt"});
}

TEST(OutputFiles, AMissingFolderIsRefusedAtOnce) {
  TempDir dir;
  try {
    // The constructor itself has to throw, before any name is added or page drawn.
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
  // The device and inode identify the input whatever path leads to it, which is how the cases with
  // a link or with folder/.. are recognised.
  ASSERT_EQ(stat((dir / "input.txt").c_str(), &st), 0);
  // The table holds only paths; the read-only file and the link it names are created after it,
  // before the loop runs.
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
      {"a link to the input", dir / "to-input", "is the input itself"},
      {"read-only", dir / "read-only.txt", "is read-only; remove it or choose another name"},
      {"a device for one file", "/dev/null", nullptr},
  };
  WriteFile(dir / "read-only.txt", "kept");
  ASSERT_EQ(chmod((dir / "read-only.txt").c_str(), 0444), 0);
  ASSERT_EQ(symlink("input.txt", (dir / "to-input").c_str()), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      CheckOutputPath(c.path, st.st_dev, st.st_ino);
      EXPECT_EQ(c.message_part, nullptr) << "accepted";
    } catch (const Error& e) {
      // This has to stop the test when the case expected acceptance, since the search below cannot
      // take a null pointer.
      ASSERT_NE(c.message_part, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(CheckOutputPath, APageFileMustBeARegularFileOrNone) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "p-0001.svg").c_str(), 0600), 0);
  WriteFile(dir / "p-0002.svg", "an earlier page");
  const struct {
    const char* name;
    std::string path;
    const char* message_part;  // null: accepted
  } cases[] = {
      {"new", dir / "p-0003.svg", nullptr},
      {"an earlier page", dir / "p-0002.svg", nullptr},
      {"a FIFO", dir / "p-0001.svg", "it is a FIFO"},
      {"a device", "/dev/null", "it is a character device"},
      {"standard output", "/dev/stdout", "a descriptor of this process"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // Zeros for device and inode match none of these paths, so the kind of file decides. A page
      // file is held to a stricter rule than a single output: /dev/null is accepted in the test
      // above and refused here.
      CheckOutputPath(c.path, 0, 0, OutputUse::kPageFile);
      EXPECT_EQ(c.message_part, nullptr) << "accepted";
    } catch (const Error& e) {
      ASSERT_NE(c.message_part, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kxv::viewer

// What kxview does to the files it is pointed at: devices, FIFOs and
// descriptors written into, links written through, read-only files and
// other users' files left alone, earlier files kept when a render fails,
// the trace kept apart from the input, the folders of killed runs removed.
// Where permissions decide, each case runs as root and as nobody.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using Names = std::vector<std::string>;

// Numeric ids, given as they are to setpriv and chown, so nothing here looks up a user by name.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The flag decides how a command is run and what is expected of it; the name appears in the traces
// of failures.
struct User {
  const char* name;
  bool root;
};
constexpr User kUsers[] = {{"root", true}, {"nobody", false}};

// kxview and the libraries beside it, copied into a folder every user
// may read: the build tree may lie in a folder that nobody cannot enter.
// Made once, removed when the tests end.
class SharedKxview {
 public:
  SharedKxview() {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "kxview-shared-XXXXXX").string();
    // mkdtemp writes the final name over the X's and makes the folder. If it fails, dir_ stays
    // empty, path() gives the kxview of the build and the destructor has nothing to remove.
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    // mkdtemp gives the folder mode 0700, which would keep nobody out; he needs read and execute
    // permission here to enter it and load from it.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const fs::path bin = fs::path(KXVIEW_PATH).parent_path();
    for (const auto& entry : fs::directory_iterator(bin)) {
      const std::string name = entry.path().filename().string();
      // extension() is the part from the last dot, so libkxv-something.so is copied and a name
      // that ends in .so.1 is not.
      if (name == "kxview" || (name.rfind("libkxv", 0) == 0 && entry.path().extension() == ".so")) {
        fs::copy_file(entry.path(), fs::path(dir_) / name);
      }
    }
  }
  ~SharedKxview() {
    // The overload with an error code does not throw, which matters in a destructor that runs at
    // the end of the program.
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  std::string path() const { return dir_.empty() ? KXVIEW_PATH : dir_ + "/kxview"; }

  // The sanitizers' options of this run, with a suppressions file that
  // lies in the build tree copied beside the copy of kxview: as
  // NAME=VALUE, for env.
  std::vector<std::string> SanitizerOptions() const {
    std::vector<std::string> out;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const char* value = std::getenv(name);
      // A variable that is not set is left out rather than passed on empty.
      if (value == nullptr) continue;
      std::string options = value;
      const std::size_t at = options.find("suppressions=");
      if (at != std::string::npos && !dir_.empty()) {
        // From "suppressions=/b/ubsan.supp:halt_on_error=1" begin is 13 and end 26, which gives
        // "/b/ubsan.supp". When the path is the last option, end is npos and substr stops at the
        // end of the string.
        const std::size_t begin = at + std::string_view("suppressions=").size();
        const std::size_t end = options.find_first_of(": ", begin);
        const std::string file = options.substr(begin, end - begin);
        // Named after the variable, so that the files of two variables cannot overwrite each
        // other.
        const std::string copy = dir_ + "/" + name + ".supp";
        std::error_code failed;
        // Each command built for nobody comes through here again, so a copy from an earlier call
        // has to be overwritten and not refused.
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing,
                                   failed);
        // If the copy fails, the option keeps its first path.
        if (!failed) options.replace(begin, file.size(), copy);
      }
      out.push_back(std::string(name) + "=" + options);
    }
    return out;
  }

 private:
  std::string dir_;
};

const SharedKxview& KxviewForAll() {
  // Built at the first call and destroyed at exit. As() asks for it when the user is not root, so
  // a run without such rows copies nothing.
  static const SharedKxview shared;
  return shared;
}

// kxview's command line, run as `user`.
std::vector<std::string> As(const User& user, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (!user.root) {
    // setpriv changes the user and group and drops the supplementary groups, through which root's
    // rights to a file might otherwise remain.
    argv = {"/usr/bin/setpriv", fmt::format("--reuid={}", kNobody),
            fmt::format("--regid={}", kNogroup), "--clear-groups", "/usr/bin/env"};
    // env takes NAME=VALUE words up to the first word that is not one, so the options have to come
    // before the path of kxview.
    for (std::string& option : KxviewForAll().SanitizerOptions()) argv.push_back(option);
  }
  argv.push_back(user.root ? std::string(KXVIEW_PATH) : KxviewForAll().path());
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Whether the rows of `user` can run here: another user needs root to
// switch to, and setpriv.
bool CanRunAs(const User& user) {
  // The rows for root need it as well: their expected results are those of a process that passes
  // the permission checks.
  if (user.root) return geteuid() == 0;
  return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
}

// A folder that every user may write to.
void OpenToAll(const TempDir& dir, mode_t mode = 0777) {
  // chmod sets the mode exactly, whatever the umask. A failure here leaves this helper but not the
  // test that called it.
  ASSERT_EQ(chmod(dir.path().c_str(), mode), 0);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report the target.
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // A path that is missing gives 0, which equals no file type or mode the tests expect.
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

const char kText[] = "first\fsecond\fthird";
// The render ends every page with a form feed, so the third page gets the one that the input
// lacks.
const char kRendered[] = "first\fsecond\fthird\f";

// For a target that is not a regular file, a new file moved into its place would destroy it. Each
// row therefore checks the text that came through and that the target is still of its kind.
TEST(KxviewOutputSafety, TargetsThatAreNotFilesAreWrittenInto) {
  TempDir dir;
  WriteFile(dir / "in.txt", kText);
  // /proc/self is resolved by the process that opens it, so this link leads to the standard output
  // of kxview and not to that of the test.
  ASSERT_EQ(symlink("/proc/self/fd/1", (dir / "to-stdout").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Making a device can be refused, so the result is kept and decides whether that row runs.
  const bool may_mknod = mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const struct {
    const char* name;
    std::string target;
    bool on_stdout;  // what is written comes out on standard output
    bool fifo;       // read from the FIFO meanwhile
    mode_t kind;     // what the target is before and after
  } cases[] = {
      {"/dev/stdout", "/dev/stdout", true, false, S_IFLNK},
      {"/dev/fd/1", "/dev/fd/1", true, false, S_IFLNK},
      {"a link to the descriptor", dir / "to-stdout", true, false, S_IFLNK},
      {"a FIFO", dir / "fifo", false, true, S_IFIFO},
      {"a character device", dir / "null", false, false, S_IFCHR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.kind == S_IFCHR && !may_mknod) {
      // GTEST_SKIP leaves the whole test, so the device row has to stay the last: the others have
      // run by then.
      GTEST_SKIP() << "making a device needs root";
    }
    std::string from_fifo;
    std::thread reader;
    // Opening a FIFO for writing waits until someone opens it for reading, so the reader has to be
    // started before kxview.
    if (c.fifo) reader = std::thread([&] { from_fifo = ReadFile(c.target); });
    const RunResult run =
        RunKxview({"render", dir / "in.txt", "-o", c.target, "--format", "txt", "-q"});
    // The thread writes from_fifo, which may be read here once the thread has been joined.
    if (reader.joinable()) reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    if (c.on_stdout) {
      EXPECT_EQ(run.out, kRendered);
    }
    if (c.fifo) {
      EXPECT_EQ(from_fifo, kRendered);
    }
    // /dev/fd/1 means a descriptor of whichever process looks, so the link /dev/fd is examined in
    // its place.
    const std::string kept = c.target == "/dev/fd/1" ? "/dev/fd" : c.target;
    EXPECT_EQ(ModeOf(kept) & S_IFMT, c.kind);
  }
  EXPECT_EQ(dir.List(), (may_mknod ? Names{"fifo", "in.txt", "null", "to-stdout"}
                                   : Names{"fifo", "in.txt", "to-stdout"}));
}

// With one file per page the name given is a pattern, p.svg for p-0001.svg and so on, and each
// page needs a regular file of its own. One target of another kind refuses the whole render.
TEST(KxviewOutputSafety, OneFilePerPageRefusesTargetsWrittenInto) {
  TempDir dir;
  WriteFile(dir / "in.txt", kText);
  // Placed at the second page, so the refusal is seen to come before the first is written:
  // p-0001.svg must not appear in the list below.
  ASSERT_EQ(mkfifo((dir / "p-0002.svg").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* message_part;
  } cases[] = {
      {"a device as the target",
       {"-o", "/dev/null", "--format", "svg"},
       "it is a character device"},
      {"a FIFO as one of the pages", {"-o", dir / "p.svg"}, "it is a FIFO"},
      {"standard output", {"-o", "/dev/stdout", "--format", "png"}, "a descriptor of this process"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"render", dir / "in.txt", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = RunKxview(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message_part), std::string::npos) << run.err;
    EXPECT_EQ(dir.List(), (Names{"in.txt", "p-0002.svg"}));
  }
}

// Each row runs in a fresh folder open to every user; `setup` makes what
// is there, as root, before the render of three pages to out.txt.
TEST(KxviewOutputSafety, ExistingTargetsAsEachUser) {
  struct Case {
    const char* name;
    // Plain function pointers, to which a lambda converts if it captures nothing; the folder is
    // therefore passed in.
    void (*setup)(const TempDir&);
    int status_root;
    int status_nobody;
    const char* message_part;             // when the status is 2
    std::string (*kept)(const TempDir&);  // the file whose content is checked
  };
  const Case cases[] = {
      {"a link is written through",
       [](const TempDir& d) {
         // The link holds a relative name, resolved from its own folder. The new text must arrive
         // in real.txt, which has mode 0666 so that nobody may write it too.
         WriteFile(d / "real.txt", "old");
         ASSERT_EQ(chmod((d / "real.txt").c_str(), 0666), 0);
         ASSERT_EQ(symlink("real.txt", (d / "out.txt").c_str()), 0);
       },
       0, 0, nullptr, [](const TempDir& d) { return d / "real.txt"; }},
      {"a read-only file is refused",
       [](const TempDir& d) {
         WriteFile(d / "out.txt", "old");
         // The kernel would let root write here, so the refusal expected for root is kxview's own
         // rule.
         ASSERT_EQ(chmod((d / "out.txt").c_str(), 0444), 0);
       },
       2, 2, "is read-only; remove it or choose another name",
       [](const TempDir& d) { return d / "out.txt"; }},
      {"root's file that only root may write",
       [](const TempDir& d) {
         WriteFile(d / "out.txt", "old");
         // The folder is open to all, so nobody could move a new file over this one; he is refused
         // because he may not write the file itself.
         ASSERT_EQ(chmod((d / "out.txt").c_str(), 0644), 0);
       },
       0, 2, "is read-only; remove it or choose another name",
       [](const TempDir& d) { return d / "out.txt"; }},
  };
  for (const User& user : kUsers) {
    if (!CanRunAs(user)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{}, as {}", c.name, user.name));
      TempDir dir;
      OpenToAll(dir);
      WriteFile(dir / "in.txt", kText);
      // nobody must be able to read the input under any umask, or his rows would fail for the
      // wrong reason.
      ASSERT_EQ(chmod((dir / "in.txt").c_str(), 0644), 0);
      c.setup(dir);
      // Taken after the setup, so the comparison at the end shows both a leftover file and one
      // that has gone.
      const Names before = dir.List();
      const RunResult run =
          RunProgram(As(user, {"render", dir / "in.txt", "-o", dir / "out.txt", "-q"}));
      const int status = user.root ? c.status_root : c.status_nobody;
      EXPECT_EQ(run.status, status) << run.err;
      // A refused target must keep its old content, not just cause an error.
      EXPECT_EQ(ReadFile(c.kept(dir)), status == 0 ? kRendered : "old");
      if (status == 2) {
        EXPECT_NE(run.err.find(c.message_part), std::string::npos) << run.err;
      }
      EXPECT_EQ(dir.List(), before);
      // True for the link row alone, where the file with the content is not out.txt.
      if (c.kept(dir) != dir / "out.txt") {
        EXPECT_TRUE(IsLink(dir / "out.txt")) << "the link stays";
      }
    }
  }
}

// The modes are stricter and wider than the 0644 a new file gets under the common umask 022, so a
// replacement that did not take over the old mode would fail at least one round.
TEST(KxviewOutputSafety, AReplacedFileKeepsItsMode) {
  TempDir dir;
  WriteFile(dir / "in.txt", kText);
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
    SCOPED_TRACE(fmt::format("{:o}", mode));
    WriteFile(dir / "out.txt", "old");
    // Set in each round, as the file still has the mode of the round before.
    ASSERT_EQ(chmod((dir / "out.txt").c_str(), mode), 0);
    const RunResult run = RunKxview({"render", dir / "in.txt", "-o", dir / "out.txt", "-q"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "out.txt"), kRendered);
    EXPECT_EQ(ModeOf(dir / "out.txt") & 0777, mode);
  }
}

// An earlier run left p-0001.svg and p-0002.svg; p-0003.svg belongs to
// root in a sticky folder, which nobody may not replace although he may
// write to it.
TEST(KxviewOutputSafety, AFailedRenderOfPagesKeepsTheEarlierPages) {
  for (const User& user : kUsers) {
    if (!CanRunAs(user)) continue;
    SCOPED_TRACE(user.name);
    TempDir dir;
    // In a sticky folder a file can be replaced by its owner, the owner of the folder or root.
    OpenToAll(dir, 01777);
    WriteFile(dir / "in.txt", kText);
    ASSERT_EQ(chmod((dir / "in.txt").c_str(), 0644), 0);
    for (const char* name : {"p-0001.svg", "p-0002.svg"}) {
      WriteFile(dir / name, std::string("earlier ") + name);
      // nobody owns these two and could replace them. That is what makes the test tell: they must
      // stay although the failure concerns the third page.
      ASSERT_EQ(chown((dir / name).c_str(), kNobody, kNogroup), 0);
    }
    WriteFile(dir / "p-0003.svg", "root's");
    // Writable for all, so looking at the file's own mode shows no obstacle; the sticky folder is
    // what prevents its replacement.
    ASSERT_EQ(chmod((dir / "p-0003.svg").c_str(), 0666), 0);
    const RunResult run =
        RunProgram(As(user, {"render", dir / "in.txt", "-o", dir / "p.svg", "-q"}));
    EXPECT_EQ(dir.List(), (Names{"in.txt", "p-0001.svg", "p-0002.svg", "p-0003.svg"}));
    if (user.root) {
      EXPECT_EQ(run.status, 0) << run.err;
      // Root may replace all three pages, so his run succeeds and the earlier text gives way to
      // SVG.
      EXPECT_NE(ReadFile(dir / "p-0001.svg").find("<svg"), std::string::npos);
      continue;
    }
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("p-0003.svg"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(".kxview-"), std::string::npos) << run.err;
    // Either all pages are replaced or none: the first two still hold the earlier text after the
    // failure at the third.
    EXPECT_EQ(ReadFile(dir / "p-0001.svg"), "earlier p-0001.svg");
    EXPECT_EQ(ReadFile(dir / "p-0002.svg"), "earlier p-0002.svg");
    EXPECT_EQ(ReadFile(dir / "p-0003.svg"), "root's");
  }
}

// Opening the trace for writing would empty the input if both were one file, so kxview must notice
// this by name and through a link. The /dev/full row opens well and fails at the write, which must
// be reported too.
TEST(KxviewOutputSafety, TheTraceIsNeitherTheInputNorLost) {
  TempDir dir;
  WriteFile(dir / "in.txt", kText);
  ASSERT_EQ(symlink("in.txt", (dir / "in-link").c_str()), 0);
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* message_part;
  } cases[] = {
      {"the input",
       {"info", dir / "in.txt", "--trace", dir / "in.txt"},
       "is the input itself; give the trace another name"},
      {"the input through a link",
       {"render", dir / "in.txt", "-o", dir / "o.txt", "--trace", dir / "in-link"},
       "is the input itself"},
      {"a full disk",
       {"info", dir / "in.txt", "--trace", "/dev/full"},
       "cannot write the trace to '/dev/full': No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunKxview(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message_part), std::string::npos) << run.err;
    // Checked in every row, since the message alone does not show that the input was left as it
    // was.
    EXPECT_EQ(ReadFile(dir / "in.txt"), kText);
  }
}

// A render is killed while its temporary folder exists, and a later render into the same folder
// must clear that away, though its input and output have other names.
TEST(KxviewOutputSafety, ALaterRunRemovesTheFolderOfAKilledRun) {
  TempDir dir;
  std::string text;
  // Six million bytes and a single job make the render last long enough to be caught at work.
  for (int i = 0; text.size() < 6'000'000; ++i) {
    text += "line " + std::to_string(i) + " of a long document to kill\n";
  }
  WriteFile(dir / "long.txt", text);
  WriteFile(dir / "short.txt", kText);
  Background render({"render", "long.txt", "-o", "long.pdf", "-q", "--jobs", "1"}, dir.path());
  bool begun = false;
  // Looks up to 20000 times with 500 microseconds between, at least 10 seconds in all, and stops
  // early when the folder appears or the render ends.
  for (int i = 0; i < 20000 && !begun && !render.Ended(); ++i) {
    for (const std::string& name : dir.List()) begun |= name.rfind(".kxview-", 0) == 0;
    if (!begun) usleep(500);
  }
  if (!begun || render.Ended()) GTEST_SKIP() << "the render ended before it was killed";
  // SIGKILL cannot be caught, so kxview has no chance to remove its folder itself.
  render.Signal(SIGKILL);
  EXPECT_EQ(render.Wait(), 128 + SIGKILL);
  // The two inputs and the temporary folder make three; long.pdf must not be there yet.
  ASSERT_EQ(dir.List().size(), 3u);  // the folder stays after SIGKILL
  const RunResult run = RunKxview(
      {"render", "short.txt", "-o", "short.txt.out", "--format", "txt", "-q"}, {}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // The exact list shows that the folder has gone and that no long.pdf came of the killed run.
  EXPECT_EQ(dir.List(), (Names{"long.txt", "short.txt", "short.txt.out"}));
}

}  // namespace
}  // namespace kxv::test

// What kxview says and answers when it cannot do what it was asked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

using Names = std::vector<std::string>;

// Lists the top level only, sorted because the iterator promises no order, so two listings can be
// compared. With the error code, a folder that cannot be opened gives an empty list instead of an
// exception.
Names TempDirListing(const std::string& folder) {
  Names names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One run that must fail: the arguments after the program's name, and a piece of the message it
// must print.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  const char* message_part;
};

// The form that a refusal takes: status 2, nothing on standard output, where a script might take
// it for a result, and the reason on standard error. These are expectations, not assertions, so
// one failing run shows all that is wrong with it.
void ExpectFailure(const RunResult& run, const char* message_part) {
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(message_part), std::string::npos) << run.err;
}

TEST(KxviewErrors, InputsThatCannotBeRead) {
  TempDir dir;
  // Nothing ever writes to this FIFO, so a run that opened it to read would block instead of
  // failing.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  const std::string report = Sample("report.prn");
  const ErrorCase cases[] = {
      {"missing", {"info", dir / "nothing.txt"}, "kxview: cannot open '"},
      {"missing, for render",
       {"render", dir / "nothing.txt", "-o", dir / "x.pdf"},
       "no such file; check the name"},
      {"directory", {"info", dir / "folder"}, "is a directory; kxview reads regular files only"},
      {"fifo", {"search", dir / "fifo", "x"}, "is a FIFO"},
      {"device", {"render", "/dev/zero", "-o", dir / "z.pdf"}, "is a character device"},
      {"unknown code page",
       {"info", report, "--code-page", "9999"},
       "code page 9999 is not offered; see the offered ones with 'kxview --list-code-pages'"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure(RunKxview(c.args), c.message_part);
  }
  // The refused renders must not have created x.pdf or z.pdf either.
  EXPECT_EQ(dir.List(), (Names{"fifo", "folder"}));
}

TEST(KxviewErrors, AClosedStandardInputIsNoDocument) {
  TempDir dir;
  WriteFile(dir / "old.pdf", "the PDF that was there\n");
  // A shell is needed because `<&-` starts the program with descriptor 0 closed, not merely empty.
  // With `exec` the program takes the shell's place, so the status is its own.
  const RunResult run = RunProgram(
      {"/bin/bash", "-c", std::string("exec '") + KXVIEW_PATH + "' render - -o old.pdf <&-"}, {},
      dir.path());
  ExpectFailure(run, "standard input is closed, so there is nothing to read");
  // The output is named and already exists, so this shows that the failure came without touching
  // it.
  EXPECT_EQ(ReadFile(dir / "old.pdf"), "the PDF that was there\n");
}

TEST(KxviewErrors, AFontThatCannotBeLoadedFailsTheRender) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own checks need descriptors that the limit takes away";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers' own checks need descriptors that the limit takes away";
#endif
#endif
  // Few descriptors leave the PDF none to read a face through: its text
  // could not be drawn, and a blank document is no success. How few
  // depends on what the process inherits, so the limits are tried from
  // the one that leaves too few to load the filter up.
  TempDir dir;
  bool font_failed = false;
  // A try can end in four ways: too few descriptors to start, a success, a failure over the font,
  // which ends the search, or some other failure, which must still be a clean refusal before the
  // next limit is tried.
  for (int limit = 4; limit < 24 && !font_failed; ++limit) {
    SCOPED_TRACE(limit);
    // Written afresh for each limit, so that the comparison below has a known text to go by.
    WriteFile(dir / "old.pdf", "the PDF that was there\n");
    const RunResult run =
        RunProgram({"/bin/bash", "-c",
                    "ulimit -n " + std::to_string(limit) + "; exec '" + KXVIEW_PATH + "' render '" +
                        Sample("report.prn") + "' -o old.pdf -q"},
                   {}, dir.path());
    // The first message is the system loader's, the second is kxview's own; both mean that the
    // descriptors ran out before any font was wanted.
    if (run.err.find("error while loading shared libraries") != std::string::npos ||
        run.err.find("cannot load the filter") != std::string::npos) {
      continue;  // too few to start
    }
    // Once a limit is enough, higher ones would prove nothing more, so the loop ends with
    // font_failed still false and the last check fails the test.
    if (run.status == 0) {
      // Every face it needed was loaded and is in the file.
      EXPECT_NE(ReadFile(dir / "old.pdf").find("/FontFile"), std::string::npos);
      break;
    }
    // Whatever stopped the render, it must exit with 2 and leave the earlier PDF as it was.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(ReadFile(dir / "old.pdf"), "the PDF that was there\n");
    font_failed = run.err.find("kxview: cannot load the font '") != std::string::npos;
  }
  EXPECT_TRUE(font_failed) << "no limit left the filter loaded and a face not";
}

TEST(KxviewErrors, UnreadableInput) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  TempDir dir;
  WriteFile(dir / "secret.txt", "text");
  // Mode 0 takes read permission from the owner too, who is the user running the test.
  ASSERT_EQ(chmod((dir / "secret.txt").c_str(), 0), 0);
  ExpectFailure(RunKxview({"info", dir / "secret.txt"}), "permission denied");
}

TEST(KxviewErrors, FilesOf4GiBOrMore) {
  TempDir dir;
  const int fd = open((dir / "huge.txt").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // 5 << 30 bytes is 5 GiB, more than a 32-bit int holds, hence the off_t. ftruncate sets the size
  // without writing data, so the file takes up next to no space where sparse files are supported.
  const bool sized = ftruncate(fd, off_t{5} << 30) == 0;
  // Closed before the skip, which returns from the test.
  close(fd);
  if (!sized) GTEST_SKIP() << "the temporary folder cannot hold a sparse file";
  ExpectFailure(RunKxview({"render", dir / "huge.txt", "-o", dir / "huge.pdf"}),
                "is 5.0 GiB; kxview reads files under 4 GiB only");
  EXPECT_EQ(dir.List(), Names{"huge.txt"});
}

// The sample has four pages. For "2-9" the message names the end of the range, 9, and not 5, the
// first page past the last; the open "5-" has only its start to name.
TEST(KxviewErrors, PagesOutsideTheDocument) {
  TempDir dir;
  const std::string report = Sample("report.prn");
  const ErrorCase cases[] = {
      {"render",
       {"render", report, "-o", dir / "r.pdf", "--pages", "2-9"},
       "page 9 is outside the document: it has 4 pages"},
      {"render, open range",
       {"render", report, "-o", dir / "r.pdf", "--pages", "5-"},
       "page 5 is outside the document"},
      {"search", {"search", report, "x", "--from-page", "5"}, "page 5 is outside the document"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure(RunKxview(c.args), c.message_part);
  }
  // Not even an empty r.pdf may remain, so the page list has to be checked before an output is put
  // in place.
  EXPECT_EQ(dir.List(), Names{});
}

TEST(KxviewErrors, OutputsThatCannotBeWritten) {
  TempDir dir;
  const std::string report = Sample("report.prn");
  // A plain file used as a folder in `plain/r.pdf`, which makes the system's own "Not a directory"
  // the expected reason.
  WriteFile(dir / "plain", "x");
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  WriteFile(dir / "input.txt", "some text\n");
  const ErrorCase cases[] = {
      {"missing folder",
       {"render", report, "-o", dir / "missing/r.pdf"},
       "check that its folder exists"},
      {"folder that is a file", {"render", report, "-o", dir / "plain/r.pdf"}, "Not a directory"},
      {"output is a directory", {"render", report, "-o", dir / "folder"}, "it is a directory"},
      {"output would replace the input",
       {"render", dir / "input.txt", "--format", "txt", "-o", dir / "input.txt"},
       "is the input itself"},
      {"default name would replace the input",
       {"render", "input.txt", "--format", "txt"},
       "is the input itself"},
      {"png to standard output",
       {"render", report, "--format", "png", "-o", "-"},
       "cannot go to standard output"},
      {"unknown extension",
       {"render", report, "-o", dir / "r.doc"},
       "cannot tell the format from the name"},
      {"trace into a missing folder",
       {"info", report, "--trace", dir / "missing/t.log"},
       "cannot write the trace"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Run inside the folder, because one case gives no -o: input.txt rendered as txt gets the
    // default name input.txt there, which is the input itself.
    ExpectFailure(RunKxview(c.args, {}, dir.path()), c.message_part);
  }
  // Just what the test put there: no output, no partial file and no trace.
  EXPECT_EQ(dir.List(), (Names{"folder", "input.txt", "plain"}));
  EXPECT_EQ(ReadFile(dir / "input.txt"), "some text\n");
}

TEST(KxviewErrors, ARenderThatCannotBePutInPlaceLeavesNoFile) {
  // The second page's file cannot replace a directory of that name: the
  // render fails at the end, and the first page's file goes too.
  TempDir dir;
  // With -o r.png the pages go to r-0001.png, r-0002.png and so on, so this directory blocks the
  // second page's name.
  ASSERT_EQ(mkdir((dir / "r-0002.png").c_str(), 0700), 0);
  const RunResult run =
      RunKxview({"render", Sample("report.prn"), "-o", dir / "r.png", "--dpi", "20"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("r-0002.png"), std::string::npos) << run.err;
  // r-0001.png must be gone although nothing was wrong with that page: the pages are kept together
  // or not at all.
  EXPECT_EQ(dir.List(), Names{"r-0002.png"});
}

TEST(KxviewErrors, AnInterruptedRenderLeavesNoFile) {
  TempDir dir;
  std::string text;
  // About 6 MB of text, to keep the render busy long enough for the signal to arrive in the
  // middle.
  for (int i = 0; text.size() < 6'000'000; ++i) {
    text += "line " + std::to_string(i) + " of a long document to interrupt\n";
  }
  WriteFile(dir / "long.txt", text);
  // Both rounds share the folder. The check at the end of the first, that only long.txt is left,
  // also makes sure that the second does not take an old private folder for its own.
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    Background render({"render", "long.txt", "-o", "long.pdf", "-q"}, dir.path());
    // The render has begun once its private folder is there.
    bool begun = false;
    // Looks every half millisecond, for ten seconds or a little more, and gives up early if the
    // render ends.
    for (int i = 0; i < 20000 && !begun && !render.Ended(); ++i) {
      for (const std::string& name : dir.List()) begun |= name.rfind(".kxview-", 0) == 0;
      if (!begun) usleep(500);
    }
    // A render that was over, or never seen to begin, says nothing about interruption, so the test
    // is skipped, not failed.
    if (!begun || render.Ended()) GTEST_SKIP() << "the render ended before it was interrupted";
    render.Signal(sig);
    // The shell's convention for a death by signal: 130 for SIGINT, 143 for SIGTERM.
    EXPECT_EQ(render.Wait(), 128 + sig);
    EXPECT_EQ(dir.List(), Names{"long.txt"});
  }
}

// Four long files with two jobs, so that at the stop some files are being converted and others
// still wait. Sources lie in s, outputs in o and the report beside them, which keeps the listings
// of o to what the conversions leave there.
TEST(KxviewErrors, StoppingARunOfSeveralFilesStopsEveryProcess) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 6'000'000; ++i) {
    text += "line " + std::to_string(i) + " of a long document to interrupt\n";
  }
  std::filesystem::create_directories(dir / "s");
  for (const char* name : {"b1.txt", "b2.txt", "b3.txt", "b4.txt"})
    WriteFile(dir / "s/" + name, text);
  const struct {
    const char* name;
    std::vector<std::string> args;
    int sig;
    bool reported;  // a report names the files the stop left unconverted
    // A joined render stopped or killed may leave its own private folder,
    // with what its children wrote into it, for the next run there to
    // remove.
    bool left_for_the_next_run = false;
  } cases[] = {
      {"a batch, terminated",
       {"batch", "s", "-o", "o", "--jobs", "2", "-q", "--report", "r.jsonl"},
       SIGTERM,
       true},
      {"a batch, interrupted",
       {"batch", "s", "-o", "o", "--jobs", "2", "-q", "--report", "r.jsonl"},
       SIGINT,
       true},
      {"a batch, killed", {"batch", "s", "-o", "o", "--jobs", "2", "-q"}, SIGKILL, false},
      {"files into a folder, terminated",
       {"render", "s/b1.txt", "s/b2.txt", "s/b3.txt", "s/b4.txt", "-o", "o/", "--jobs", "2", "-q"},
       SIGTERM,
       false},
      {"files joined into one, terminated",
       {"render", "s/b1.txt", "s/b2.txt", "s/b3.txt", "s/b4.txt", "-o", "o/all.pdf", "--jobs", "2",
        "-q"},
       SIGTERM,
       false,
       true},
      {"files joined into one, killed",
       {"render", "s/b1.txt", "s/b2.txt", "s/b3.txt", "s/b4.txt", "-o", "o/all.pdf", "--jobs", "2",
        "-q"},
       SIGKILL,
       false,
       true},
  };
  // Counts at any depth of o, since a private folder may lie below the top. The comparison adds 1
  // or 0, and the error code makes a folder o that is not there count as none.
  const auto private_folders = [&dir] {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "o", ec)) {
      n += e.path().filename().string().rfind(".kxview-", 0) == 0;
    }
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case: a private folder left from the one before would pass for a child that
    // has begun.
    std::filesystem::remove_all(dir / "o");
    std::filesystem::create_directories(dir / "o");
    Background run(c.args, dir.path());
    // The children have begun once their private folders are there.
    for (int i = 0; i < 20000 && private_folders() < 2 && !run.Ended(); ++i) usleep(500);
    // The wait above also ends when the run does, so that has to be ruled out before a signal is
    // sent.
    if (run.Ended()) GTEST_SKIP() << "the run ended before it was stopped";
    run.Signal(c.sig);
    // SIGKILL cannot be caught, so there the 137 is how Wait reports the death, not a status the
    // program chose.
    EXPECT_EQ(run.Wait(), 128 + c.sig);
    // A killed parent does not wait for its children: they end as they
    // hear of it, each removing its private folder or putting in place an
    // output it was committing. A child that went on would be writing
    // still, in a private folder, long after.
    usleep(300'000);
    // The children get 0.3 seconds to end. The names must then stay the same for another 1.5
    // seconds; an output appearing in that time would come from a process that outlived the stop.
    const Names at_end = TempDirListing(dir / "o");
    usleep(1'500'000);
    EXPECT_EQ(TempDirListing(dir / "o"), at_end);
    // A short render into the same folder is that next run. It must come before the count below,
    // which allows no private folder to remain, and it must succeed in spite of the leftovers.
    if (c.left_for_the_next_run) {
      EXPECT_EQ(
          RunKxview({"render", "s/b1.txt", "--pages", "1", "-o", "o/one.pdf", "-q"}, {}, dir.path())
              .status,
          0);
    }
    EXPECT_EQ(private_folders(), 0);
    if (!c.reported) continue;
    const std::string report = ReadFile(dir / "r.jsonl");
    int stopped = 0;
    // Goes from one match to the next; stepping on by one keeps the same match from being found
    // again.
    for (std::size_t at = 0;
         (at = report.find("the run was stopped by signal", at)) != std::string::npos; ++at) {
      ++stopped;
    }
    // All four inputs are expected, those under way at the stop and those not yet started alike.
    EXPECT_EQ(stopped, 4) << report;
  }
}

TEST(KxviewErrors, FilterThatCannotBeFound) {
  TempDir dir;
  WriteFile(dir / "not-a-library.so", "text");
  // Loading a FIFO as a library would block on opening it, so its kind has to be found out first.
  ASSERT_EQ(mkfifo((dir / "fifo.so").c_str(), 0600), 0);
  // The first 20000 bytes keep the file's header whole, so it still looks like a library at the
  // start and the cut must be noticed by other means.
  WriteFile(dir / "cut-short.so", ReadFile(KXV_FILTER_PATH).substr(0, 20000));
  std::string other_machine = ReadFile(KXV_FILTER_PATH);
  // Only this byte of the ELF header changes; the rest stays that of the real filter, so the class
  // alone must bring the refusal.
  other_machine[4] = 1;  // the class of a 32-bit machine
  const struct {
    const char* name;
    std::string filter;
    const char* message_part;
  } cases[] = {
      {"missing", dir / "libnothing.so", "cannot find the filter libkxvascii.so"},
      {"not a library", dir / "not-a-library.so", "cannot load the filter"},
      {"a library without the factory", KXV_FILTER_PATH_OTHER, "has no GetAscFlt"},
      {"a FIFO", dir / "fifo.so", "it is a FIFO, not a library file"},
      {"a copy cut short", dir / "cut-short.so", "it is cut short"},
      {"a library for another machine", dir / "other-machine.so", "another kind of machine"},
      {"a factory that is data", KXV_DATA_FACTORY_PATH, "its GetAscFlt is not a function"},
  };
  // The table above holds just the path; the file has to be there before the loop reaches its
  // case.
  WriteFile(dir / "other-machine.so", other_machine);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFailure(RunKxview({"info", Sample("report.prn")}, {{"KXV_FILTER", c.filter}}),
                  c.message_part);
  }
  // The counterpart: the same variable with the real filter works, so the failures above come from
  // the files it named and not from its being set.
  const RunResult run =
      RunKxview({"info", "--json", Sample("report.prn")}, {{"KXV_FILTER", KXV_FILTER_PATH}});
  EXPECT_EQ(run.status, 0) << run.err;
}

// A name without a folder is the file of that name in the current folder,
// the one that was checked, not one the loader finds elsewhere.
TEST(KxviewErrors, ARelativeFilterNameIsTheFileInTheCurrentFolder) {
  TempDir dir;
  // The loader, given a name without a slash, searches its own folders and not the current one.
  // This file has the filter's own name but no library in it, so a run that succeeded would have
  // loaded some other copy.
  WriteFile(dir / "libkxvascii.so", "not a library");
  const RunResult wrong =
      RunKxview({"info", Sample("report.prn")}, {{"KXV_FILTER", "libkxvascii.so"}}, dir.path());
  ExpectFailure(wrong, "cannot load the filter 'libkxvascii.so': it is not a shared library");
  // The same name now holds the real filter, and the run must succeed: the name leads to the
  // current folder for loading as well as for checking.
  WriteFile(dir / "libkxvascii.so", ReadFile(KXV_FILTER_PATH));
  const RunResult right =
      RunKxview({"info", Sample("report.prn")}, {{"KXV_FILTER", "libkxvascii.so"}}, dir.path());
  EXPECT_EQ(right.status, 0) << right.err;
}

TEST(KxviewErrors, UsageErrorsExitWithTwo) {
  // A good input, so that in the cases using it the fault lies in the other arguments.
  const std::string report = Sample("report.prn");
  const ErrorCase cases[] = {
      {"no command", {}, "Usage"},
      {"unknown command", {"print", report}, "print"},
      {"unknown option", {"info", report, "--colour"}, "--colour"},
      {"missing input", {"info"}, "input is required"},
      {"bad page list", {"render", report, "--pages", "3-1"}, "runs backwards"},
      {"bad margin", {"info", report, "--margin-left", "2cm"}, "'2cm' is not a length"},
      {"bad paper", {"render", report, "--paper", "A13"}, "'A13' is not a paper size"},
      {"bad format", {"render", report, "--format", "doc"}, "doc"},
      {"lines per inch past 1440", {"info", report, "--lines-per-inch", "2000"}, "2000"},
      {"code page past 16 bits", {"info", report, "--code-page", "70000"}, "70000"},
      {"ignore case without highlight", {"render", report, "-i"}, "--highlight"},
      {"a missing file among several",
       {"search", report, "no-such-file", "--text=zzzz"},
       "cannot open 'no-such-file'"},
      {"no search text", {"search", report}, "give the text to find"},
      {"empty search text", {"search", report, "--text", ""}, "the search text is empty"},
      {"search text past 65535 units",
       {"search", report, "--text=" + std::string(70000, 'a')},
       "too long"},
      {"search text option without its value", {"search", report, "--text="}, "--text"},
      {"highlight past 65535 units",
       {"render", report, "-o", "-", "--format", "txt", "--highlight", std::string(65537, 'a')},
       "the --highlight text is too long: keep it under 65536 units"},
  };
  // With --text given, all the names after `search` are files, so one that cannot be opened fails
  // the run although the other could be searched. The long texts, 70000 and 65537 units, both lie
  // past the 65535 that still fit.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunKxview(c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    // For a run without a command too, the usage text belongs on standard error.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message_part), std::string::npos) << run.err;
  }
}

// Here the text is what was asked for, so it goes to standard output and the status is 0, unlike
// the usage shown for a mistake.
TEST(KxviewErrors, HelpVersionAndCodePagesSucceed) {
  const RunResult help = RunKxview({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("render"), std::string::npos);
  const RunResult render_help = RunKxview({"render", "--help"});
  EXPECT_EQ(render_help.status, 0);
  EXPECT_NE(render_help.out.find("--lines-per-page"), std::string::npos);
  const RunResult version = RunKxview({"--version"});
  EXPECT_EQ(version.status, 0);
  // The program's version, then the libraries' it runs with.
  const std::regex line_of[] = {
      std::regex("kxview " KXVIEW_VERSION), std::regex("ICU [0-9]+(\\.[0-9]+)+"),
      std::regex("cairo [0-9]+(\\.[0-9]+)+"), std::regex("pango [0-9]+(\\.[0-9]+)+"),
      std::regex("HarfBuzz [0-9]+(\\.[0-9]+)+")};
  std::istringstream lines(version.out);
  std::string line;
  std::size_t n = 0;
  // Line n must match pattern n as a whole, so the order is checked too. The assertion stops an
  // extra line from reading past the array, and the count after the loop catches a line too few.
  for (; std::getline(lines, line); ++n) {
    ASSERT_LT(n, std::size(line_of)) << version.out;
    EXPECT_TRUE(std::regex_match(line, line_of[n])) << line;
  }
  EXPECT_EQ(n, std::size(line_of)) << version.out;
  const RunResult pages = RunKxview({"--list-code-pages"});
  EXPECT_EQ(pages.status, 0);
  // The spaces around the number keep it from being found inside a longer one.
  EXPECT_NE(pages.out.find("  437  "), std::string::npos) << pages.out;
  EXPECT_NE(pages.out.find(" 1208  "), std::string::npos) << pages.out;
}

}  // namespace
}  // namespace kxv::test

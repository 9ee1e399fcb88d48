// kxview starts with what its own commands need; the commands that draw,
// serve, index or print load the commands library, and the drawing
// library below it, only when they run. These run a copy of the program
// and its libraries in a folder of their own, with some of them missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

namespace fs = std::filesystem;

const char* const kLibraries[] = {"libkxvascii.so",        "libkxvbdt.so",
                                  "libkxvwser.so",         "libkxvbdt_draw.so",
                                  "libkxview_commands.so", "libkxview_archive.so"};

// The program and its libraries copied into `dir`, but those of `missing`.
void CopyProgram(const TempDir& dir, const std::vector<std::string>& missing) {
  const fs::path built = fs::path(KXV_FILTER_PATH).parent_path();
  fs::copy_file(KXVIEW_PATH, dir / "kxview");
  for (const char* name : kLibraries) {
    if (std::find(missing.begin(), missing.end(), name) == missing.end()) {
      fs::copy_file(built / name, dir / name);
    }
  }
}

TEST(KxviewLibraries, EachCommandNeedsOnlyItsOwnLibraries) {
  const std::string sample = std::string(KXV_SAMPLES_DIR) + "/report.prn";
  const struct {
    const char* name;
    std::vector<std::string> missing;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> said;  // each in standard output or error
  } cases[] = {
      {"info without the commands and drawing libraries",
       {"libkxview_commands.so", "libkxvbdt_draw.so"},
       {"info", sample},
       0,
       {"pages:     4"}},
      {"search without them",
       {"libkxview_commands.so", "libkxvbdt_draw.so"},
       {"search", sample, "QUARTERLY"},
       0,
       {"page 1, byte "}},
      {"help of render without them",
       {"libkxview_commands.so", "libkxvbdt_draw.so"},
       {"render", "--help"},
       0,
       {"--format"}},
      {"a usage error of render without them",
       {"libkxview_commands.so", "libkxvbdt_draw.so"},
       {"render", sample, "--no-such-option"},
       2,
       {"'--no-such-option'"}},
      {"render without the commands library",
       {"libkxview_commands.so"},
       {"render", sample, "-o", "out.pdf"},
       2,
       {"cannot load the commands library '",
        "/libkxview_commands.so', which 'kxview render' needs", "reinstall kxv"}},
      {"an archive search without the archive library",
       {"libkxview_archive.so"},
       {"search", "--db", "archive.db", "QUARTERLY"},
       2,
       {"cannot load the archive library '", "/libkxview_archive.so', which 'kxview search' needs",
        "reinstall kxv"}},
      {"an archive search of PostgreSQL without the commands library",
       {"libkxview_commands.so"},
       {"search", "--db", "postgresql://127.0.0.1:1/none", "QUARTERLY"},
       2,
       {"cannot load the commands library '", "which 'kxview search' needs"}},
      {"render without the drawing library",
       {"libkxvbdt_draw.so"},
       {"render", sample, "-o", "out.pdf"},
       2,
       {"cannot load the commands library", "libkxvbdt_draw.so"}},
      {"render with both", {}, {"render", sample, "-o", "out.pdf", "-q"}, 0, {}},
      {"the version without the drawing library",
       {"libkxvbdt_draw.so"},
       {"--version"},
       0,
       {"ICU ", "cannot load the drawing library '", "reinstall kxv"}},
      {"the version with it", {}, {"--version"}, 0, {"ICU ", "cairo ", "pango ", "HarfBuzz "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CopyProgram(dir, c.missing);
    std::vector<std::string> argv = {dir / "kxview"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult run = RunProgram(argv, {{"KXV_FILTER", ""}}, dir.path());
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& text : c.said) {
      EXPECT_NE((run.out + run.err).find(text), std::string::npos) << text << "\n" << run.err;
    }
    const bool asked = std::find(c.args.begin(), c.args.end(), "out.pdf") != c.args.end();
    EXPECT_EQ(fs::exists(dir / "out.pdf"), asked && c.status == 0);
  }
}

// A search of an SQLite archive runs in the archive library alone: the
// archive is indexed by the whole program, then searched by a copy that
// has neither the commands nor the drawing library.
TEST(KxviewLibraries, ArchiveSearchNeedsNeitherCommandsNorDrawing) {
  const std::string sample = std::string(KXV_SAMPLES_DIR) + "/report.prn";
  TempDir dir;
  const std::string db = dir / "archive.db";
  const RunResult index = RunKxview({"index", "--db", db, sample, "-q"});
  ASSERT_EQ(index.status, 0) << index.err;
  CopyProgram(dir, {"libkxview_commands.so", "libkxvbdt_draw.so"});
  const RunResult run = RunProgram({dir / "kxview", "search", "--db", db, "QUARTERLY"},
                                   {{"KXV_FILTER", ""}}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("report.prn:1:1:QUARTERLY INVENTORY REPORT"), std::string::npos)
      << run.out << run.err;
}

}  // namespace
}  // namespace kxv::test

// kxview index run as a user would: again only for what changed, past
// files that fail, a run killed in its middle, two runs at once, and the
// mistakes it and search --db answer with a message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

// A report of `pages` pages; `word` on page `word_page` (from 1) only.
std::string Report(int pages, const std::string& word = "", int word_page = 0) {
  std::string text;
  for (int p = 1; p <= pages; ++p) {
    for (int l = 0; l < 50; ++l) {
      text += "line " + std::to_string(l) + " of page " + std::to_string(p) + ": ledger totals\n";
    }
    if (p == word_page) text += "here is " + word + "\n";
    text += "\f";
  }
  return text;
}

// The summary line's counts, as "N indexed ... M failed".
std::string Counts(const RunResult& run) {
  const std::size_t pages = run.out.find(" (");
  const std::size_t mb = run.out.find("MB), ");
  const std::size_t in = run.out.find(", in ");
  if (pages == std::string::npos || mb == std::string::npos || in == std::string::npos) {
    return run.out;
  }
  return run.out.substr(0, pages) + ", " + run.out.substr(mb + 5, in - mb - 5);
}

std::string Search(const std::string& db, const std::string& text,
                   const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{"search", "--db", db, "-l", "--text", text};
  args.insert(args.end(), extra.begin(), extra.end());
  const RunResult run = RunKxview(args);
  EXPECT_TRUE(run.status == 0 || run.status == 1) << run.err;
  return run.out;
}

// PRAGMA integrity_check of one database, and of its full-text index
// when it has one, all "ok".
std::string IntegrityOf(const std::string& db, bool has_index) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(h);
    return "cannot open " + db;
  }
  std::string result;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    result += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  }
  sqlite3_finalize(s);
  char* error = nullptr;
  if (has_index && sqlite3_exec(h, "INSERT INTO page_keys(page_keys) VALUES('integrity-check')",
                                nullptr, nullptr, &error) != SQLITE_OK) {
    result += std::string(" fts: ") + (error ? error : "?");
  }
  sqlite3_free(error);
  sqlite3_close(h);
  return result;
}

// The archive's catalogue and every one of its shards whole: "ok", or
// what is wrong with which.
std::string Integrity(const std::string& db) {
  std::string result = IntegrityOf(db, false);
  if (result != "ok") return db + ": " + result;
  std::vector<std::string> shards;
  for (const auto& e : std::filesystem::directory_iterator(db + "-shards")) {
    if (e.path().extension() == ".db") shards.push_back(e.path());
  }
  if (shards.empty()) return "no shards";
  for (const std::string& shard : shards) {
    const std::string r = IntegrityOf(shard, true);
    if (r != "ok") return shard + ": " + r;
  }
  return result;
}

// Bytes of the shards' write-ahead logs.
uint64_t ShardLogBytes(const std::string& db) {
  uint64_t n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(db + "-shards", ec)) {
    if (e.path().string().ends_with("-wal")) n += e.file_size(ec);
  }
  return n;
}

void SetTime(const std::string& path, std::time_t seconds) {
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(
                                             std::chrono::system_clock::from_time_t(seconds)));
}

TEST(ArchiveIndex, RunAgainIndexesOnlyWhatChangedAndDropsWhatIsGone) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in/sub");
  const std::string db = dir / "a.db";
  const std::string a = dir / "in/a.txt";
  const std::string b = dir / "in/sub/b.txt";
  WriteFile(a, Report(3, "apricot", 2));
  WriteFile(b, Report(2, "banana", 1));
  const struct {
    const char* name;
    void (*change)(const std::string& a, const std::string& b);
    const char* counts;
    const char* apricot;  // the files search -l names
    const char* cherry;
  } steps[] = {
      {"the first run", [](const std::string&, const std::string&) {},
       "2 indexed, 0 touched, 0 unchanged, 0 removed, 0 failed", "a.txt", ""},
      {"nothing changed", [](const std::string&, const std::string&) {},
       "0 indexed, 0 touched, 2 unchanged, 0 removed, 0 failed", "a.txt", ""},
      {"a file touched, its content the same",
       [](const std::string& a, const std::string&) { SetTime(a, 1500000000); },
       "0 indexed, 1 touched, 1 unchanged, 0 removed, 0 failed", "a.txt", ""},
      {"a file changed, its size the same",
       [](const std::string& a, const std::string&) { WriteFile(a, Report(3, "cherry!", 2)); },
       "1 indexed, 0 touched, 1 unchanged, 0 removed, 0 failed", "", "a.txt"},
      {"a file gone", [](const std::string& a, const std::string&) { std::filesystem::remove(a); },
       "0 indexed, 0 touched, 1 unchanged, 1 removed, 0 failed", "", ""},
      {"a file back, under another name",
       [](const std::string& a, const std::string& b) {
         WriteFile(a + ".new", Report(4, "apricot", 4));
         (void)b;
       },
       "1 indexed, 0 touched, 1 unchanged, 0 removed, 0 failed", "a.txt.new", ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(a, b);
    const RunResult run = RunKxview({"index", dir / "in", "--db", db, "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Counts(run), step.counts) << run.out;
    const auto names = [&](const char* file) {
      return std::string(file).empty() ? std::string() : dir / "in/" + std::string(file) + "\n";
    };
    EXPECT_EQ(Search(db, "apricot"), names(step.apricot));
    EXPECT_EQ(Search(db, "cherry!"), names(step.cherry));
    EXPECT_EQ(Search(db, "banana"), dir / "in/sub/b.txt\n");
  }
  EXPECT_EQ(Integrity(db), "ok");
}

TEST(ArchiveIndex, GoesOnPastAFileThatFailsAndSaysSoAtTheEnd) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  const std::string db = dir / "a.db";
  WriteFile(dir / "in/good.txt", Report(2, "plum", 2));
  WriteFile(dir / "in/huge.txt", Report(1, "plum", 1));
  const RunResult first = RunKxview({"index", dir / "in", "--db", db, "-q"});
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(Search(db, "plum"), dir / "in/good.txt\n" + dir / "in/huge.txt\n");
  // Too large for the filter's positions: it fails, and its old entry,
  // which no longer tells what it holds, leaves the archive.
  std::filesystem::resize_file(dir / "in/huge.txt", (4ull << 30) + 10);
  const RunResult run = RunKxview({"index", dir / "in", "--db", db, "-q"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(Counts(run), "0 indexed, 0 touched, 1 unchanged, 0 removed, 1 failed") << run.out;
  EXPECT_NE(run.err.find(dir / "in/huge.txt: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 file could not be indexed (above); the others are in the archive"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Search(db, "plum"), dir / "in/good.txt\n");
  // A folder that cannot be found fails, and takes none of its files out.
  std::filesystem::rename(dir / "in", dir / "away");
  const RunResult away = RunKxview({"index", dir / "in", "--db", db, "-q"});
  EXPECT_EQ(away.status, 2);
  EXPECT_EQ(Counts(away), "0 indexed, 0 touched, 0 unchanged, 0 removed, 1 failed") << away.out;
  std::filesystem::rename(dir / "away", dir / "in");
  EXPECT_EQ(Search(db, "plum"), dir / "in/good.txt\n");
}

TEST(ArchiveIndex, MistakesSayWhatIsWrong) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  WriteFile(dir / "in/a.txt", Report(1, "fig", 1));
  WriteFile(dir / "not-an-archive", "just text\n");
  const std::string db = dir / "a.db";
  ASSERT_EQ(RunKxview({"index", dir / "in", "--db", db, "-q"}).status, 0);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"no archive there",
       {"search", "--db", dir / "none.db", "fig"},
       "kxview: there is no archive '" + dir / "none.db" + "'; make one with 'kxview index"},
      {"a file that is not an archive",
       {"search", "--db", dir / "not-an-archive", "fig"},
       "kxview: '" + dir / "not-an-archive" + "' is not an archive of kxview"},
      {"files with --db",
       {"search", "--db", db, dir / "in/a.txt", "fig"},
       "with --db the archive's files are searched; give only the text"},
      {"--path without --db",
       {"search", dir / "in/a.txt", "fig", "--path", "*"},
       "--since, --until and --path narrow a search of an archive; give --db"},
      {"a time that is none",
       {"search", "--db", db, "fig", "--since", "yesterday"},
       "not a time: give YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] or @SECONDS"},
      {"other layout settings",
       {"index", dir / "in", "--db", db, "--lines-per-page", "20"},
       "kxview: the archive '" + db + "' was made with other layout settings"},
      {"no paths", {"index", "--db", db}, "index"},
      {"a path that is not there",
       {"index", dir / "missing", "--db", db},
       "is neither a file nor a folder; give files and folders to index"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunKxview(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(ArchiveIndex, SinceUntilAndPathNarrowTheFiles) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in/2019");
  std::filesystem::create_directories(dir / "in/2024");
  const std::string old_file = dir / "in/2019/jan.txt";
  const std::string new_file = dir / "in/2024/jan.txt";
  WriteFile(old_file, Report(1, "kiwi", 1));
  WriteFile(new_file, Report(1, "kiwi", 1));
  SetTime(old_file, 1546300800);  // 2019-01-01 UTC
  SetTime(new_file, 1704067200);  // 2024-01-01 UTC
  const std::string db = dir / "a.db";
  ASSERT_EQ(RunKxview({"index", dir / "in", "--db", db, "-q"}).status, 0);
  const std::string both = old_file + "\n" + new_file + "\n";
  const struct {
    const char* name;
    std::vector<std::string> narrow;
    std::string files;
  } cases[] = {
      {"everything", {}, both},
      {"since 2020", {"--since", "@1577836800"}, new_file + "\n"},
      {"until 2020", {"--until", "@1577836800"}, old_file + "\n"},
      {"since the newer file's very time", {"--since", "@1704067200"}, new_file + "\n"},
      {"until the newer file's very time", {"--until", "@1704067200"}, old_file + "\n"},
      {"a date, in local time", {"--since", "2015-06-01", "--until", "2030-01-01"}, both},
      {"a path", {"--path", "*/2019/*"}, old_file + "\n"},
      {"a path that matches nothing", {"--path", "*/2020/*"}, ""},
      {"path and time", {"--path", "*jan.txt", "--since", "@1600000000"}, new_file + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Search(db, "kiwi", c.narrow), c.files);
  }
}

// Files enough for an index run of a few seconds.
void WriteMany(const std::string& folder, int files, const std::string& word) {
  std::filesystem::create_directories(folder);
  const std::string body = Report(60);
  for (int i = 0; i < files; ++i) {
    WriteFile(folder + "/r" + std::to_string(i) + ".txt",
              body + (i % 50 == 7 ? "here is " + word + "\n" : std::string()));
  }
}

TEST(ArchiveIndex, AKilledRunLeavesTheArchiveAsBeforeAndTheNextCompletesIt) {
  TempDir dir;
  const std::string db = dir / "a.db";
  WriteMany(dir / "in/first", 20, "quince");
  ASSERT_EQ(RunKxview({"index", dir / "in", "--db", db, "-q"}).status, 0);
  const std::string before = Search(db, "quince");
  ASSERT_NE(before, "");
  WriteMany(dir / "in/second", 400, "quince");
  // Killed once it has written a batch or two, mid-way through the rest.
  Background run({"index", dir / "in", "--db", db, "-q", "--jobs", "2"});
  for (int i = 0; i < 600 && !run.Ended(); ++i) {
    if (ShardLogBytes(db) > (8u << 20)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(run.Ended()) << "the run ended before it could be killed";
  run.Signal(SIGKILL);
  EXPECT_EQ(run.Wait(), 128 + SIGKILL);
  EXPECT_EQ(Integrity(db), "ok");
  // The first files answer as before; of the second, only whole files.
  const std::string after_kill = Search(db, "quince");
  EXPECT_EQ(after_kill.substr(0, before.size()), before);
  const RunResult rest = RunKxview({"index", dir / "in", "--db", db, "-q"});
  ASSERT_EQ(rest.status, 0) << rest.err;
  EXPECT_EQ(Integrity(db), "ok");
  std::string expected = before;
  for (int i = 7; i < 400; i += 50) expected += dir / "in/second/r" + std::to_string(i) + ".txt\n";
  // search -l names files in path order, and r107 sorts before r7.
  std::vector<std::string> want;
  std::size_t start = 0;
  for (std::size_t nl; (nl = expected.find('\n', start)) != std::string::npos; start = nl + 1) {
    want.push_back(expected.substr(start, nl - start));
  }
  std::sort(want.begin(), want.end());
  std::string sorted;
  for (const std::string& w : want) sorted += w + "\n";
  EXPECT_EQ(Search(db, "quince"), sorted);
}

TEST(ArchiveIndex, ASecondRunWhileOneWritesIsRefused) {
  TempDir dir;
  const std::string db = dir / "a.db";
  WriteMany(dir / "in", 300, "lime");
  Background first({"index", dir / "in", "--db", db, "-q", "--jobs", "2"});
  for (int i = 0; i < 500 && !std::filesystem::exists(db); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const RunResult second = RunKxview({"index", dir / "in", "--db", db, "-q"});
  ASSERT_FALSE(first.Ended()) << "the first run ended before the second began";
  EXPECT_EQ(second.status, 2);
  EXPECT_NE(second.err.find("another 'kxview index' is writing the archive '" + db +
                            "'; run this one when it has ended"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(Integrity(db), "ok");
  const RunResult count = RunKxview({"search", "--db", db, "-l", "lime"});
  EXPECT_EQ(std::count(count.out.begin(), count.out.end(), '\n'), 6);
}

}  // namespace
}  // namespace kxv::test

namespace kxv::test {
namespace {

// The layout a file was indexed with is the layout its search confirms
// hits on, whatever the search's own command line says: the same lines
// as a search over the file with the index run's options, and other lines
// than one without them.
TEST(ArchiveIndex, SearchesWithTheLayoutTheArchiveWasMadeWith) {
  const struct {
    const char* name;
    std::vector<std::string> layout;  // of the index run
    std::vector<std::string> other;   // given to the search, and overruled
    std::string content;
  } cases[] = {
      {"ASA carriage control",
       {"--carriage-control", "asa"},
       {"--carriage-control", "none"},
       "1alpha\n beta\n1gamma zebra\n"},
      {"records of a fixed length",
       {"--record-length", "10"},
       {"--record-length", "4"},
       "aaaaaaaaaabbbbbzebra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    const std::string file = dir / "in/f.txt";
    WriteFile(file, c.content);
    const std::string db = dir / "a.db";
    std::vector<std::string> index{"index", dir / "in", "--db", db, "-q"};
    index.insert(index.end(), c.layout.begin(), c.layout.end());
    const RunResult made = RunKxview(index);
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<std::string> direct{"search", "-q", "--byte-offset", "--text", "zebra", file, file};
    direct.insert(direct.end(), c.layout.begin(), c.layout.end());
    const RunResult want = RunKxview(direct);
    ASSERT_EQ(want.status, 0) << want.err;
    std::vector<std::string> search{"search", "-q", "--byte-offset", "--db", db, "--text", "zebra"};
    search.insert(search.end(), c.other.begin(), c.other.end());
    const RunResult got = RunKxview(search);
    EXPECT_EQ(got.status, 0) << got.err;
    // The direct search names the file twice over, as the archive's
    // lines name it once.
    EXPECT_EQ(got.out + got.out, want.out);
    const RunResult plain =
        RunKxview({"search", "-q", "--byte-offset", "--text", "zebra", file, file});
    EXPECT_NE(plain.out, want.out) << "the layout options change nothing here";
  }
}

// A search confirms the hits of a file the archive holds unchanged with
// the code page and form its index run decided, without a look at the
// bytes: a file rewritten in place with its size and times put back reads
// as the archive read it, though by itself it is read otherwise now.
TEST(ArchiveIndex, ConfirmsWithTheReadingTheIndexRunDecided) {
  // Valid UTF-8 throughout; rewritten, its later pages hold Latin-1 bytes
  // enough that the file by itself is no longer read as UTF-8.
  std::string utf8 = "r\xc3\xa9sum\xc3\xa9 of the year\n\f";
  std::string latin = utf8;
  for (int i = 0; i < 200; ++i) {
    utf8 += "caf\xc3\xa9 \xc3\xa9l\xc3\xa8ve\n";
    latin += "caf\xe9\xe9 \xe9\xe9l\xe8\xe8ve\n";
  }
  ASSERT_EQ(utf8.size(), latin.size());
  const struct {
    const char* name;
    std::vector<std::string> layout;  // of the index run
  } cases[] = {
      {"decided by the file", {}},
      {"a code page given", {"--code-page", "1208"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    const std::string file = dir / "in/f.txt";
    WriteFile(file, utf8);
    const std::string db = dir / "a.db";
    std::vector<std::string> index{"index", dir / "in", "--db", db, "-q"};
    index.insert(index.end(), c.layout.begin(), c.layout.end());
    const RunResult made = RunKxview(index);
    ASSERT_EQ(made.status, 0) << made.err;
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    {
      std::FILE* f = std::fopen(file.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fwrite(latin.data(), 1, latin.size(), f), latin.size());
      std::fclose(f);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    std::vector<std::string> direct{"search", "-q", "--text", "r\xc3\xa9sum\xc3\xa9", file};
    direct.insert(direct.end(), c.layout.begin(), c.layout.end());
    EXPECT_EQ(RunKxview(direct).status, c.layout.empty() ? 1 : 0)
        << "the file by itself reads as it did";
    const RunResult got = RunKxview({"search", "-q", "--db", db, "--text", "r\xc3\xa9sum\xc3\xa9"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, file + ":1:1:r\xc3\xa9sum\xc3\xa9 of the year\n");
  }
}

}  // namespace
}  // namespace kxv::test

namespace kxv::test {
namespace {

// An archive of one SQLite file, as earlier kxviews made them, is neither
// read nor written: both say to make it again.
TEST(ArchiveIndex, AnArchiveOfAnEarlierKindIsRefusedWithWhatToDo) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in");
  WriteFile(dir / "in/a.txt", Report(1, "fig", 1));
  const std::string db = dir / "old.db";
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(h,
                         "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
                         "INSERT INTO settings VALUES('format', 'kxv archive 1');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(h);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"search", "--db", db, "fig"},
        std::vector<std::string>{"index", dir / "in", "--db", db, "-q"}}) {
    SCOPED_TRACE(args.front());
    const RunResult run = RunKxview(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("kxview: the archive '" + db +
                           "' is of an earlier kind, which this kxview no longer reads; "
                           "remove it and make it again with 'kxview index'"),
              std::string::npos)
        << run.err;
  }
}

}  // namespace
}  // namespace kxv::test

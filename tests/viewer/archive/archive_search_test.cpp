// kxview search --db over an archive that kxview index made, against
// kxview search over the same files: the same lines, counts, names, JSON
// and exit status for every text, whether the index narrows the search
// (three characters or more) or not (fewer, an underscore read where
// another unit is drawn), over overstrikes, CR overprints, code pages and
// accents, and over the real documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

// Every regular file under `folder`, absolute, sorted as the archive
// sorts its paths.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) {
      files.push_back(std::filesystem::absolute(e.path()).lexically_normal().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The archive's answer and the files' answer are the same.
void ExpectSameAnswers(const std::string& db, const std::vector<std::string>& files,
                       const std::vector<std::string>& texts,
                       const std::vector<std::vector<std::string>>& forms) {
  for (const std::string& text : texts) {
    for (const std::vector<std::string>& form : forms) {
      std::string shown = "'" + text + "'";
      for (const std::string& f : form) shown += " " + f;
      SCOPED_TRACE(shown);
      std::vector<std::string> archive{"search", "--db", db, "--text", text, "-q"};
      archive.insert(archive.end(), form.begin(), form.end());
      std::vector<std::string> direct{"search", "--text", text, "-q"};
      direct.insert(direct.end(), form.begin(), form.end());
      direct.insert(direct.end(), files.begin(), files.end());
      const RunResult a = RunKxview(archive);
      const RunResult d = RunKxview(direct);
      EXPECT_EQ(a.status, d.status) << a.err << d.err;
      EXPECT_EQ(a.out, d.out);
      EXPECT_EQ(a.err, "");
    }
  }
}

const std::vector<std::vector<std::string>> kForms = {{},
                                                      {"-i"},
                                                      {"--ignore-accents"},
                                                      {"-i", "--ignore-accents"},
                                                      {"--json"},
                                                      {"-c", "-i"},
                                                      {"-l"},
                                                      {"-b", "-i", "--ignore-accents"}};

TEST(ArchiveSearch, FindsWhatTheFilesSearchFinds) {
  TempDir dir;
  std::filesystem::create_directories(dir / "in/sub");
  // Pages with a text once, and with texts struck over in every way the
  // printer knows: emphasised (N BS N), underlined (_ BS t), an underscore
  // struck over a letter (x BS _, read as the underscore, drawn as the
  // letter), a letter struck by another (b BS c, read as c) and a line
  // printed over by CR.
  WriteFile(dir / "in/plain.txt",
            "Monthly report\nInvoice 4711 paid in full\nline three\f"
            "second page, invoice 4712\nINVOICE totals\n");
  WriteFile(dir / "in/sub/struck.txt",
            "N\bNA\bAM\bME\bE: Smith\n_\bt_\bo_\bt_\ba_\bl 12\n"
            "wxyzax\b_b end\nab\bcd ef\n\fABC\rXYZ over\nlast page\n");
  // Latin-1 bytes, UTF-8 accents, UTF-16 with its mark.
  WriteFile(dir / "in/latin1.txt", "caf\xe9 cr\xe8me \xe9l\xe8ve\nR\xc9SUM\xc9\n");
  WriteFile(dir / "in/utf8.txt", "caf\xc3\xa9 r\xc3\xa9sum\xc3\xa9 \xc3\x89L\xc3\x88VE\n\fnaive\n");
  WriteFile(dir / "in/utf16.txt", ReadFile(Sample("utf16le.txt")));
  WriteFile(dir / "in/report.prn", ReadFile(Sample("report.prn")));
  WriteFile(dir / "in/listing437.txt", ReadFile(Sample("listing437.txt")));
  const std::string db = dir / "a.db";
  const RunResult index = RunKxview({"index", dir / "in", "--db", db, "-q"});
  ASSERT_EQ(index.status, 0) << index.err;

  const std::vector<std::string> texts = {
      // one and two characters: no trigram, every file searched
      "e", "\xc3\xa9", "E", "ab", "r\xc3\xa9",
      // three and more, narrowed by the index
      "invoice", "Invoice 4711", "4712", "NAME", "total", "acd", "XYZ", "ABC",
      "CXY",  // drawn side by side, never read so: a candidate, not a hit
      "wxyza_b", "a_b", "caf\xc3\xa9", "\xc3\xa9l\xc3\xa8ve", "RESUME", "absent text", "page, inv",
      "%", "\"quoted\" AND x"};
  ExpectSameAnswers(db, FilesUnder(dir / "in"), texts, kForms);
}

TEST(ArchiveSearch, FindsWhatTheFilesSearchFindsInTheRealDocuments) {
  if (!std::filesystem::exists(KXV_REALDATA_DIR)) {
    GTEST_SKIP() << "no real-data folder at " << KXV_REALDATA_DIR;
  }
  TempDir dir;
  const std::string db = dir / "real.db";
  const std::string folder = std::string(KXV_REALDATA_DIR);
  const RunResult index = RunKxview({"index", folder, "--db", db, "-q", "--exclude", "*.md"});
  ASSERT_EQ(index.status, 0) << index.err;
  std::vector<std::string> files;
  for (const std::string& f : FilesUnder(folder)) {
    if (!f.ends_with(".md")) files.push_back(f);
  }
  // Texts found on a few pages and on many, of one, two and more
  // characters, in overstruck manual pages and in several code pages.
  ExpectSameAnswers(db, files, {"\xc3\xbc", "NAME", "Bug", "-------", "\xe3\x81\xae", "Postel"},
                    {{}, {"-c", "-i", "--ignore-accents"}});
  ExpectSameAnswers(db, files, {"e", "of", "the"}, {{"-c"}, {"-l", "-i"}});
}

}  // namespace
}  // namespace kxv::test

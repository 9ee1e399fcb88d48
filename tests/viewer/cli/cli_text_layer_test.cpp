// The text layer of kxview's PDFs on documents nobody on this project
// wrote, as two readers copy it out: MuPDF (mutool) line by line with its
// blanks, poppler (pdftotext) word by word, since it folds runs of blanks.
// What is copied must be the page as kxview prints it as text: tabs as the
// blanks they stand for, leading blanks kept, no blank inside a word of
// ideographs drawn by a fallback face. Skipped where the real-data folder
// is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

std::string RealData(const std::string& name) { return std::string(KXV_REALDATA_DIR) + "/" + name; }

// Lines that hold something, form feeds and blanks at their ends removed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::string kept;
    for (const char c : line) {
      if (c != '\f' && c != '\r') kept.push_back(c);
    }
    const auto end = kept.find_last_not_of(' ');
    if (end != std::string::npos) lines.push_back(kept.substr(0, end + 1));
  }
  return lines;
}

// The words of `text`, split at blanks and line ends only (an ideographic
// space stays inside its word).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\f') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Both readers take the ideographic space for a blank, whatever its
// glyph stands for: MuPDF copies it as one, poppler breaks words there.
std::string IdeographicSpaceAsBlank(std::string s) {
  const std::string ideographic = "\xE3\x80\x80";
  for (auto at = s.find(ideographic); at != std::string::npos; at = s.find(ideographic, at)) {
    s.replace(at, ideographic.size(), " ");
  }
  return s;
}

// The first line where two lists of lines part, for the failure message.
std::string FirstDifference(const std::vector<std::string>& got,
                            const std::vector<std::string>& want) {
  for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
    if (got[i] != want[i]) {
      return "line " + std::to_string(i + 1) + ":\n  got  '" + got[i] + "'\n  want '" + want[i] +
             "'";
    }
  }
  return "got " + std::to_string(got.size()) + " lines, want " + std::to_string(want.size());
}

struct Case {
  const char* name;
  const char* file;
};

const Case kCases[] = {
    {"RFC, a page per form feed", "rfc/rfc2616.txt"},
    {"RFC with CRLF line ends", "rfc/rfc793_crlf.txt"},
    {"man page, bold and underline by overstrike",
     "manpages/ls.1.groff-ascii-paged-overstrike.txt"},
    {"man page in UTF-8", "manpages/tar.1.groff-utf8-paged-overstrike.txt"},
    {"tabs and umlauts, CRLF", "codepages/fdnls__doslfn.de.UTF-8"},
    {"tabs and box drawing in code page 437", "codepages/msdos__FASTOPEN.TXT"},
    {"Japanese in EUC-JP through a fallback face", "codepages/chardet__EUC-JP__ude_1.txt"},
    {"Japanese in Shift_JIS with ideographic spaces", "codepages/chardet__SHIFT_JIS__ude_1.txt"},
};

class KxviewTextLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(KXV_REALDATA_DIR)) {
      GTEST_SKIP() << "no real-data folder at " << KXV_REALDATA_DIR;
    }
  }

  // The file drawn as a PDF and printed as text by kxview, into `dir`.
  void Render(const std::string& file) {
    for (const char* out : {"page.pdf", "page.txt"}) {
      const RunResult run = RunKxview({"render", RealData(file), "-o", dir / out, "-q"});
      ASSERT_EQ(run.status, 0) << run.err;
    }
  }
  std::string Pdf() const { return dir / "page.pdf"; }
  std::string Printed() const { return ReadFile(dir / "page.txt"); }

  TempDir dir;
};

TEST_F(KxviewTextLayer, MupdfCopiesEveryLineAsPrinted) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Render(c.file);
    const std::vector<std::string> want = Lines(IdeographicSpaceAsBlank(Printed()));
    ASSERT_FALSE(want.empty());
    const std::vector<std::string> got =
        Lines(Capture("mutool draw -q -F txt -o - '" + Pdf() + "' 2>/dev/null"));
    EXPECT_TRUE(got == want) << FirstDifference(got, want);
  }
}

TEST_F(KxviewTextLayer, PopplerCopiesEveryWordAsPrinted) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Render(c.file);
    const std::vector<std::string> want = Words(IdeographicSpaceAsBlank(Printed()));
    ASSERT_FALSE(want.empty());
    const std::vector<std::string> got =
        Words(Capture("pdftotext -raw '" + Pdf() + "' - 2>/dev/null"));
    EXPECT_TRUE(got == want) << FirstDifference(got, want);
  }
}

TEST_F(KxviewTextLayer, ATabCopiesAsTheBlanksExpandWrites) {
  // "\tset TZ=MET-1\t\tim Winter" in the file; the printed text is checked
  // against expand(1) too, so that both readers are held to it.
  Render("codepages/fdnls__doslfn.de.UTF-8");
  const std::string line = "        set TZ=MET-1         im Winter";
  const std::vector<std::string> expanded =
      Lines(Capture("expand '" + RealData("codepages/fdnls__doslfn.de.UTF-8") + "'"));
  ASSERT_NE(std::find(expanded.begin(), expanded.end(), line), expanded.end());
  EXPECT_TRUE(Lines(Printed()) == expanded) << FirstDifference(Lines(Printed()), expanded);
  const std::vector<std::string> mupdf =
      Lines(Capture("mutool draw -q -F txt -o - '" + Pdf() + "' 2>/dev/null"));
  EXPECT_NE(std::find(mupdf.begin(), mupdf.end(), line), mupdf.end());
  const std::string layout = Capture("pdftotext -layout '" + Pdf() + "' - 2>/dev/null");
  EXPECT_NE(layout.find("set TZ=MET-1         im Winter"), std::string::npos);
}

}  // namespace
}  // namespace kxv::test

// Every format of the table into each kind of target: a file, memory and a
// descriptor get the same bytes; and the table itself, as the command
// line and the build read it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "bdt/include/kxv/output_formats.h"
#include "bdt/output/output_file.h"
#include "tests/bdt/output_driver.h"
#include "tests/bdt/output_tools.h"

namespace kxv::test {
namespace {

using bdt::OutputTarget;
using bdt::OutputWriter;

// Pages with a little of everything a sink draws: plain and highlighted
// runs, several lines, text past the right edge, characters beyond Latin.
const std::vector<std::u16string> kPages = {
    u"first page\nsecond line \x02hit\x03 after\n",
    u"\u00C4\u0416\u65E5 wide text\n" + std::u16string(200, u'x') + u"\n",
    u"",
    u"last page\n",
};

bdt::OutputOptions Base(const OutputWriter& w, bdt::FitMode fit) {
  bdt::OutputOptions o;
  o.format = w.format;
  o.page_width_pt = 300;
  o.page_height_pt = 200;
  o.dpi = 40;
  o.title = "targets";
  o.fit = fit;
  return o;
}

// Draws kPages into a sink of `o`; fails the test when it cannot.
void Draw(const bdt::OutputOptions& o) {
  std::string error;
  auto sink = bdt::OpenOutput(o, &error);
  ASSERT_NE(sink, nullptr) << error;
  {
    OutputDriver driver(sink.get());
    driver.BindFonts();
    driver.DrawDocument(kPages);
  }
  ASSERT_TRUE(sink->Finish(&error)) << error;
  EXPECT_EQ(sink->PagesEmitted(), kPages.size());
}

// cairo numbers every surface it makes in a process, and SVG names its
// page's group after that number: the same page drawn twice in one
// process differs there and nowhere else. The number is taken out.
std::string WithoutSurfaceNumbers(std::string bytes) {
  const std::string key = "id=\"surface";
  for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
    std::size_t end = at + key.size();
    while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
    bytes.erase(at + key.size(), end - at - key.size());
  }
  return bytes;
}

// What each page (a format of one file per page) or the one output holds
// when written to files.
std::vector<std::string> DrawToFiles(const OutputWriter& w, bdt::FitMode fit,
                                     const ScratchDir& dir) {
  bdt::OutputOptions o = Base(w, fit);
  o.path = dir.File("whole");
  o.page_path = [&dir](uint32_t n) { return dir.File("page-" + std::to_string(n)); };
  Draw(o);
  std::vector<std::string> out;
  if (!w.file_per_page) return {ReadFile(o.path)};
  for (uint32_t n = 0; n < kPages.size(); ++n) {
    out.push_back(WithoutSurfaceNumbers(ReadFile(o.page_path(n))));
  }
  return out;
}

// Where `a` and `b` first differ, for the message of a failure.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const std::size_t from = i < 40 ? 0 : i - 40;
  return "at byte " + std::to_string(i) + ": \"" + a.substr(from, 80) + "\" against \"" +
         b.substr(from, 80) + "\"";
}

std::string Descriptive(const OutputWriter& w, bdt::FitMode fit) {
  return std::string(w.name) + (fit == bdt::FitMode::kOff ? "" : " fitted");
}

TEST(OutputTargets, MemoryGetsTheBytesAFileGetsInEveryFormat) {
  for (const OutputWriter& w : bdt::OutputWriters()) {
    for (const bdt::FitMode fit : {bdt::FitMode::kOff, bdt::FitMode::kAuto}) {
      SCOPED_TRACE(Descriptive(w, fit));
      ScratchDir dir;
      const std::vector<std::string> files = DrawToFiles(w, fit, dir);
      ASSERT_FALSE(files.empty());
      EXPECT_FALSE(files.front().empty()) << "nothing was written to the file";

      std::string whole = "left over from before";
      std::vector<std::string> pages(kPages.size(), "left over");
      bdt::OutputOptions o = Base(w, fit);
      o.target = OutputTarget::Memory(&whole);
      o.page_target = [&pages](uint32_t n) { return OutputTarget::Memory(&pages.at(n)); };
      Draw(o);
      for (std::string& page : pages) page = WithoutSurfaceNumbers(page);
      if (w.file_per_page) {
        ASSERT_EQ(pages.size(), files.size());
        for (std::size_t n = 0; n < pages.size(); ++n) {
          EXPECT_TRUE(pages[n] == files[n]) << "page " << n << " in memory differs from its file "
                                            << FirstDifference(pages[n], files[n]);
        }
      } else {
        EXPECT_TRUE(whole == files.front()) << "the output in memory differs from the file";
      }
    }
  }
}

TEST(OutputTargets, ADescriptorIsWrittenFromWhereItStandsAndLeftOpen) {
  for (const OutputWriter& w : bdt::OutputWriters()) {
    SCOPED_TRACE(w.name);
    ScratchDir dir;
    const std::vector<std::string> files = DrawToFiles(w, bdt::FitMode::kOff, dir);
    std::vector<int> fds;
    for (std::size_t k = 0; k < files.size(); ++k) {
      const std::string path = dir.File("fd-" + std::to_string(k));
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "HEAD", 4), 4);
      fds.push_back(fd);
    }
    bdt::OutputOptions o = Base(w, bdt::FitMode::kOff);
    o.target = OutputTarget::Descriptor(fds.front(), "the descriptor");
    o.page_target = [&fds](uint32_t n) {
      return OutputTarget::Descriptor(fds.at(n), "page " + std::to_string(n));
    };
    Draw(o);
    for (std::size_t k = 0; k < fds.size(); ++k) {
      // Still open: the output writes on from where it stopped.
      EXPECT_EQ(::write(fds[k], "TAIL", 4), 4) << "the descriptor was closed";
      ::close(fds[k]);
      const std::string written =
          WithoutSurfaceNumbers(ReadFile(dir.File("fd-" + std::to_string(k))));
      EXPECT_TRUE(written == "HEAD" + files[k] + "TAIL")
          << "descriptor " << k << " does not hold the bytes of the file";
    }
  }
}

TEST(OutputTargets, ADescriptorThatRefusesWritesIsReportedByName) {
  ScratchDir dir;
  const std::string path = dir.File("read-only");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  for (const OutputWriter& w : bdt::OutputWriters()) {
    if (w.file_per_page) continue;
    SCOPED_TRACE(w.name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bdt::OutputOptions o = Base(w, bdt::FitMode::kOff);
    o.target = OutputTarget::Descriptor(fd, "/dev/fd/read-only");
    std::string error;
    auto sink = bdt::OpenOutput(o, &error);
    ASSERT_NE(sink, nullptr) << error;
    {
      OutputDriver driver(sink.get());
      driver.BindFonts();
      driver.DrawDocument(kPages);
    }
    EXPECT_FALSE(sink->Finish(&error));
    EXPECT_NE(error.find("'/dev/fd/read-only'"), std::string::npos) << error;
    ::close(fd);
  }
}

TEST(OutputTargets, APerPageOutputWithoutPagesLeavesMemoryEmpty) {
  for (const OutputWriter& w : bdt::OutputWriters()) {
    if (!w.file_per_page) continue;
    SCOPED_TRACE(w.name);
    std::string page = "left over";
    bdt::OutputOptions o = Base(w, bdt::FitMode::kOff);
    o.page_target = [&page](uint32_t) { return OutputTarget::Memory(&page); };
    std::string error;
    auto sink = bdt::OpenOutput(o, &error);
    ASSERT_NE(sink, nullptr) << error;
    ASSERT_TRUE(sink->Finish(&error)) << error;
    EXPECT_EQ(page, "");
  }
}

TEST(OutputTargets, WritesSmallAndLargerThanTheBufferKeepTheirOrder) {
  // Pieces below, at and above the buffer of 64 KiB, and much larger, each
  // of its own bytes, so that a piece lost, doubled or out of order shows.
  const std::size_t sizes[] = {
      100, 3, (64u << 10) - 50, 200, 64u << 10, 5, (1u << 20) - 50, 200, 3u << 20, 1, 1u << 20, 7};
  std::string expected;
  std::vector<std::string> pieces;
  char fill = 'a';
  for (const std::size_t size : sizes) {
    pieces.emplace_back(size, fill++);
    expected += pieces.back();
  }
  ScratchDir dir;
  const std::string path = dir.File("out");
  std::string memory;
  const int fd = ::open(dir.File("fd").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const struct {
    const char* name;
    OutputTarget target;
  } cases[] = {
      {"file", OutputTarget::File(path)},
      {"memory", OutputTarget::Memory(&memory)},
      {"descriptor", OutputTarget::Descriptor(fd, "fd")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bdt::OutputFile out;
    ASSERT_TRUE(out.Open(c.target)) << out.error();
    for (const std::string& piece : pieces) ASSERT_TRUE(out.Write(piece.data(), piece.size()));
    ASSERT_TRUE(out.Close()) << out.error();
  }
  ::close(fd);
  EXPECT_TRUE(ReadFile(path) == expected);
  EXPECT_TRUE(memory == expected);
  EXPECT_TRUE(ReadFile(dir.File("fd")) == expected);
}

TEST(OutputFormatTable, EveryRowIsFoundByItsNameItsExtensionAndItsFormat) {
  std::set<std::string_view> names;
  std::set<std::string_view> extensions;
  for (const OutputWriter& w : bdt::OutputWriters()) {
    SCOPED_TRACE(w.name);
    EXPECT_TRUE(names.insert(w.name).second) << "two rows have the name";
    EXPECT_TRUE(extensions.insert(w.extension).second) << "two rows have the extension";
    EXPECT_EQ(bdt::FindWriter(w.name), &w);
    EXPECT_EQ(bdt::WriterForExtension(w.extension), &w);
    std::string upper(w.extension);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(bdt::WriterForExtension(upper), &w) << "an extension in capitals is not found";
    EXPECT_EQ(&bdt::WriterOf(w.format), &w);
    ASSERT_NE(w.make, nullptr);
    // Pages in files of their own have nothing to join, and cannot share
    // one stream.
    if (w.file_per_page) {
      EXPECT_EQ(w.join, bdt::PartJoin::kNone);
      EXPECT_FALSE(w.to_stream);
    } else {
      EXPECT_NE(w.join, bdt::PartJoin::kNone) << "its parts drawn on threads cannot be joined";
    }
  }
  EXPECT_EQ(bdt::FindWriter("nope"), nullptr);
  EXPECT_EQ(bdt::WriterForExtension(".nope"), nullptr);
  EXPECT_EQ(&bdt::DefaultWriter(), &bdt::OutputWriters().front());
}

TEST(OutputFormatTable, ListsAreSentencesOfTheRowsKept) {
  std::vector<std::string> words;
  for (const OutputWriter& w : bdt::OutputWriters()) words.emplace_back(w.name);
  ASSERT_GE(words.size(), 3u);
  std::string expected = words[0];
  for (std::size_t i = 1; i + 1 < words.size(); ++i) expected += ", " + words[i];
  expected += " or " + words.back();
  EXPECT_EQ(bdt::FormatList(bdt::FormatWord::kName, "or"), expected);
  EXPECT_EQ(
      bdt::FormatList(bdt::FormatWord::kName, "or",
                      [](const OutputWriter& w) { return w.format == bdt::OutputFormat::kPdf; }),
      "pdf");
  EXPECT_EQ(bdt::FormatList(bdt::FormatWord::kTitle, "and",
                            [](const OutputWriter& w) {
                              return w.format == bdt::OutputFormat::kPdf ||
                                     w.format == bdt::OutputFormat::kText;
                            }),
            "PDF and text");
  EXPECT_EQ(
      bdt::FormatList(bdt::FormatWord::kName, "or", [](const OutputWriter&) { return false; }), "");
}

// The build reads the names out of the table's source for the tests that
// run every format; a row it cannot read would go untested.
TEST(OutputFormatTable, TheBuildReadsEveryName) {
  std::vector<std::string> from_build;
  std::istringstream in(KXV_OUTPUT_FORMATS);
  for (std::string name; std::getline(in, name, ',');) from_build.push_back(name);
  EXPECT_EQ(from_build, bdt::WriterNames());
}

TEST(OutputFormatTable, AValueOfNoFormatIsRefused) {
  bdt::OutputOptions o;
  o.format = static_cast<bdt::OutputFormat>(99);
  o.path = "/nonexistent/never-made";
  std::string error;
  EXPECT_EQ(bdt::OpenOutput(o, &error), nullptr);
  EXPECT_EQ(error, "unknown output format");
}

}  // namespace
}  // namespace kxv::test

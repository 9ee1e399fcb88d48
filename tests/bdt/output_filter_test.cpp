// Real documents through the filter into PDF and plain text: the same
// pages, the same text on every page, and the glyphs of every script.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bdt/include/kxv/bdt_host.h"
#include "bdt/include/kxv/output.h"
#include "filter/factory.h"
#include "tests/bdt/output_tools.h"
#include "tests/support/mem_file.h"
#include "wser/wser_host.h"

namespace kxv::test {
namespace {

struct Settings {
  uint16_t code_page = 0;  // 0: the byte-order mark or the default
  uint16_t font_id = 416;
  uint16_t point_size = 10;  // 0: 12 characters per inch
};

// Opens, scans and draws the whole of `bytes` into `sink` as a host does.
void RenderWithFilter(const std::string& bytes, const Settings& settings, bdt::OutputSink* sink) {
  MemFile file(bytes);
  HBdt bdt = bdt::CreateContext(sink);
  HSess sess = wser::CreateSession();
  wser::SetMessageSink(sess, [](uint32_t, const std::string&) {});
  FltBase* filter = GetAscFlt(file.file_number(), bdt, sess, file.io());
  ASSERT_NE(filter, nullptr);
  if (settings.code_page != 0) filter->SetCodePage(settings.code_page);
  filter->SetFontId(settings.font_id);
  filter->SetPointSize(settings.point_size);
  EXPECT_EQ(filter->OpenFile(0), 1);
  filter->ScnFile();
  filter->SetPos(0, 0);
  filter->CvtFile();
  delete filter;
  wser::DestroySession(sess);
  bdt::DestroyContext(bdt);
}

std::unique_ptr<bdt::OutputSink> Open(bdt::OutputFormat format, const std::string& path) {
  bdt::OutputOptions o;
  o.format = format;
  o.path = path;
  std::string error;
  auto sink = bdt::OpenOutput(o, &error);
  EXPECT_NE(sink, nullptr) << error;
  return sink;
}

// The lines as a page `columns` cells wide shows them: cut at the cell
// where the right edge falls, wide characters taking two cells; control
// characters, which draw nothing, left out.
std::vector<std::string> Clipped(std::vector<std::string> lines, double columns) {
  for (auto& line : lines) {
    std::string out;
    double cells = 0;
    for (std::size_t i = 0; i < line.size() && cells < columns;) {
      UChar32 c = 0;
      const std::size_t start = i;
      U8_NEXT(reinterpret_cast<const uint8_t*>(line.data()), i, line.size(), c);
      if (u_charType(c) == U_CONTROL_CHAR) continue;
      const auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
      cells += width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
      out.append(line, start, i - start);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    line = out;
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

std::string WithoutBlanks(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The ideographic space too, which a page draws as a blank cell.
    if (s.compare(i, 3, "\xE3\x80\x80") == 0) {
      i += 2;
      continue;
    }
    if (s[i] != ' ' && s[i] != '\n' && s[i] != '\f') out.push_back(s[i]);
  }
  return out;
}

struct Case {
  const char* file;  // under the real documents' folder
  Settings settings;
  // Latin text on the grid compares line by line; East Asian text, whose
  // wide characters pdftotext may space out, as the characters in order.
  bool line_by_line;
};

class OutputFilter : public ::testing::TestWithParam<Case> {};

TEST_P(OutputFilter, ThePdfHasThePagesAndTheTextOfTheTextOutput) {
  const Case& c = GetParam();
  const std::string source = std::string(KXV_REALDATA_DIR) + "/" + c.file;
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no real documents here: " << source;
  KXV_NEED_TOOL("pdftotext");
  KXV_NEED_TOOL("pdfinfo");
  std::string bytes = ReadFile(source);
  // A file whose lines end in CR alone is read with CR as a line end, as
  // kxview reads it.
  if (bytes.find('\n') == std::string::npos) {
    for (char& b : bytes) {
      if (b == '\r') b = '\n';
    }
  }
  ScratchDir dir;
  const std::string pdf = dir.File("doc.pdf");
  const std::string txt = dir.File("doc.txt");
  auto pdf_sink = Open(bdt::OutputFormat::kPdf, pdf);
  auto txt_sink = Open(bdt::OutputFormat::kText, txt);
  ASSERT_TRUE(pdf_sink && txt_sink);
  RenderWithFilter(bytes, c.settings, pdf_sink.get());
  RenderWithFilter(bytes, c.settings, txt_sink.get());
  std::string error;
  ASSERT_TRUE(pdf_sink->Finish(&error)) << error;
  ASSERT_TRUE(txt_sink->Finish(&error)) << error;

  std::vector<std::string> pages;
  std::istringstream in(ReadFile(txt));
  for (std::string page; std::getline(in, page, '\f');) pages.push_back(page);
  ASSERT_GT(pages.size(), 0u);
  ASSERT_EQ(pdf_sink->PagesEmitted(), pages.size());
  const auto info = RunTool("pdfinfo " + Quote(pdf));
  ASSERT_TRUE(info);
  EXPECT_EQ(PdfInfoField(*info, "Pages"), std::to_string(pages.size()));

  // The grid of the font the filter starts in: 12 per inch, or the
  // point-size font's own width.
  const double pitch = c.settings.point_size == 0  ? 6.0
                       : c.settings.font_id == 416 ? c.settings.point_size * 1233.0 / 2048
                                                   : c.settings.point_size / 2.0;
  const std::size_t margin = MarginColumns(36, pitch);
  const double columns = (612 - 36) / pitch;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    SCOPED_TRACE("page " + std::to_string(k + 1));
    const auto text = PdfPageText(pdf, static_cast<int>(k + 1), pitch);
    ASSERT_TRUE(text);
    if (c.line_by_line) {
      EXPECT_EQ(PageLines(*text, margin), Clipped(PageLines(pages[k]), columns));
    } else {
      EXPECT_EQ(WithoutBlanks(*text), WithoutBlanks(Joined(Clipped(PageLines(pages[k]), columns))));
    }
  }
}

TEST_P(OutputFilter, EveryGlyphComesFromAnEmbeddedFont) {
  const Case& c = GetParam();
  const std::string source = std::string(KXV_REALDATA_DIR) + "/" + c.file;
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no real documents here: " << source;
  KXV_NEED_TOOL("pdffonts");
  ScratchDir dir;
  const std::string pdf = dir.File("doc.pdf");
  auto sink = Open(bdt::OutputFormat::kPdf, pdf);
  ASSERT_TRUE(sink);
  RenderWithFilter(ReadFile(source), c.settings, sink.get());
  ASSERT_TRUE(sink->Finish(nullptr));
  const auto fonts = RunTool("pdffonts " + Quote(pdf));
  ASSERT_TRUE(fonts);
  std::istringstream in(*fonts);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  int count = 0;
  while (std::getline(in, line)) {
    SCOPED_TRACE(line);
    ++count;
    // "emb" is the third column from the end but two: name type... emb sub uni id gen.
    std::istringstream cols(line);
    std::vector<std::string> fields;
    for (std::string f; cols >> f;) fields.push_back(f);
    ASSERT_GE(fields.size(), 6u);
    EXPECT_EQ(fields[fields.size() - 5], "yes");
    EXPECT_EQ(fields[fields.size() - 3], "yes") << "no text mapping";
  }
  EXPECT_GT(count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    RealDocuments, OutputFilter,
    ::testing::Values(Case{"rfc/rfc1951.txt", {1252, 416, 10}, true},
                      Case{"rfc/rfc793_crlf.txt", {1252, 416, 0}, true},
                      Case{"reports/coreutils-pr__GPL-3.pr-f.txt", {1252, 416, 10}, true},
                      Case{
                          "manpages/tar.1.groff-utf8-paged-overstrike.txt", {65001, 416, 10}, true},
                      Case{"codepages/fdnls__BLOCEK2.RU", {866, 416, 10}, true},
                      Case{"codepages/uchardet__el_iso-8859-7.txt", {28597, 416, 10}, true},
                      Case{"codepages/chardet__SHIFT_JIS__ude_1.txt", {932, 53248, 10}, false},
                      Case{"codepages/uchardet__ko_uhc.smi", {949, 53559, 10}, false},
                      Case{"codepages/uchardet__zh_gb18030.txt", {54936, 54327, 10}, false},
                      Case{"codepages/chardet__Big5__ude_1.txt", {950, 54583, 10}, false}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name = std::filesystem::path(info.param.file).stem().string();
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace kxv::test

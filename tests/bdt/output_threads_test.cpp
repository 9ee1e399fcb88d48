// PDF outputs on several threads at once: each gives the file it gives
// alone, and every size of a face is embedded as one font.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/bdt/output_pdf_util.h"

namespace kxv::test {
namespace {

// Pages in three pitches of the regular face and one of the bold, with
// Latin and Japanese text and a highlight.
void DrawMixed(bdt::OutputSink* sink, int seed) {
  OutputDriver d(sink);
  d.BindFonts(416);
  BDT_DOC_Begin(d.h());
  for (int page = 0; page < 6; ++page) {
    const std::u16string n = u"page " + std::u16string(1, static_cast<char16_t>(u'0' + page));
    // The local font id at the end of this call runs 1, 3, 5, 1, 3, 6 over the six pages: 1 + 2 *
    // (page % 3) gives the three regular sizes, and the last page adds 1 to reach the bold.
    d.DrawPage(n + u" of thread " + std::u16string(1, static_cast<char16_t>(u'A' + seed)) +
                   u"\nsome \x02highlighted\x03 words\n\u65E5\u672C\u8A9E\n",
               static_cast<uint16_t>(1 + 2 * (page % 3) + (page == 5 ? 1 : 0)));
  }
  BDT_DOC_End(d.h());
}

// The creation date depends on when a file was drawn. With it emptied, two files can be compared
// byte for byte.
std::string WithoutDate(const std::string& pdf) {
  static const std::regex date("/CreationDate \\(D:[0-9Z+'-]+\\)");
  return std::regex_replace(pdf, date, "/CreationDate ()");
}

TEST_F(OutputPdf, EverySizeOfAFaceIsOneEmbeddedFont) {
  const std::string pdf = dir.File("sizes.pdf");
  std::string error;
  auto sink = bdt::OpenOutput(PdfOptions(pdf), &error);
  ASSERT_NE(sink, nullptr) << error;
  DrawMixed(sink.get(), 0);
  ASSERT_TRUE(sink->Finish(&error)) << error;
  const auto fonts = RunTool("pdffonts " + Quote(pdf));
  ASSERT_TRUE(fonts);
  // A face shown by one-byte and by two-byte codes is two fonts of one
  // subset, which has one name.
  std::set<std::string> regular;
  std::set<std::string> bold;
  std::istringstream in(*fonts);
  for (std::string line; std::getline(in, line);) {
    const std::string name = line.substr(0, line.find(' '));
    if (name.size() > 7 && name.substr(7) == "DejaVuSansMono") regular.insert(name);
    if (name.size() > 7 && name.substr(7) == "DejaVuSansMono-Bold") bold.insert(name);
  }
  EXPECT_EQ(regular.size(), 1u) << *fonts;
  EXPECT_EQ(bold.size(), 1u) << *fonts;
  // The subset is embedded once for each face.
  std::size_t programs = 0;
  const std::string file = ReadFile(pdf);
  for (std::size_t at = file.find("/FontFile"); at != std::string::npos;
       at = file.find("/FontFile", at + 1)) {
    ++programs;
  }
  EXPECT_EQ(programs, 4u) << "DejaVu Sans Mono, its bold, and the two weights of the CJK face";
}

TEST_F(OutputPdf, OutputsOnThreadsAtOnceGiveTheFilesOfOneThread) {
  constexpr int kThreads = 6;
  // These files are drawn one after another before any thread starts, and serve as the reference
  // for the second round.
  std::vector<std::string> alone(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    const std::string pdf = dir.File("alone" + std::to_string(t) + ".pdf");
    std::string error;
    auto sink = bdt::OpenOutput(PdfOptions(pdf), &error);
    ASSERT_NE(sink, nullptr) << error;
    DrawMixed(sink.get(), t);
    ASSERT_TRUE(sink->Finish(&error)) << error;
    alone[static_cast<std::size_t>(t)] = WithoutDate(ReadFile(pdf));
  }
  // The vector has its full size before the threads start and is not resized while they run, so
  // each thread can write its own element without a lock.
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. The rest
    // is captured by reference and has to live until the joins below.
    threads.emplace_back([&, t] {
      std::string& error = errors[static_cast<std::size_t>(t)];
      auto sink =
          bdt::OpenOutput(PdfOptions(dir.File("together" + std::to_string(t) + ".pdf")), &error);
      if (sink == nullptr) return;
      DrawMixed(sink.get(), t);
      // Failures are stored as text and checked on the main thread after the joins. The fallback
      // text keeps a failed Finish visible even when it gives no message.
      if (!sink->Finish(&error) && error.empty()) error = "Finish failed";
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(errors[static_cast<std::size_t>(t)], "");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole PDFs into the log.
    EXPECT_TRUE(WithoutDate(ReadFile(dir.File("together" + std::to_string(t) + ".pdf"))) ==
                alone[static_cast<std::size_t>(t)])
        << "the file drawn beside other threads differs from the one drawn alone";
  }
}

}  // namespace
}  // namespace kxv::test

// Plain text: the runs of every page as UTF-8, a line feed for every move
// down a line and a form feed after every page. Each line is laid out in
// the printer's cells (bdt/text_line.h): a tab becomes the blanks up to
// its stop, and a move back to the margin or one cell back overprints.
// Fonts, struck styles and highlights leave no mark; text beyond the
// page edge is kept, and so are its tab stops.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bdt/include/kxv/code_points.h"
#include "bdt/include/kxv/output.h"
#include "bdt/output/output_file.h"
#include "bdt/output/text_line.h"

namespace kxv::bdt {

namespace {

class TextSink final : public OutputSink {
 public:
  bool Open(const OutputTarget& target, std::string* error) {
    if (!file_.Open(target)) {
      *error = file_.error();
      return false;
    }
    return true;
  }

  void BeginPage() override {
    if (finished_) return;
    if (page_open_) EndPage();
    page_open_ = true;
  }

  void EndPage() override {
    if (!page_open_) return;
    page_open_ = false;
    EndLine("\f");
    ++pages_;
  }

  void MoveBaseline(int32_t /*advance*/) override {
    if (page_open_) EndLine("\n");
  }

  // The filter moves inline only back to the left margin.
  void MoveInline(uint32_t /*inline_pos*/) override {
    if (page_open_) line_.ToStart();
  }
  void MoveToTabStop(uint32_t /*margin*/) override {
    if (page_open_) line_.Tab();
  }
  void MoveBackCell(uint32_t /*margin*/) override {
    if (page_open_) line_.Back();
  }

  void WriteRun(std::u16string_view units, bool /*highlighted*/) override {
    if (page_open_) line_.Put(units);
  }

  bool Finish(std::string* error) override {
    if (!finished_) {
      EndPage();
      finished_ = true;
      file_.Close();
    }
    if (!file_.error().empty()) {
      if (error != nullptr) *error = file_.error();
      return false;
    }
    return true;
  }

  std::vector<std::string> Files() const override { return {file_.path()}; }
  uint32_t PagesEmitted() const override { return pages_; }

 private:
  void EndLine(const char* end) {
    utf8_.clear();
    line_.TakeUtf8(utf8_);
    utf8_ += end;
    file_.Write(utf8_.data(), utf8_.size());
  }

  OutputFile file_;
  TextLine line_;
  std::string utf8_;  // reused for every line
  bool page_open_ = false;
  bool finished_ = false;
  uint32_t pages_ = 0;
};

}  // namespace

std::unique_ptr<OutputSink> MakeTextSink(const OutputOptions& options, std::string* error) {
  auto sink = std::make_unique<TextSink>();
  if (!sink->Open(OneTarget(options), error)) return nullptr;
  return sink;
}

}  // namespace kxv::bdt

#include "viewer/document/file_settings.h"

#include "host/code_pages.h"
#include "viewer/common/error.h"
#include "viewer/document/decode_sample.h"

namespace kxv::viewer {

namespace {

// The line feed of `code_page` as a byte: EBCDIC's is 0x25.
uint8_t LineFeedByte(uint16_t code_page) {
  constexpr uint8_t kEbcdicLineFeed = 0x25;
  return DecodeSample(code_page, "\x25") == u"\n" ? kEbcdicLineFeed : uint8_t{'\n'};
}

void CutIntoRecords(InputFile& file, uint32_t length, uint16_t code_page) {
  if (code_page == kCodePageUtf16Be || code_page == kCodePageUtf16Le) {
    throw Error(
        "--record-length cuts records of bytes and cannot cut UTF-16; give the file's "
        "single-byte or EBCDIC code page with --code-page");
  }
  CheckRecordCut(length, file.size());
  file.set_record_cut(RecordCut(length, file.size(), LineFeedByte(code_page)));
}

}  // namespace

FileSettings SettingsForFile(InputFile& file, const LayoutSettings& asked) {
  FileSettings out;
  out.code_page = ChooseCodePage(file, asked);
  if (asked.record_length) CutIntoRecords(file, *asked.record_length, out.code_page.code_page);
  out.form = ChooseForm(file, out.code_page.code_page, asked);
  out.settings = WithForm(WithCodePage(asked, out.code_page), out.form);
  return out;
}

FileReading ReadingOf(const FileSettings& decided) {
  return {decided.settings.code_page, decided.settings.lines_per_page};
}

LayoutSettings SettingsWithReading(InputFile& file, const LayoutSettings& asked,
                                   const FileReading& reading) {
  LayoutSettings out = asked;
  out.code_page = reading.code_page;
  out.lines_per_page = reading.lines_per_page;
  // The records are cut in the code page ChooseCodePage chose: the one
  // asked for, else a byte-order mark's (the file's first bytes), else
  // the one decided.
  if (asked.record_length) {
    const uint16_t code_page = asked.code_page ? EffectiveCodePage(asked) : FileCodePage(file, out);
    CutIntoRecords(file, *asked.record_length, code_page);
  }
  return out;
}

}  // namespace kxv::viewer

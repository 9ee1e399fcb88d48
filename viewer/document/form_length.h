// The form a file was printed for, found from the file itself: the lines
// per page the filter is given when --lines-per-page is left to auto.
//
// 60 lines, the printer's own, unless the file shows a longer form: form
// feeds that end pages of more than 60 lines, all of much the same length
// (as pr -f and groff make them), give the length that holds them; a file
// without form feeds that is cut into pages of equal length whose ends
// are blank (as pr makes them without -f) gives that length. Only the
// file's start is read, never the whole of a long file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/document/file_io.h"
#include "viewer/document/settings.h"

namespace kxv::viewer {

// How much of a file the look at its form reads.
constexpr uint32_t kFormHeadBytes = 4u << 20;

// The printer's form when the file shows none, and the longest one found.
constexpr uint16_t kDefaultForm = 60;
constexpr uint16_t kLongestForm = 132;

enum class FormSource {
  kAsked,      // --lines-per-page
  kFormFeeds,  // pages between form feeds longer than the default
  kPeriod,     // equal pages padded with blank lines, no form feed
  kDefault,
};

// "asked", "form feeds", "blank-padded pages", "default".
const char* FormSourceName(FormSource source);

struct FormChoice {
  uint16_t lines = kDefaultForm;
  FormSource source = FormSource::kDefault;
  std::string reason;  // "66 lines: pages of 61 to 66 lines between form feeds"
};

// The form that `text` (the file's decoded start, `whole` when it is all
// of the file) shows.
FormChoice FindForm(std::u16string_view text, bool whole);

// The form for `file`, read in `code_page`, under `settings`.
FormChoice ChooseForm(InputFile& file, uint16_t code_page, const LayoutSettings& settings);

// `settings` with the form's lines per page asked for.
LayoutSettings WithForm(const LayoutSettings& settings, const FormChoice& form);

// How page `page` of `pages` ended: at a form feed, at the form's length,
// or at the end of the file; `next_start` is the byte where the next page
// begins (in the filter's positions). Asked for the pages in order, it
// reads the file a block at a time, not once a page.
enum class PageEnd { kFormFeed, kFormLength, kCarriageControl, kEndOfFile };
const char* PageEndName(PageEnd end);  // "form feed", "form length", "end of file"

class PageEnds {
 public:
  PageEnds(InputFile& file, uint16_t code_page);
  PageEnd Of(uint32_t page, uint32_t pages, uint32_t next_start);

 private:
  // The byte at filter position `pos`, or nothing past the end.
  std::optional<uint8_t> ByteAt(uint32_t pos);

  InputFile& file_;
  bool utf16_le_;
  bool utf16_be_;
  // With ASA carriage control, the code page's bytes of the control '1'
  // (a new page) and of the line feed before it.
  std::optional<uint8_t> new_page_;
  uint8_t line_feed_ = '\n';
  std::vector<uint8_t> block_;
  uint32_t block_start_ = 0;
  uint32_t block_size_ = 0;
};

}  // namespace kxv::viewer

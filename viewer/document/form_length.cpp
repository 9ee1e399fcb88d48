#include "viewer/document/form_length.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/code_pages.h"
#include "viewer/document/decode_sample.h"
#include "viewer/document/line_ends.h"

namespace kxv::viewer {

namespace {

// Pages between form feeds make a form when at least half of them are
// longer than the default and within this many lines of the longest: the
// rest are short last pages of a chapter or of the document.
constexpr uint32_t kFormSlack = 8;
// The blank lines at least that part two pages of a form without form
// feeds (pr leaves 5 at the foot and 2 at the head).
constexpr uint32_t kPerforationBlanks = 4;
// How much of the file the look at the pages' ends reads at once.
constexpr uint32_t kPageEndBlock = 64u << 10;

// The first line feed or form feed in [p, end), or end: once a line holds
// text, nothing else in it counts, and most of a page is such text.
const char16_t* FindLineEnd(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi16(u'\n');
  const __m128i ff = _mm_set1_epi16(u'\f');
  while (end - p >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto mask = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, ff))));
    if (mask != 0) return p + (__builtin_ctz(mask) >> 1);
    p += 8;
  }
#endif
  while (p != end && *p != u'\n' && *p != u'\f') ++p;
  return p;
}

FormChoice Found(uint16_t lines, FormSource source, std::string why) {
  FormChoice form;
  form.lines = lines;
  form.source = source;
  form.reason = fmt::format("{} lines: {}", lines, why);
  return form;
}

FormChoice ByFormFeeds(const std::vector<uint32_t>& pages) {
  const uint32_t longest = *std::max_element(pages.begin(), pages.end());
  if (longest <= kDefaultForm) {
    return Found(kDefaultForm, FormSource::kDefault,
                 fmt::format("the printer's; no page between form feeds is longer (the longest "
                             "has {} lines)",
                             longest));
  }
  const auto near = static_cast<std::size_t>(std::count_if(
      pages.begin(), pages.end(), [&](uint32_t n) { return n + kFormSlack >= longest; }));
  const auto longer = static_cast<std::size_t>(
      std::count_if(pages.begin(), pages.end(), [](uint32_t n) { return n > kDefaultForm; }));
  if (longer * 2 < pages.size()) {
    return Found(kDefaultForm, FormSource::kDefault,
                 fmt::format("the printer's; most pages between form feeds are no longer (the "
                             "longest has {} lines)",
                             longest));
  }
  if (longest > kLongestForm || near * 2 < pages.size()) {
    return Found(kDefaultForm, FormSource::kDefault,
                 fmt::format("the printer's; the form feeds part sections of 0 to {} lines, "
                             "not pages of one form",
                             longest));
  }
  const uint32_t shortest = *std::min_element(pages.begin(), pages.end());
  return Found(static_cast<uint16_t>(longest), FormSource::kFormFeeds,
               fmt::format("pages of {} to {} lines between form feeds", shortest, longest));
}

// `blank` holds, for every line, whether it is blank.
FormChoice ByPeriod(const std::vector<bool>& blank) {
  const auto lines = static_cast<uint32_t>(blank.size());
  // Each run of blank lines inside the text: where it begins and where
  // the text goes on.
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (uint32_t i = 0; i < lines;) {
    if (!blank[i]) {
      ++i;
      continue;
    }
    const uint32_t start = i;
    while (i < lines && blank[i]) ++i;
    if (start > 0 && i < lines && i - start >= kPerforationBlanks) runs.emplace_back(start, i);
  }
  const FormChoice none = Found(kDefaultForm, FormSource::kDefault, "the printer's");
  if (runs.size() < 2) return none;
  const uint32_t period = runs[1].second - runs[0].second;
  if (period <= kDefaultForm || period > kLongestForm) return none;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (k > 0 && runs[k].second - runs[k - 1].second != period) return none;
    // The page boundary of the period lies inside the run.
    const uint32_t boundary = static_cast<uint32_t>(k + 1) * period;
    if (boundary <= runs[k].first || boundary > runs[k].second) return none;
  }
  return Found(static_cast<uint16_t>(period), FormSource::kPeriod,
               fmt::format("no form feeds, and pages of {} lines ending in blank lines", period));
}

}  // namespace

const char* FormSourceName(FormSource source) {
  switch (source) {
    case FormSource::kAsked:
      return "asked";
    case FormSource::kFormFeeds:
      return "form feeds";
    case FormSource::kPeriod:
      return "blank-padded pages";
    case FormSource::kDefault:
      break;
  }
  return "default";
}

FormChoice FindForm(std::u16string_view text, bool whole) {
  std::vector<uint32_t> pages;  // line feeds of each page a form feed ends
  std::vector<bool> blank;      // of each line, without form feeds
  uint32_t lines = 0;
  bool line_blank = true;
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p != end) {
    const char16_t u = *p++;
    if (u == u'\f') {
      pages.push_back(lines);
      lines = 0;
      line_blank = true;
    } else if (u == u'\n') {
      ++lines;
      if (pages.empty()) blank.push_back(line_blank);
      line_blank = true;
    } else if (u != u' ' && u != u'\t' && u != u'\r') {
      // Text: the line is not blank, and only its end counts now.
      line_blank = false;
      p = FindLineEnd(p, end);
    }
  }
  // A page that the end of the text cuts counts where it is the file's
  // last: a page then of that many lines or more.
  if (!pages.empty()) {
    if (!whole && lines > 0) pages.push_back(lines);
    return ByFormFeeds(pages);
  }
  return ByPeriod(blank);
}

FormChoice ChooseForm(InputFile& file, uint16_t code_page, const LayoutSettings& settings) {
  if (settings.lines_per_page) {
    const uint16_t lines = *settings.lines_per_page == 0 ? kDefaultForm : *settings.lines_per_page;
    return Found(lines, FormSource::kAsked, "asked for with --lines-per-page");
  }
  LayoutSettings read = settings;
  read.code_page = code_page;
  DecideLineEnds(file, read);
  // Read into room that is not zeroed first, as the code page's look does.
  const uint32_t wanted = std::min(file.size(), kFormHeadBytes);
  const auto room = std::make_unique_for_overwrite<char[]>(wanted);
  const std::string_view head(room.get(), file.ReadAsFilter(0, wanted, room.get()));
  return FindForm(DecodeSample(code_page, head), head.size() == file.size());
}

LayoutSettings WithForm(const LayoutSettings& settings, const FormChoice& form) {
  LayoutSettings out = settings;
  if (form.source != FormSource::kDefault) out.lines_per_page = form.lines;
  return out;
}

const char* PageEndName(PageEnd end) {
  switch (end) {
    case PageEnd::kFormFeed:
      return "form feed";
    case PageEnd::kFormLength:
      return "form length";
    case PageEnd::kCarriageControl:
      return "carriage control";
    case PageEnd::kEndOfFile:
      break;
  }
  return "end of file";
}

PageEnds::PageEnds(InputFile& file, uint16_t code_page)
    : file_(file),
      utf16_le_(code_page == kCodePageUtf16Le),
      utf16_be_(code_page == kCodePageUtf16Be),
      // No larger than the file: a small file zeroes no more.
      block_(std::max<uint32_t>(1, std::min(kPageEndBlock, file.filter_size()))) {
  if (file.asa_carriage_control() && !utf16_le_ && !utf16_be_) {
    // EBCDIC's are 0xF1 and 0x25.
    const bool ebcdic = DecodeSample(code_page, "\xF1\x25") == u"1\n";
    new_page_ = ebcdic ? uint8_t{0xF1} : uint8_t{'1'};
    line_feed_ = ebcdic ? uint8_t{0x25} : uint8_t{'\n'};
  }
}

std::optional<uint8_t> PageEnds::ByteAt(uint32_t pos) {
  if (pos < block_start_ || pos - block_start_ >= block_size_) {
    block_start_ = pos;
    block_size_ = file_.ReadStream(pos, static_cast<uint32_t>(block_.size()), block_.data());
    if (block_size_ == 0) return std::nullopt;
  }
  return block_[pos - block_start_];
}

PageEnd PageEnds::Of(uint32_t page, uint32_t pages, uint32_t next_start) {
  if (page + 1 >= pages || next_start == 0) return PageEnd::kEndOfFile;
  // A page begins right after the form feed or the line feed that ended
  // the page before it.
  if (utf16_le_ || utf16_be_) {
    if (next_start < 2) return PageEnd::kFormLength;
    const std::optional<uint8_t> first = ByteAt(next_start - 2);
    const std::optional<uint8_t> second = ByteAt(next_start - 1);
    if (!first || !second) return PageEnd::kFormLength;
    const bool ff = utf16_le_ ? *first == 0x0C && *second == 0 : *first == 0 && *second == 0x0C;
    return ff ? PageEnd::kFormFeed : PageEnd::kFormLength;
  }
  // What the scan's reads showed, when they were kept.
  if (!new_page_) {
    if (const std::optional<bool> ff = file_.FormFeedAt(next_start - 1)) {
      return *ff ? PageEnd::kFormFeed : PageEnd::kFormLength;
    }
  }
  const std::optional<uint8_t> before = ByteAt(next_start - 1);
  // A page that a carriage control began starts right after its '1'.
  if (new_page_ && before == new_page_ && next_start >= 2) {
    const std::optional<uint8_t> end = ByteAt(next_start - 2);
    if (end == line_feed_) return PageEnd::kCarriageControl;
  }
  return before && *before == 0x0C ? PageEnd::kFormFeed : PageEnd::kFormLength;
}

}  // namespace kxv::viewer

// One document opened in the filter: the filter library, a host context,
// a rendering context drawing into a sink, the filter object over the
// file, the layout settings applied, the file scanned into pages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bdt/output/page_sink.h"
#include "filter/flt_base.h"
#include "filter/page_state.h"
#include "host/handles.h"
#include "viewer/document/file_io.h"
#include "viewer/document/filter_loader.h"
#include "viewer/document/settings.h"

namespace kxv::viewer {

struct Hit {
  uint32_t page = 0;    // from 0
  uint32_t offset = 0;  // byte position of the hit's first character
};

class Session {
 public:
  // Loads the filter, makes the contexts and the filter object, applies
  // the settings, opens and scans the file. `sink` (not owned) receives
  // what is drawn; it may be null. Throws Error.
  Session(InputFile& file, const LayoutSettings& settings, kxv::bdt::PageSink* sink);
  // A session for another thread: `file` is the document of `scanned`
  // opened again, with the same settings. It is opened but not scanned; it
  // takes the page records of `scanned` instead, so that it draws and
  // finds every page as `scanned` does, and it leaves the trace as it is.
  // `scanned` must not draw or search while this is made. Only the records
  // of `pages` are taken when it is not empty: a session that draws a part
  // of the document needs no others, and its list then holds memory for
  // those alone. Throws Error.
  Session(InputFile& file, const LayoutSettings& settings, kxv::bdt::PageSink* sink,
          const Session& scanned, std::span<const uint32_t> pages = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  uint32_t page_count() const { return page_count_; }
  // The memory the page records and the drawing may take, in bytes.
  uint64_t memory_budget() const { return budget_; }
  uint16_t code_page() const { return code_page_; }
  // Characters of the file that the scan could not decode (U+FFFD).
  uint64_t undecodable() const { return undecodable_; }

  // The printer state at the start of `page` (from 0), as the scan stored it.
  PageState Record(uint32_t page) const;

  // Draws `count` pages from `first_page` (from 0) on into the sink.
  void Render(uint32_t first_page, uint32_t count = 1);

  // Every later Render draws the hits of `text` highlighted.
  void SetHighlight(const std::u16string& text, bool ignore_case);

  // The first hit at or after the start of `first_page`, or nothing. The
  // search text stays set, so that a later Render highlights its hits.
  std::optional<Hit> Find(uint32_t first_page, const std::u16string& text,
                          bool ignore_case, bool ignore_accents);

  // Sets the search text as Find does, for the highlight of later
  // renders, without looking for a hit.
  void SetSearch(const std::u16string& text, bool ignore_case, bool ignore_accents);

  // The byte positions of the first `count` hits of `text` on `page`
  // (from 0), in the order the drawing highlights them: a hit begins after
  // the one before it ends. Fewer when the page holds fewer. The page's
  // record is as the scan left it afterwards.
  std::vector<uint32_t> PageHitOffsets(uint32_t page, std::size_t count,
                                       const std::u16string& text, bool ignore_case,
                                       bool ignore_accents);

  void set_sink(kxv::bdt::PageSink* sink);

 private:
  // Both public constructors: scanned, or taking the records of `scanned`.
  Session(InputFile& file, const LayoutSettings& settings, kxv::bdt::PageSink* sink,
          const Session* scanned, std::span<const uint32_t> pages);
  // Opens the file; scans it, or takes the records of `scanned`.
  void Open(const LayoutSettings& settings, const Session* scanned,
            std::span<const uint32_t> pages);
  void TakeRecords(const Session& scanned, std::span<const uint32_t> pages);
  void Release();
  HList PageList() const;
  uint32_t HitOffset(uint32_t page, const std::u16string& text);
  // Throws Error when the file could not be read as it was.
  void CheckFile() const;

  InputFile& file_;
  kxv::bdt::PageSink* sink_;
  FilterLibrary library_;
  HSess sess_ = nullptr;
  HBdt bdt_ = nullptr;
  FltBase* flt_ = nullptr;
  uint16_t code_page_ = 0;
  uint32_t page_count_ = 0;
  uint64_t budget_ = 0;  // bytes the page records may take
  uint64_t undecodable_ = 0;
  std::u16string highlight_;
  std::vector<std::string> messages_;  // shown to the user by the filter
};

}  // namespace kxv::viewer

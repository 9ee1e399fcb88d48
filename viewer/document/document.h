// A document opened in the filter: the file scanned into pages under a
// layout, whose pages are drawn into a sink and searched. Every host of
// the filter (kxview's commands, the server, the tests) reaches the
// filter through it; what the filter is made of stays behind it.
//
// A document is used by one thread at a time. For another thread,
// ForThread makes a document over the same scan: it shares the page
// records of this one, read-only, instead of scanning again or copying
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bdt/include/kxv/page_sink.h"
#include "host/printer_state.h"
#include "viewer/document/emulation.h"
#include "viewer/document/file_io.h"
#include "viewer/document/settings.h"

namespace kxv {

struct Hit {
  uint32_t page = 0;    // from 0
  uint32_t offset = 0;  // byte position of the hit's first character
};

// How far a scan has come.
struct ScanProgress {
  uint64_t bytes = 0;  // of the file read by the scan so far
  uint64_t total = 0;  // to read: the file as the filter reads it
  uint32_t pages = 0;  // begun so far
};

// Told of a scan's progress between the blocks it reads: at its first
// block and then at the first read past each kScanProgressStep bytes more
// (the read that finds the end too), on the scanning thread, so that it
// costs the scan a comparison per block. Answering
// false stops the scan, and the document is not made.
using ScanObserver = std::function<bool(const ScanProgress&)>;
constexpr uint64_t kScanProgressStep = 4u << 20;

class Document {
 public:
  // Loads the filter, makes the contexts and the filter object, applies
  // `settings`, opens `file` (not owned; it outlives the document) and
  // scans it, telling `observer` (when given) how far it has come. `sink`
  // (not owned) receives what is drawn; it may be null.
  // Throws viewer::Error, saying what went wrong and what to do, also
  // when the observer stopped the scan.
  Document(viewer::InputFile& file, const viewer::LayoutSettings& settings, bdt::PageSink* sink,
           ScanObserver observer = {});
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // A document for another thread: `file` is this document's file opened
  // again, read with the same settings. It is opened but not scanned: it
  // reads the page records of this one, shared and never written, so that
  // it draws and finds every page as this one does, and it leaves the
  // trace as it is. When `pages` is not empty it answers the records of
  // those pages alone (and of those it draws itself): a document that
  // draws a part of the document needs no others. This document must not
  // draw or search while this is made; afterwards each goes its own way,
  // and the new one may outlive this one.
  // Throws viewer::Error.
  Document ForThread(viewer::InputFile& file, bdt::PageSink* sink,
                     std::span<const uint32_t> pages = {}) const;

  uint32_t page_count() const;
  // The memory the page records and the drawing may take, in bytes.
  uint64_t memory_budget() const;
  // The code page the filter decodes the file with: its byte-order mark's,
  // else the one of the settings (see viewer/document/code_page_choice.h).
  uint16_t code_page() const;
  // Characters of the file that the scan could not decode (U+FFFD).
  uint64_t undecodable() const;
  // The printer's command set the filter reads the file with, and why.
  const viewer::EmulationChoice& emulation() const;
  const viewer::LayoutSettings& settings() const;
  viewer::InputFile& file() const;

  // The printer state at the start of `page` (from 0), as the scan stored
  // it. Throws viewer::Error for a page past the last or without a record.
  PrinterState Record(uint32_t page) const;

  // Draws `count` pages from `first_page` (from 0) on into the sink.
  void Draw(uint32_t first_page, uint32_t count = 1);
  // Later drawing goes into `sink` (not owned; may be null).
  void SetSink(bdt::PageSink* sink);

  // Every later Draw draws the hits of `text` highlighted; an empty text
  // highlights nothing.
  void SetHighlight(const std::u16string& text, bool ignore_case);

  // The first hit at or after the start of `first_page`, or nothing. The
  // search text stays set, so that a later Draw highlights its hits.
  std::optional<Hit> FindNext(uint32_t first_page, const std::u16string& text, bool ignore_case,
                              bool ignore_accents);

  // Sets the search text as FindNext does, for the highlight of later
  // drawing, without looking for a hit.
  void SetSearch(const std::u16string& text, bool ignore_case, bool ignore_accents);

  // The units of `text` as the match rule compares it (normalised): the
  // units a hit shows, however many the file spends on its strikes.
  std::size_t HitUnits(const std::u16string& text) const;
  // The byte positions of the first `count` hits of `text` on `page`
  // (from 0), in the order the drawing highlights them: a hit begins after
  // the one before it ends. Fewer when the page holds fewer. The page's
  // record is as the scan left it afterwards.
  std::vector<uint32_t> PageHitOffsets(uint32_t page, std::size_t count, const std::u16string& text,
                                       bool ignore_case, bool ignore_accents);

 private:
  struct Impl;
  explicit Document(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kxv

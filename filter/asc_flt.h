// The ASCII filter object: the host's filter interface over the matcher,
// the interpreter and the reader, which hold the whole state of a document
// being shown. The operations of the table forward to them; the names of
// the host's interface stay those of the host.
#pragma once

#include <cstdint>

#include "host/flt_base.h"
#include "search/matcher.h"

#define KXV_HIDDEN __attribute__((visibility("hidden")))

class KXV_HIDDEN AscFlt : public FltBase, public kxv::Matcher {
 public:
  AscFlt(uint16_t file, HBdt bdt, HSess sess, FltIo* io);
  ~AscFlt() override;

  // Operations of the table (host/flt_base.h gives their places).
  uint16_t CvtFile() override;                                            // render/driver
  uint16_t GetFilterCode() override;                                      // filter/asc_flt
  uint32_t GetPos(uint32_t value, uint32_t* out) override;                // filter/asc_flt
  uint16_t SetSearchText(const char16_t* text, uint32_t flags) override;  // search/match
  uint16_t OpenFile(uint32_t ignored) override;                           // filter/open_file
  uint16_t SetFile(uint16_t file) override;                               // filter/asc_flt
  uint16_t ScnFile() override;                                            // render/scan
  uint16_t Search(const char16_t* text, uint32_t flags, uint32_t ignored,
                  uint32_t option) override;  // search/search
  void SetPointSize(uint16_t size) override;  // filter/layout_settings
  void SetFontId(uint16_t id) override;
  void SetFontName(const char16_t* name) override;
  void SetCodePage(uint16_t code_page) override;
  void SetEmulation(uint32_t emulation) override;
  void SetMarginLeft(uint32_t pos) override;
  void SetLinesPerInch(uint16_t lpi) override;
  void SetLinesPerPage(uint16_t lines) override;
  uint16_t SetPos(uint32_t page, uint32_t ignored) override;  // render/page_records
  void SetMarginTop(uint32_t pos) override;
};

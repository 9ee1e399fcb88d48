// The ASCII filter object: the whole state of a document being shown.
//
// Fields are public and in the documented order so that the object's
// layout is plain to read; only the filter's own code changes them.
#pragma once

#include <cstdint>

#include "filter/flt_base.h"
#include "filter/page_state.h"

#define KXV_HIDDEN __attribute__((visibility("hidden")))

class KXV_HIDDEN AscFlt : public FltBase {
 public:
  static constexpr uint32_t kBlockBytes = 16384;  // one read of the file
  static constexpr uint16_t kRunUnits = 1024;     // the text run
  static constexpr uint16_t kFontNameUnits = 36;  // face name incl. the zero

  AscFlt(uint16_t file, HBdt bdt, HSess sess, FltIo* io);
  ~AscFlt() override;

  // Operations of the table (filter/flt_base.h gives their places).
  uint16_t CvtFile() override;                                  // render/driver
  uint16_t GetFilterCode() override;                            // filter/asc_flt
  uint32_t GetPos(uint32_t value, uint32_t* out) override;      // input/page_records
  uint16_t SetSearchText(const char16_t* text, uint32_t flags) override;  // search/match
  uint16_t OpenFile(uint32_t ignored) override;                 // input/open_file
  uint16_t SetFile(uint16_t file) override;                     // filter/asc_flt
  uint16_t ScnFile() override;                                  // input/scan
  uint16_t Search(const char16_t* text, uint32_t flags, uint32_t ignored,
                  uint32_t option) override;                    // search/search
  void SetPointSize(uint16_t size) override;                    // filter/layout_settings
  void SetFontId(uint16_t id) override;
  void SetFontName(const char16_t* name) override;
  void SetCodePage(uint16_t code_page) override;
  void SetMarginLeft(uint32_t pos) override;
  void SetLinesPerInch(uint16_t lpi) override;
  void SetLinesPerPage(uint16_t lines) override;
  uint16_t SetPos(uint32_t page, uint32_t ignored) override;    // input/page_records
  void SetMarginTop(uint32_t pos) override;

  // The reader (input/reader.cpp). GetNextChar makes the next unit the
  // current character and advances by n units; 0 delivered, 1 end of file.
  // Bytes that end the file inside a character are one U+FFFD.
  uint16_t GetNextChar(uint16_t n);
  void ReadBlock(uint32_t read_from_file_pos, uint16_t code_page);
  // Puts the reader in the empty state at byte position `pos`.
  void RestartAt(uint32_t pos);
  // Whether nothing but line ends (LF, CR), too few line feeds to fill a
  // page, is left from the reader's position to the end of the file: a
  // page begun there would hold nothing and end with the file. True leaves
  // the reader at the end of the file; false leaves the next unit to fetch
  // where it was.
  bool OnlyBlankLinesLeft();

  // Page records (input/page_records.cpp).
  int32_t SaveState();
  uint16_t RestoreState(const PageState* record);

  // Fonts (render/fonts.cpp).
  void MapFonts();
  void SelectFont();

  // Character dispatch and control codes (render/dispatch.cpp).
  uint16_t DispatchChar();
  uint16_t OnNUL();
  uint16_t OnBS();
  uint16_t OnHT();
  uint16_t OnLF();
  uint16_t OnVT();
  uint16_t OnFF();
  uint16_t OnCR();
  uint16_t OnSO();
  uint16_t OnSI();
  uint16_t OnDC1();
  uint16_t OnDC2();
  uint16_t OnDC3();
  uint16_t OnDC4();
  uint16_t OnPrintable();
  uint16_t FlushRun();
  // Shows the next character without consuming it; false at end of file.
  bool LookAhead();

  // Escape sequences (render/escapes.cpp).
  uint16_t OnESC();

  // The match rule (search/match.cpp).
  uint16_t MatchSearchText();

  // ---- fields, in order ----
  uint16_t usFile;
  HList hPageList = nullptr;
  uint32_t ulPage = 0;
  char16_t usChar = 0;
  const char16_t* pwcChar = nullptr;
  uint8_t* pbRaw = nullptr;
  char16_t* pwcDecoded = nullptr;
  const uint8_t* pbRawNext = nullptr;
  const uint8_t* pbRawEnd = nullptr;
  uint32_t* pulOffsets = nullptr;
  uint16_t usBytesTranslated = 0;
  uint32_t ulLastReadPos = 0;
  uint16_t usLastBytesRead = 0;
  char16_t* pwcSearchNorm = nullptr;
  const char16_t* pwcNext = nullptr;
  uint16_t usLeft = 0;
  uint16_t usDecoded = 0;
  uint16_t usBomLen = 0;
  PageState st{};
  uint16_t usRunLen = 0;
  char16_t* pwcRun = nullptr;
  char16_t awcRun[kRunUnits];
  const char16_t* pwcSearch = nullptr;
  uint16_t usSearchLen = 0;
  uint32_t ulSearchFlags = 0;
  uint32_t fDocBegun = 0;
  char16_t wszFontName[kFontNameUnits] = {};
  uint32_t ulSearchOption = 0;
};

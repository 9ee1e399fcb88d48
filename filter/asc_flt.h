// The ASCII filter object: the whole state of a document being shown.
//
// Fields are public and in the documented order so that the object's
// layout is plain to read; only the filter's own code changes them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/flt_base.h"
#include "host/page_state.h"

#define KXV_HIDDEN __attribute__((visibility("hidden")))

class KXV_HIDDEN AscFlt : public FltBase {
 public:
  static constexpr uint32_t kBlockBytes = 16384;  // one read of the file
  static constexpr uint16_t kRunUnits = 1024;     // the text run
  static constexpr uint16_t kFontNameUnits = 36;  // face name incl. the zero

  AscFlt(uint16_t file, HBdt bdt, HSess sess, FltIo* io);
  ~AscFlt() override;

  // Operations of the table (host/flt_base.h gives their places).
  uint16_t CvtFile() override;                                            // render/driver
  uint16_t GetFilterCode() override;                                      // filter/asc_flt
  uint32_t GetPos(uint32_t value, uint32_t* out) override;                // input/page_records
  uint16_t SetSearchText(const char16_t* text, uint32_t flags) override;  // search/match
  uint16_t OpenFile(uint32_t ignored) override;                           // input/open_file
  uint16_t SetFile(uint16_t file) override;                               // filter/asc_flt
  uint16_t ScnFile() override;                                            // input/scan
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
  uint16_t SetPos(uint32_t page, uint32_t ignored) override;  // input/page_records
  void SetMarginTop(uint32_t pos) override;

  // The reader (input/reader.cpp). GetNextChar makes the next unit the
  // current character and advances by n units; 0 delivered, 1 end of file.
  // Bytes that end the file inside a character are one U+FFFD.
  uint16_t GetNextChar(uint16_t n);
  void ReadBlock(uint32_t read_from_file_pos, uint16_t code_page);
  // The byte position of decoded unit `index` of the block in hand: where
  // its character begins, or the end of the bytes translated for an index
  // at or past the last unit. FPos after a fetch is that of the next unit.
  uint32_t PosOfUnit(uint32_t index) const {
    return index < usDecoded ? ulLastReadPos + pulOffsets[index]
                             : ulLastReadPos + usBytesTranslated;
  }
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
  // Puts `count` units (1 or 2) of one character into the run, which is
  // written first when it holds another style or highlight or is full.
  void AddToRun(const char16_t* units, uint16_t count, uint16_t style, uint32_t hilited);
  // Writes the run, then the character struck over (awcStruck), and
  // moves back over its cell, so that what follows overprints it.
  void WriteStruck();
  // Puts the held unit into the run.
  void CommitHeld();
  // Whether the current unit stands in a highlighted hit; begins a hit
  // when the search text starts at it.
  uint32_t InHighlight();
  // The byte position of the unit `ahead` units after the current one, in
  // the decoded units in hand (their end when none is left there).
  uint32_t UnitPos(uint32_t ahead) const;
  // Shows the next character without consuming it; false at end of file.
  bool LookAhead();

  // Escape sequences (render/escapes.cpp), and those of the ESC/P
  // printer (render/escp.cpp), which OnESC hands the command to.
  uint16_t OnESC();
  uint16_t OnEscp(char16_t command);
  // Reads up to `count` bytes of the file as they stand from FPos on into
  // `out`, and goes on after them; answers the count read, fewer at the
  // end of the file.
  uint32_t ReadRaw(uint32_t count, uint8_t* out);
  // The ESC/P line spacing becomes `spacing`; a change makes the
  // vertical position end the pages from here on (FormByLength).
  void SetEscpSpacing(int32_t spacing);
  // From here on the vertical position ends the pages, against the form
  // as a length.
  void FormByLength();
  // Moves the vertical position down by `advance`, and answers whether a
  // line still fits below it on the form.
  bool LineFitsAfter(int32_t advance);
  // The page is full: ends it as OnLF does at the line limit, unless a
  // form feed or only line ends follow. OnLF's answers.
  uint16_t PageFilled();

  // The match rule (search/match.cpp). On a hit, ulHitUnits is the number
  // of units the hit spans from the current one: more than the search
  // text's length when overstruck characters (a unit, BS) stand in it.
  uint16_t MatchSearchText();
  // The first BS in the decoded units from `from` on, or their end.
  const char16_t* NextBackspace(const char16_t* from);
  // Decodes afresh from the current character's first byte, keeping it
  // current; the match rule's re-read.
  void ReReadAtCurrent();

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

  // ---- the command set, for the whole file (host/emulation.h) ----
  uint32_t ulEmulation = 0;
  // Down the current page from its first line, 1/1440 inch, while the
  // vertical position ends pages (PageState::usFormByLength).
  int32_t ulVertPos = 0;
  // The columns of the bit image being read.
  std::vector<uint8_t> abImage;

  // ---- the printer's overstrike and the highlight, after the fields ----
  // The run's kind: the struck style of all its units (0: plain), and
  // whether they stand in a highlighted hit.
  uint16_t usRunStyle = 0;
  uint32_t fRunHilited = 0;
  // The character that a BS has just passed back over, waiting for what
  // is struck over it; usStruckLen 0: none.
  char16_t awcStruck[2] = {};
  uint16_t usStruckLen = 0;
  uint16_t usStruckStyle = 0;
  uint32_t fStruckHilited = 0;
  // A plain unit after a run in a struck style, held back until it is
  // known whether a BS strikes it too, so that a struck word stays one run.
  char16_t usHeld = 0;
  uint16_t usHeldLen = 0;
  uint32_t fHeldHilited = 0;
  // The highlighted hit being drawn ends before byte ulHitEnd.
  uint32_t fInHit = 0;
  uint32_t ulHitEnd = 0;
  uint32_t ulHitUnits = 0;
  // The first BS at or after pwcBsFrom in the block decoded at
  // ulBsBlockPos with usBsBlockUnits units is at pwcBsAt.
  const char16_t* pwcBsFrom = nullptr;
  const char16_t* pwcBsAt = nullptr;
  uint32_t ulBsBlockPos = 0;
  uint16_t usBsBlockUnits = 0;
};

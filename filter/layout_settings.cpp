// The host's layout settings: fields of the live PageState and the face
// name; the font settings bind the seven fonts again.
#include <cstdint>

#include "filter/asc_flt.h"
#include "host/code_pages.h"
#include "host/countries.h"
#include "host/emulation.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"

void AscFlt::SetPointSize(uint16_t size) {
  st.usPointSize = size;
  if (size != 0) {
    st.usCpi = 0;
    st.ulFontLid = 7;
  } else {
    st.usCpi = 12;
    st.ulFontLid = 3;
  }
}

void AscFlt::SetFontId(uint16_t id) {
  if (id != 0) {
    st.usFontId = id;
  } else if (BDT_GetCountryCode(hBdt) == kxv::kCountryJapan) {
    st.usFontId = 0xD000;
  } else if (BDT_GetCountryCode(hBdt) == kxv::kCountryKorea) {
    st.usFontId = 0xD137;
  } else if (BDT_GetCountryCode(hBdt) == kxv::kCountryTaiwan) {
    st.usFontId = 0xD537;
  } else if (BDT_GetCountryCode(hBdt) == kxv::kCountryPrc) {
    st.usFontId = 0xD437;
  } else {
    st.usFontId = 0x01A0;
  }
  MapFonts();
}

void AscFlt::SetFontName(const char16_t* name) {
  for (uint16_t i = 0; i < kFontNameUnits; ++i) {
    wszFontName[i] = name[i];
    if (name[i] == 0) break;
  }
  wszFontName[kFontNameUnits - 1] = 0;
  MapFonts();
}

void AscFlt::SetCodePage(uint16_t code_page) {
  // A code page announced by the file's byte-order mark stays.
  if (kxv::IsBomCodePage(st.usCodePage)) return;
  if (code_page != 0) {
    st.usCodePage = code_page;
  } else if (BDT_GetCountryCode(hBdt) == kxv::kCountryAnsiFirst ||
             BDT_GetCountryCode(hBdt) == kxv::kCountryAnsiSecond) {
    st.usCodePage = GetACP();
  } else {
    st.usCodePage = GetKBCodePage();
  }
  MapFonts();
}

// Any value that names no command set is the IBM-style printer.
void AscFlt::SetEmulation(uint32_t emulation) {
  ulEmulation = kxv::IsEscp(emulation) ? emulation : kxv::kEmulationIbm;
}

void AscFlt::SetMarginLeft(uint32_t pos) { st.ulMarginLeft = pos; }

void AscFlt::SetLinesPerInch(uint16_t lpi) { st.ulLineSpacing = lpi == 0 ? 240 : 1440 / lpi; }

void AscFlt::SetLinesPerPage(uint16_t lines) { st.ulLinesPerPage = lines == 0 ? 60 : lines; }

void AscFlt::SetMarginTop(uint32_t pos) { st.ulMarginTop = pos; }

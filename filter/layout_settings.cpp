// The host's layout settings: fields of the live printer state and the
// face name; the font settings bind the seven fonts again. A setting of 0
// takes the printer's default.
#include <cstdint>

#include "filter/asc_flt.h"
#include "host/code_pages.h"
#include "host/countries.h"
#include "host/emulation.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"
#include "host/printer_state.h"
#include "render/command_table.h"

void AscFlt::SetPointSize(uint16_t size) {
  state.point_size = size;
  if (size != 0) {
    state.cpi = 0;
    state.local_font = 7;
  } else {
    state.cpi = 12;
    state.local_font = 3;
  }
}

void AscFlt::SetFontId(uint16_t id) {
  if (id != 0) {
    state.font_id = id;
  } else if (BDT_GetCountryCode(hBdt) == kxv::kCountryJapan) {
    state.font_id = 0xD000;
  } else if (BDT_GetCountryCode(hBdt) == kxv::kCountryKorea) {
    state.font_id = 0xD137;
  } else if (BDT_GetCountryCode(hBdt) == kxv::kCountryTaiwan) {
    state.font_id = 0xD537;
  } else if (BDT_GetCountryCode(hBdt) == kxv::kCountryPrc) {
    state.font_id = 0xD437;
  } else {
    state.font_id = kxv::kPrinterDefaults.font_id;
  }
  MapFonts();
}

void AscFlt::SetFontName(const char16_t* name) {
  for (uint16_t i = 0; i < kFontNameUnits; ++i) {
    font_name[i] = name[i];
    if (name[i] == 0) break;
  }
  font_name[kFontNameUnits - 1] = 0;
  MapFonts();
}

void AscFlt::SetCodePage(uint16_t code_page) {
  // A code page announced by the file's byte-order mark stays.
  if (kxv::IsBomCodePage(state.code_page)) return;
  if (code_page != 0) {
    state.code_page = code_page;
  } else if (BDT_GetCountryCode(hBdt) == kxv::kCountryAnsiFirst ||
             BDT_GetCountryCode(hBdt) == kxv::kCountryAnsiSecond) {
    state.code_page = GetACP();
  } else {
    state.code_page = GetKBCodePage();
  }
  MapFonts();
}

void AscFlt::SetMarginLeft(uint32_t pos) { state.margin_left = pos; }

void AscFlt::SetLinesPerInch(uint16_t lpi) {
  state.line_spacing = lpi == 0 ? kxv::kPrinterDefaults.line_spacing : 1440 / lpi;
}

void AscFlt::SetLinesPerPage(uint16_t lines) {
  state.lines_per_page = lines == 0 ? kxv::kPrinterDefaults.lines_per_page : lines;
}

void AscFlt::SetMarginTop(uint32_t pos) { state.margin_top = pos; }

// Any value that names no command set is the IBM-style printer.
void AscFlt::SetEmulation(uint32_t set) {
  emulation = kxv::IsEscp(set) ? set : kxv::kEmulationIbm;
  SetCommands(kxv::IsEscp(set) ? kxv::EscpCommands() : kxv::IbmCommands());
}

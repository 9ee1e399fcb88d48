// The layout of one input of the filter fuzz target: a few bytes of host
// settings, then the document. The corpus generator writes inputs in the
// same layout, so both read and write through this header.
//
//   byte 0   code page: index into the rendering library's offered ones
//   byte 1   SetLinesPerPage argument (0 keeps the default of 60)
//   byte 2   SetLinesPerInch argument; 250 to 255 pick the extremes below
//   byte 3   SetPointSize argument (0 switches to 12 characters per inch)
//   byte 4   bit 0 search text present, bit 1 ignore case, bit 2 the
//            search option, bit 3 settings after OpenFile, bit 4 the
//            answer of every page end after the listed ones, bit 5
//            SetFontName with a name longer than the field, bit 6 the
//            ESC/P printer, bit 7 with 9 pins
//   byte 5-6 the first eight answers of BDT_PAG_End, two bits each
//   byte 7   search text length in units (low four bits), when present,
//            followed by one byte per unit; bit 4 ASA carriage control in
//            column 1
//   rest     the document, at most kMaxDocumentBytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/emulation.h"

namespace kxv::fuzz {

inline constexpr std::size_t kMaxDocumentBytes = 64 * 1024;
inline constexpr std::size_t kHeaderBytes = 8;

struct FilterCase {
  uint8_t code_page_index = 0;
  uint16_t lines_per_page = 0;
  uint16_t lines_per_inch = 0;
  uint16_t point_size = 10;
  bool search = false;
  bool ignore_case = false;
  bool search_option = false;
  bool settings_after_open = false;
  bool long_font_name = false;
  uint32_t emulation = 0;  // host/emulation.h
  bool asa_carriage_control = false;
  std::vector<int32_t> page_end_answers;  // the first answers, in turn
  int32_t page_end_then = 1;              // every answer after them
  std::u16string search_text;
  std::string document{};
};

// BDT_PAG_End answers: stop, go on, and two values whose low 16 bits
// decide against what the whole value suggests.
inline constexpr int32_t kPageEndAnswers[4] = {0, 1, 0x10000, -1};

inline uint16_t LinesPerInchFromByte(uint8_t b) {
  static constexpr uint16_t kExtremes[6] = {1440, 1441, 65535, 2880, 720, 0};
  return b < 250 ? b : kExtremes[b - 250];
}

// Units of a search text from one byte each: Latin-1, with the top bytes
// standing for units that exercise normalisation, case and surrogates.
inline char16_t SearchUnitFromByte(uint8_t b) {
  static constexpr char16_t kSpecial[16] = {0x00E9, 0x0301, 0x20AC, 0x3042, 0xD83D, 0xDE00,
                                            0xFFFD, 0x0130, 0x00DF, 0x1E9E, 0xFB01, 0x00C5,
                                            0x212B, 0x0041, 0x0061, 0x03A3};
  if (b == 0) return u'a';  // a zero would end the text early
  return b < 0xF0 ? static_cast<char16_t>(b) : kSpecial[b - 0xF0];
}

inline FilterCase ParseFilterCase(const uint8_t* data, std::size_t size) {
  FilterCase c;
  uint8_t h[kHeaderBytes] = {};
  std::size_t used = size < kHeaderBytes ? size : kHeaderBytes;
  for (std::size_t i = 0; i < used; ++i) h[i] = data[i];
  c.code_page_index = h[0];
  c.lines_per_page = h[1];
  c.lines_per_inch = LinesPerInchFromByte(h[2]);
  c.point_size = h[3];
  c.search = h[4] & 1;
  c.ignore_case = h[4] & 2;
  c.search_option = h[4] & 4;
  c.settings_after_open = h[4] & 8;
  c.page_end_then = (h[4] & 16) ? 0 : 1;
  c.long_font_name = h[4] & 32;
  if ((h[4] & 64) != 0) {
    c.emulation = (h[4] & 128) != 0 ? kxv::kEmulationEscp9Pin : kxv::kEmulationEscp24Pin;
  }
  c.asa_carriage_control = (h[7] & 16) != 0;
  uint16_t answers = static_cast<uint16_t>(h[5] | (h[6] << 8));
  for (int i = 0; i < 8; ++i) {
    c.page_end_answers.push_back(kPageEndAnswers[(answers >> (2 * i)) & 3]);
  }
  std::size_t pos = used;
  if (c.search) {
    std::size_t len = h[7] & 15;
    for (std::size_t i = 0; i < len && pos < size; ++i, ++pos) {
      c.search_text.push_back(SearchUnitFromByte(data[pos]));
    }
  }
  if (pos < size) {
    std::size_t n = size - pos;
    if (n > kMaxDocumentBytes) n = kMaxDocumentBytes;
    c.document.assign(reinterpret_cast<const char*>(data + pos), n);
  }
  return c;
}

// The inverse of ParseFilterCase for what the generator needs: settings,
// an ASCII search text of at most 15 units and the document.
struct SeedCase {
  uint8_t code_page_index = 0;
  uint8_t lines_per_page = 0;
  uint8_t lines_per_inch = 6;
  uint8_t point_size = 10;
  uint8_t flags = 0;  // byte 4 without the search bit
  bool asa_carriage_control = false;
  uint16_t answers = 0x5555;  // every listed page end answers 1
  std::string search_text{};  // empty: no search
  std::string document{};
};

inline std::string EncodeFilterCase(const SeedCase& s) {
  std::string out;
  out.push_back(static_cast<char>(s.code_page_index));
  out.push_back(static_cast<char>(s.lines_per_page));
  out.push_back(static_cast<char>(s.lines_per_inch));
  out.push_back(static_cast<char>(s.point_size));
  uint8_t flags = static_cast<uint8_t>(s.flags & ~1u);
  if (!s.search_text.empty()) flags |= 1;
  out.push_back(static_cast<char>(flags));
  out.push_back(static_cast<char>(s.answers & 0xFF));
  out.push_back(static_cast<char>(s.answers >> 8));
  out.push_back(static_cast<char>((s.search_text.size() & 15) | (s.asa_carriage_control ? 16 : 0)));
  out += s.search_text.substr(0, 15);
  out += s.document;
  return out;
}

}  // namespace kxv::fuzz

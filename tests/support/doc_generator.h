// Line-printer documents made from a seed, for property and fuzz tests:
// text in one of a few encodings mixed with line ends, form feeds, pitch
// codes, the other control codes and escape sequences with parameters,
// bursts of line feeds that fill pages, long lines, and ANSI control
// sequences among the escapes. The same seed and
// options always give the same document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxv::test {

enum class DocEncoding {
  kWindows1252,  // single-byte; text from ASCII and U+00A0 to U+00FF
  kUtf8,         // with a byte-order mark; up to four bytes a character
  kCp932,        // double-byte; ASCII, kana and half-width kana
};

struct DocOptions {
  DocEncoding encoding = DocEncoding::kWindows1252;
  std::size_t size = 40000;  // bytes, reached or passed by the last piece
  bool escapes = true;       // escape sequences among the pieces
  // Text that appears now and then between words (ASCII only, so that
  // every encoding writes it as its own bytes); empty: none.
  std::u16string marker = u"Zq";
  // Words and markers struck over as a man page strikes them: now and then
  // each letter followed by BS and itself (bold) or an underscore, BS and
  // the letter (underlined).
  bool overstrike = false;
  // The escape sequences are the ESC/P printer's: line spacing in its
  // forms, ESC J, the form, national sets, commands consumed by their
  // length and bit images whose columns hold any code, LF, FF and ESC
  // among them; the document may end inside an image's columns. Their
  // bytes are ASCII, so that every encoding decodes each as one unit.
  bool escp = false;
};

struct GeneratedDoc {
  std::string bytes;
  // The code page to give the filter with SetCodePage before OpenFile; 0
  // when the byte-order mark decides.
  uint16_t code_page = 0;
  // The units a correct decoding gives, and for each the byte position in
  // `bytes` of the character it comes from.
  std::u16string units;
  std::vector<uint32_t> offsets;
  // With DocOptions::escp, for every unit whether an escape sequence
  // consumes it (its command character and parameters, not the ESC).
  std::vector<bool> taken;
};

GeneratedDoc GenerateDoc(uint32_t seed, const DocOptions& options = {});

}  // namespace kxv::test

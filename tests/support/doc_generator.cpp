#include "tests/support/doc_generator.h"

#include <iterator>

namespace kxv::test {

namespace {

// A small generator of its own, so that a seed gives the same document
// with every standard library.
class Rng {
 public:
  explicit Rng(uint32_t seed) : state_(0x9E3779B97F4A7C15ull ^ seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A value from lo to hi, both included.
  uint32_t In(uint32_t lo, uint32_t hi) {
    return lo + static_cast<uint32_t>(Next() % (uint64_t{hi} - lo + 1));
  }
  bool OneIn(uint32_t n) { return In(1, n) == 1; }

 private:
  uint64_t state_;
};

class Builder {
 public:
  explicit Builder(DocEncoding encoding) : encoding_(encoding) {}

  GeneratedDoc& doc() { return doc_; }
  std::size_t size() const { return doc_.bytes.size(); }

  // A byte below 0x80 that every encoding here decodes to the same unit.
  void Ascii(uint8_t byte) {
    Mark();
    doc_.bytes.push_back(static_cast<char>(byte));
    doc_.units.push_back(byte);
  }
  void AsciiText(const std::u16string& text) {
    for (char16_t c : text) Ascii(static_cast<uint8_t>(c));
  }

  // One character of text of the document's script.
  void Letter(Rng& rng) {
    switch (encoding_) {
      case DocEncoding::kWindows1252:
        return Latin1Letter(rng);
      case DocEncoding::kUtf8:
        return Utf8Letter(rng);
      case DocEncoding::kCp932:
        return Cp932Letter(rng);
    }
  }

 private:
  void Mark() { doc_.offsets.push_back(static_cast<uint32_t>(doc_.bytes.size())); }

  void AsciiLetter(Rng& rng) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;!?-()";
    Ascii(static_cast<uint8_t>(kLetters[rng.In(0, sizeof kLetters - 2)]));
  }

  void Latin1Letter(Rng& rng) {
    if (rng.OneIn(2)) return AsciiLetter(rng);
    // windows-1252 agrees with Latin-1 from 0xA0 on.
    const auto byte = static_cast<uint8_t>(rng.In(0xA0, 0xFF));
    Mark();
    doc_.bytes.push_back(static_cast<char>(byte));
    doc_.units.push_back(byte);
  }

  void Utf8Letter(Rng& rng) {
    char32_t c = 0;
    switch (rng.In(0, 5)) {
      case 0:
      case 1:
        return AsciiLetter(rng);
      case 2:
        c = rng.In(0xC0, 0xFF);
        break;  // two bytes
      case 3:
        c = rng.In(0x391, 0x3A9);
        break;  // two bytes
      case 4:
        c = rng.In(0x4E00, 0x4FFF);
        break;  // three bytes
      default:
        c = rng.In(0x1F600, 0x1F64F);
        break;  // four bytes, a pair
    }
    Mark();
    std::string& b = doc_.bytes;
    if (c < 0x800) {
      b.push_back(static_cast<char>(0xC0 | (c >> 6)));
      b.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      doc_.units.push_back(static_cast<char16_t>(c));
    } else if (c < 0x10000) {
      b.push_back(static_cast<char>(0xE0 | (c >> 12)));
      b.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      b.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      doc_.units.push_back(static_cast<char16_t>(c));
    } else {
      b.push_back(static_cast<char>(0xF0 | (c >> 18)));
      b.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      b.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      b.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      // Both units of the pair carry the character's position.
      doc_.offsets.push_back(doc_.offsets.back());
      const char32_t v = c - 0x10000;
      doc_.units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      doc_.units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }

  void Cp932Letter(Rng& rng) {
    uint16_t code = 0;
    char16_t unit = 0;
    switch (rng.In(0, 3)) {
      case 0:
        return AsciiLetter(rng);
      case 1: {  // hiragana: 0x829F on, without gaps
        unit = static_cast<char16_t>(rng.In(0x3041, 0x3093));
        code = static_cast<uint16_t>(0x829F + (unit - 0x3041));
        break;
      }
      case 2: {  // katakana: 0x8340 on, skipping the trail byte 0x7F
        unit = static_cast<char16_t>(rng.In(0x30A1, 0x30F6));
        code = static_cast<uint16_t>(0x8340 + (unit - 0x30A1));
        if ((code & 0xFF) >= 0x7F) ++code;
        break;
      }
      default: {  // half-width katakana: one byte each
        const auto byte = static_cast<uint8_t>(rng.In(0xA1, 0xDF));
        Mark();
        doc_.bytes.push_back(static_cast<char>(byte));
        doc_.units.push_back(static_cast<char16_t>(0xFF61 + (byte - 0xA1)));
        return;
      }
    }
    Mark();
    doc_.bytes.push_back(static_cast<char>(code >> 8));
    doc_.bytes.push_back(static_cast<char>(code & 0xFF));
    doc_.units.push_back(unit);
  }

  DocEncoding encoding_;
  GeneratedDoc doc_;
};

// An ANSI control sequence after ESC "[": SGR in its forms, other
// sequences, and sequences that a line end, a control code or the length
// bound cuts.
void ControlSequence(Builder& b, Rng& rng) {
  static constexpr const char* kSequences[] = {
      "0m",     "1m",        "1;31m",    "01;34m", "3;4;7m",      "22;23;24;27m",
      "2m",     "38;5;208m", "48;5;17m", "38;5m",  "38;2;1;2;3m", "48;2;255m",
      "39;49m", "m",         "91;102m",  "2J",     "1;1H",        "K",
      "?25l",   " q",        "12",       "1;3\r",  "31\x1b",      "4\n"};
  if (rng.OneIn(12)) {
    // Longer than the bound: what follows it is text.
    for (uint32_t n = rng.In(60, 80); n > 0; --n) b.Ascii('1');
    b.Ascii('m');
    return;
  }
  for (const char* p = kSequences[rng.In(0, std::size(kSequences) - 1)]; *p != 0; ++p) {
    b.Ascii(static_cast<uint8_t>(*p));
  }
}

void Escape(Builder& b, Rng& rng) {
  // Unknown commands too, ESC and LF among them.
  static constexpr char kCommands[] = "-0123456:=ABCDEFGHIJKLNM8a[[\x1b\n";
  const auto command = static_cast<uint8_t>(kCommands[rng.In(0, sizeof kCommands - 2)]);
  b.Ascii(27);
  b.Ascii(command);
  if (command == '[') {
    ControlSequence(b, rng);
  } else if (command == 'A') {
    b.Ascii(static_cast<uint8_t>(rng.In(1, 40)));
  } else if (command == 'C') {
    // Small forms make many pages; the parameter may be any code,
    // control codes among them, and 0 begins the inch form.
    const auto n = static_cast<uint8_t>(rng.OneIn(6) ? 0 : rng.In(1, 70));
    b.Ascii(n);
    if (n == 0) b.Ascii(static_cast<uint8_t>(rng.In(1, 11)));
  }
}

// An ESC/P command: ESC, then bytes that it consumes.
void EscpEscape(Builder& b, Rng& rng) {
  GeneratedDoc& doc = b.doc();
  const auto taken = [&](uint8_t byte) {
    b.Ascii(byte);
    doc.taken.resize(doc.units.size(), false);
    doc.taken.back() = true;
  };
  b.Ascii(27);
  doc.taken.resize(doc.units.size(), false);
  switch (rng.In(0, 11)) {
    case 0:  // n/180 inch: 1/12 to 1/3
      taken('3');
      taken(static_cast<uint8_t>(rng.In(15, 60)));
      break;
    case 1:
      taken('A');
      taken(static_cast<uint8_t>(rng.In(2, 20)));
      break;
    case 2:
      taken('+');
      taken(static_cast<uint8_t>(rng.In(30, 120)));
      break;
    case 3:  // down at once: up to 2/3 inch
      taken('J');
      taken(static_cast<uint8_t>(rng.In(0, 120)));
      break;
    case 4:
      taken('2');
      break;
    case 5: {  // the form in lines, or in inches
      taken('C');
      const auto n = static_cast<uint8_t>(rng.OneIn(4) ? 0 : rng.In(10, 90));
      taken(n);
      if (n == 0) taken(static_cast<uint8_t>(rng.In(3, 12)));
      break;
    }
    case 6:
      taken('R');
      taken(static_cast<uint8_t>(rng.In(0, 13)));
      break;
    case 7:
      taken('@');
      break;
    case 8: {  // a command consumed by its length
      static constexpr char kOne[] = "xktW-wNlQ";
      taken(static_cast<uint8_t>(kOne[rng.In(0, sizeof kOne - 2)]));
      taken(static_cast<uint8_t>(rng.In(0, 3)));
      break;
    }
    case 9:  // tab stops up to NUL
      taken('D');
      for (uint32_t n = rng.In(0, 5); n > 0; --n) taken(static_cast<uint8_t>(rng.In(1, 80)));
      taken(0);
      break;
    default: {  // a bit image whose columns hold any code
      static constexpr char kImages[] = "*KLYZ";
      const auto command = static_cast<uint8_t>(kImages[rng.In(0, sizeof kImages - 2)]);
      taken(command);
      uint32_t bytes_a_column = 1;
      if (command == '*') {
        const auto mode = static_cast<uint8_t>(rng.OneIn(2) ? rng.In(0, 6) : 33);
        taken(mode);
        if (mode >= 32) bytes_a_column = 3;
      }
      const uint32_t columns = rng.In(0, 40);
      taken(static_cast<uint8_t>(columns));
      taken(0);
      for (uint32_t n = columns * bytes_a_column; n > 0; --n) {
        taken(static_cast<uint8_t>(rng.In(0, 127)));
      }
      break;
    }
  }
}

}  // namespace

GeneratedDoc GenerateDoc(uint32_t seed, const DocOptions& options) {
  Rng rng(seed);
  Builder b(options.encoding);
  GeneratedDoc& doc = b.doc();
  switch (options.encoding) {
    case DocEncoding::kWindows1252:
      doc.code_page = 1252;
      break;
    case DocEncoding::kCp932:
      doc.code_page = 932;
      break;
    case DocEncoding::kUtf8:
      doc.code_page = 0;
      doc.bytes = "\xEF\xBB\xBF";
      break;
  }

  static constexpr uint8_t kOtherControls[] = {0, 8, 9, 11, 14, 17, 19, 20};
  static constexpr uint8_t kDrawnControls[] = {1, 16, 26, 28, 127};
  while (b.size() < options.size) {
    const uint32_t pick = rng.In(0, 99);
    if (pick < 45) {
      for (uint32_t n = rng.In(1, 10); n > 0; --n) b.Letter(rng);
      b.Ascii(' ');
    } else if (pick < 57) {
      b.Ascii('\r');
      b.Ascii('\n');
    } else if (pick < 64) {
      b.Ascii('\n');
    } else if (pick < 66) {
      b.Ascii('\r');
    } else if (pick < 69) {
      if (rng.OneIn(3)) b.Ascii('\n');
      b.Ascii('\f');
      if (rng.OneIn(4)) b.Ascii('\f');
    } else if (pick < 72) {
      b.Ascii(rng.OneIn(2) ? 15 : 18);
    } else if (pick < 75) {
      b.Ascii(kOtherControls[rng.In(0, sizeof kOtherControls - 1)]);
    } else if (pick < 77) {
      b.Ascii(kDrawnControls[rng.In(0, sizeof kDrawnControls - 1)]);
    } else if (pick < 84) {
      if (options.escapes && options.escp) {
        EscpEscape(b, rng);
      } else if (options.escapes) {
        Escape(b, rng);
      }
    } else if (pick < 86) {
      // Enough line feeds to fill a page of the default form.
      const bool crlf = rng.OneIn(2);
      for (uint32_t n = rng.In(20, 70); n > 0; --n) {
        if (crlf) b.Ascii('\r');
        b.Ascii('\n');
      }
    } else if (pick < 87) {
      // Longer than the text run.
      for (uint32_t n = rng.In(900, 2600); n > 0; --n) b.Letter(rng);
    } else if (pick < 92) {
      if (options.marker.empty()) continue;
      const uint32_t strike = options.overstrike ? rng.In(0, 2) : 0;
      for (char16_t c : options.marker) {
        if (strike == 2) b.AsciiText(u"_\b");
        b.Ascii(static_cast<uint8_t>(c));
        if (strike == 1) {
          b.Ascii(8);
          b.Ascii(static_cast<uint8_t>(c));
        }
      }
    } else if (options.overstrike && pick < 95) {
      // A struck word, each letter over itself.
      for (uint32_t n = rng.In(1, 8); n > 0; --n) {
        const auto c = static_cast<uint8_t>(rng.In('A', 'Z'));
        b.Ascii(c);
        b.Ascii(8);
        b.Ascii(c);
      }
      b.Ascii(' ');
    } else {
      b.Letter(rng);
    }
  }
  if (options.escp) {
    // An image whose count runs past the end of the file now and then:
    // its columns stop there.
    if (options.escapes && rng.OneIn(2)) {
      b.Ascii(27);
      for (const uint8_t byte : {uint8_t{'L'}, uint8_t{100}, uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        b.Ascii(byte);
        doc.taken.resize(doc.units.size(), false);
        doc.taken.back() = true;
      }
    }
    doc.taken.resize(doc.units.size(), false);
  }
  return std::move(doc);
}

}  // namespace kxv::test

#include "render/ansi_sequences.h"

#include "host/kxvbdt.h"
#include "render/interpreter.h"

namespace kxv {
namespace {

constexpr char16_t kSgrFinal = u'm';
// SGR parameters read from one sequence; more are passed over.
constexpr uint32_t kMostParameters = 32;

// The sixteen colours of the usual terminal palette.
constexpr uint32_t kPalette[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  const auto clamp = [](uint32_t v) { return v > 255 ? 255u : v; };
  return kBdtColorSet | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// The parameters of an SGR sequence: numbers separated by ';' or ':', an
// empty one 0. Answers false for a sequence with a private marker
// ("<=>?"), which is no SGR of the standard.
bool ReadNumbers(const CommandParams& params, uint32_t* numbers, uint32_t* count) {
  *count = 0;
  uint32_t value = 0;
  for (uint32_t k = 0; k + 1 < params.count; ++k) {
    const char16_t u = params.units[k];
    if (u >= u'0' && u <= u'9') {
      value = value > 100000 ? value : value * 10 + (u - u'0');
    } else if (u == u';' || u == u':') {
      if (*count < kMostParameters) numbers[(*count)++] = value;
      value = 0;
    } else {
      return false;
    }
  }
  if (*count < kMostParameters) numbers[(*count)++] = value;
  return true;
}

// SGR 38 / 48 at numbers[k]: 5;n or 2;r;g;b. Answers the colour (0 when
// the parameters are missing or unknown) and moves k past them.
uint32_t ExtendedColor(const uint32_t* numbers, uint32_t count, uint32_t& k) {
  if (k + 1 >= count) return 0;
  if (numbers[k + 1] == 5 && k + 2 < count) {
    k += 2;
    return numbers[k] <= 255 ? IndexedColor(numbers[k]) : 0;
  }
  if (numbers[k + 1] == 2 && k + 4 < count) {
    k += 4;
    return Rgb(numbers[k - 2], numbers[k - 1], numbers[k]);
  }
  ++k;
  return 0;
}

void SelectGraphicRendition(PrinterState& s, const uint32_t* numbers, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t n = numbers[k];
    if (n == 0) {
      s.text_attributes = 0;
      s.foreground = 0;
      s.background = 0;
    } else if (n == 1) {
      s.text_attributes |= kBdtTextBold;
    } else if (n == 2) {
      s.text_attributes |= kBdtTextFaint;
    } else if (n == 3) {
      s.text_attributes |= kBdtTextItalic;
    } else if (n == 4) {
      s.text_attributes |= kBdtTextUnderline;
    } else if (n == 7) {
      s.text_attributes |= kBdtTextReverse;
    } else if (n == 22) {
      s.text_attributes &= ~(kBdtTextBold | kBdtTextFaint);
    } else if (n == 23) {
      s.text_attributes &= ~kBdtTextItalic;
    } else if (n == 24) {
      s.text_attributes &= ~kBdtTextUnderline;
    } else if (n == 27) {
      s.text_attributes &= ~kBdtTextReverse;
    } else if (n >= 30 && n <= 37) {
      s.foreground = IndexedColor(n - 30);
    } else if (n == 38) {
      s.foreground = ExtendedColor(numbers, count, k);
    } else if (n == 39) {
      s.foreground = 0;
    } else if (n >= 40 && n <= 47) {
      s.background = IndexedColor(n - 40);
    } else if (n == 48) {
      s.background = ExtendedColor(numbers, count, k);
    } else if (n == 49) {
      s.background = 0;
    } else if (n >= 90 && n <= 97) {
      s.foreground = IndexedColor(n - 90 + 8);
    } else if (n >= 100 && n <= 107) {
      s.background = IndexedColor(n - 100 + 8);
    }
    // Any other (blink, fonts, frames) changes nothing that is drawn.
  }
}

}  // namespace

uint32_t IndexedColor(uint32_t index) {
  if (index < 16) return kBdtColorSet | kPalette[index];
  if (index < 232) {
    // The 6 x 6 x 6 cube.
    const uint32_t i = index - 16;
    const auto level = [](uint32_t v) { return v == 0 ? 0u : 55 + 40 * v; };
    return Rgb(level(i / 36), level(i / 6 % 6), level(i % 6));
  }
  const uint32_t grey = 8 + 10 * (index - 232);
  return Rgb(grey, grey, grey);
}

void Interpreter::SendTextAttributes() {
  BDT_PTX_SetAttributes(bdt, state.text_attributes, state.foreground, state.background);
  attributes_sent = (state.text_attributes | state.foreground | state.background) != 0;
}

uint16_t ControlSequence(Interpreter& p, CommandParams& params) {
  // A sequence that the file or the bound cut before its final unit, and
  // every sequence but SGR, is consumed and changes nothing.
  if (!params.complete || params.units[params.count - 1] != kSgrFinal) return kGoOn;
  uint32_t numbers[kMostParameters];
  uint32_t count = 0;
  if (!ReadNumbers(params, numbers, &count)) return kGoOn;
  SelectGraphicRendition(p.state, numbers, count);
  p.SendTextAttributes();
  return kGoOn;
}

}  // namespace kxv

// The ESC/P printer's escape sequences: one row per command, with how its
// parameters are read and what it does. Parameters are the file's bytes
// as they stand, not decoded characters: counts and dot patterns take
// every value from 0 to 255. Every command is read to its end by its
// known length, never past the end of the file; commands whose effect
// cannot be drawn (quality, typeface, paper handling) are consumed and
// traced. A command that no row knows keeps the IBM printer's rule: it is
// traced and dropped, and what follows is read as text.
//
// The 24-pin and the 9-pin printer differ in their units: ESC 3 n is
// n/180 or n/216 inch, ESC A n is n/60 or n/72 inch, ESC J n as ESC 3 n,
// and the 8-dot bit images have their dots 1/60 or 1/72 inch apart.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>

#include "filter/asc_flt.h"
#include "host/emulation.h"
#include "host/kxvbdt.h"
#include "host/kxvwser.h"

namespace {

constexpr uint16_t kGoOn = 1;
// Lines per page when lines have no advance: any number of them fits.
constexpr int32_t kUnboundedLines = 2147483647;

// How a command's parameters are read.
enum class Params : uint8_t {
  kNone,      // none
  kFixed,     // `count` bytes
  kUntilNul,  // up to `count` bytes, the last of them a NUL
  kExtended,  // ESC ( c nL nH, then nL + 256 nH bytes
  kHandler,   // the handler reads them itself
};

// The parameters as read: their bytes (the first ones of a long command)
// and how many there were.
struct Read {
  const uint8_t* bytes;
  uint32_t count;
  uint8_t at(uint32_t i) const { return i < count ? bytes[i] : 0; }
};

using Handler = uint16_t (*)(AscFlt& f, const Read& p);

struct EscpCommand {
  char16_t command;
  Params params;
  uint8_t count;
  Handler handler;  // null: consumed and traced only
  const char* trace;
};

// A length in twips as the 32 bits of the page state hold it.
int32_t Clamped(int64_t twips) {
  return static_cast<int32_t>(std::clamp<int64_t>(twips, 0, INT32_MAX));
}

bool NinePin(const AscFlt& f) { return f.ulEmulation == kxv::kEmulationEscp9Pin; }

// n/180 inch on the 24-pin printer, n/216 on the 9-pin one, in twips.
int32_t FineUnits(const AscFlt& f, uint32_t n) {
  return NinePin(f) ? static_cast<int32_t>((n * 20 + 1) / 3) : static_cast<int32_t>(n * 8);
}

uint16_t Spacing(AscFlt& f, int32_t spacing) {
  f.SetEscpSpacing(spacing);
  return kGoOn;
}

uint16_t Pitch(AscFlt& f, uint16_t cpi) {
  f.st.usCpi = cpi;
  f.SelectFont();
  return kGoOn;
}

uint16_t Emphasis(AscFlt& f, uint32_t on) {
  f.st.ulEmphasis = on;
  f.SelectFont();
  return kGoOn;
}

uint16_t Initialise(AscFlt& f, const Read&) {
  f.SetEscpSpacing(240);
  f.st.usCpi = 10;
  f.st.ulEmphasis = 0;
  f.st.usCharSet = 0;
  f.SelectFont();
  return kGoOn;
}

uint16_t LinesOfForm(AscFlt& f, const Read& p) {
  if (p.count > 0) {
    const uint8_t n = p.at(0);
    if (n != 0) {
      f.st.ulLinesPerPage = n;
      f.st.ulFormLength = Clamped(int64_t{n} * f.st.ulLineSpacing);
    } else {
      // The inch form ESC C NUL m; m is 0 when the file ends first.
      uint8_t m = 0;
      f.ReadRaw(1, &m);
      f.st.ulFormLength = m * 1440;
      f.st.ulLinesPerPage =
          f.st.ulLineSpacing == 0 ? kUnboundedLines : m * 1440 / f.st.ulLineSpacing;
    }
  }
  SLog("\n---- ESCC    %d", f.st.ulLinesPerPage);
  return kGoOn;
}

uint16_t Advance(AscFlt& f, const Read& p) {
  const int32_t advance = FineUnits(f, p.at(0));
  if (p.count == 0 || advance == 0) return kGoOn;
  // Down at once, without a return to the margin: the page may end here.
  f.FormByLength();
  BDT_PPS_RMB(f.hBdt, advance);
  return f.LineFitsAfter(advance) ? kGoOn : f.PageFilled();
}

uint16_t AbsolutePosition(AscFlt& f, const Read& p) {
  if (p.count < 2) return kGoOn;
  const uint32_t n = p.at(0) | static_cast<uint32_t>(p.at(1)) << 8;
  BDT_PPS_AMI(f.hBdt, f.st.ulMarginLeft + n * 24);  // 1/60 inch
  return kGoOn;
}

uint16_t MasterSelect(AscFlt& f, const Read& p) {
  if (p.count == 0) return kGoOn;
  const uint8_t n = p.at(0);
  f.st.usCpi = (n & 4) != 0 ? 17 : (n & 1) != 0 ? 12 : 10;
  f.st.ulEmphasis = (n & 8) != 0 ? 1 : 0;
  f.SelectFont();
  return kGoOn;
}

uint16_t CharacterSet(AscFlt& f, const Read& p) {
  const uint8_t n = p.at(0);
  if (p.count > 0 && (n <= 13 || n == 64)) f.st.usCharSet = n;
  return kGoOn;
}

// One byte, then a list ended by NUL (ESC b: a channel and its stops).
uint16_t ChannelStops(AscFlt& f, const Read&) {
  uint8_t channel = 0;
  if (f.ReadRaw(1, &channel) == 0) return kGoOn;
  uint8_t stop = 1;
  for (int k = 0; k < 17 && stop != 0; ++k) {
    if (f.ReadRaw(1, &stop) == 0) break;
  }
  return kGoOn;
}

// ESC & NUL n m: the characters n to m, each three bytes of spacing and
// width a (24-pin: then 3 a bytes), or one byte and eleven (9-pin).
uint16_t UserCharacters(AscFlt& f, const Read&) {
  uint8_t head[3] = {};
  if (f.ReadRaw(3, head) < 3 || head[2] < head[1]) return kGoOn;
  for (int c = head[1]; c <= head[2]; ++c) {
    if (NinePin(f)) {
      f.abImage.resize(12);
      if (f.ReadRaw(12, f.abImage.data()) < 12) return kGoOn;
      continue;
    }
    uint8_t size[3] = {};
    if (f.ReadRaw(3, size) < 3) return kGoOn;
    f.abImage.resize(3u * size[1]);
    if (f.ReadRaw(3u * size[1], f.abImage.data()) < 3u * size[1]) return kGoOn;
  }
  return kGoOn;
}

// A bit image mode: its bytes a column, and the pitch of its columns and
// of its dots in twips; 0 dots: one the drawing does not take.
struct ImageMode {
  uint16_t bytes;
  uint16_t column_pitch;
  uint16_t dot_pitch;
};

ImageMode ModeOf(const AscFlt& f, uint8_t m) {
  // Columns a inch: 60, 120, 120, 240, 80, 72 (9-pin), 90, 144 (9-pin).
  static constexpr std::array<uint16_t, 8> kEightDot = {24, 12, 12, 6, 18, 20, 16, 10};
  const uint16_t eight_dot_pitch = NinePin(f) ? 20 : 24;
  if (m < kEightDot.size()) {
    if (!NinePin(f) && (m == 5 || m == 7)) return {1, 0, 0};
    return {1, kEightDot[m], eight_dot_pitch};
  }
  if (!NinePin(f)) {
    switch (m) {
      case 32:
        return {3, 24, 8};
      case 33:
        return {3, 12, 8};
      case 38:
        return {3, 16, 8};
      case 39:
        return {3, 8, 8};
      case 40:
        return {3, 4, 8};
      default:
        break;
    }
  }
  // A mode the printer would not know: its columns are passed over, one
  // byte each below 32, three up to 63, six from there (the 48-dot modes).
  return {static_cast<uint16_t>(m < 32 ? 1 : m < 64 ? 3 : 6), 0, 0};
}

// The columns that follow nL nH in `mode`, read to their end (or to the
// end of the file) and drawn at the pen.
uint16_t DrawColumns(AscFlt& f, ImageMode mode) {
  uint8_t count[2] = {};
  if (f.ReadRaw(2, count) < 2) return kGoOn;
  const uint32_t columns = count[0] | static_cast<uint32_t>(count[1]) << 8;
  f.abImage.resize(static_cast<std::size_t>(columns) * mode.bytes);
  const uint32_t got = f.ReadRaw(static_cast<uint32_t>(f.abImage.size()), f.abImage.data());
  const uint32_t whole = got / mode.bytes;
  if (mode.dot_pitch != 0 && whole > 0) {
    BDT_PIM_BitImage(f.hBdt, f.abImage.data(), whole, static_cast<uint16_t>(mode.bytes * 8),
                     mode.column_pitch, mode.dot_pitch);
  }
  return kGoOn;
}

uint16_t BitImage(AscFlt& f, const Read&) {
  uint8_t m = 0;
  if (f.ReadRaw(1, &m) == 0) return kGoOn;
  return DrawColumns(f, ModeOf(f, m));
}

template <uint8_t kMode>
uint16_t FixedModeImage(AscFlt& f, const Read&) {
  return DrawColumns(f, ModeOf(f, kMode));
}

// ESC ^ m nL nH: 9-dot columns of two bytes, which the drawing does not
// take; passed over.
uint16_t NineDotImage(AscFlt& f, const Read&) {
  uint8_t m = 0;
  if (f.ReadRaw(1, &m) == 0) return kGoOn;
  return DrawColumns(f, ImageMode{2, 0, 0});
}

// The rows, in the order of their command character.
constexpr EscpCommand kCommands[] = {
    {0x0E, Params::kNone, 0, nullptr, "\n---- ESCSO "},
    {0x0F, Params::kNone, 0, [](AscFlt& f, const Read&) { return Pitch(f, 17); }, "\n---- ESCSI "},
    {0x19, Params::kFixed, 1, nullptr, "\n---- ESCEM "},
    {u' ', Params::kFixed, 1, nullptr, "\n---- ESCsp "},
    {u'!', Params::kFixed, 1, MasterSelect, "\n---- ESC! "},
    {u'#', Params::kNone, 0, nullptr, "\n---- ESC# "},
    {u'$', Params::kFixed, 2, AbsolutePosition, "\n---- ESC$ "},
    {u'%', Params::kFixed, 1, nullptr, "\n---- ESC% "},
    {u'&', Params::kHandler, 0, UserCharacters, "\n---- ESC& "},
    {u'(', Params::kExtended, 0, nullptr, "\n---- ESC( "},
    {u'*', Params::kHandler, 0, BitImage, "\n---- ESC* "},
    {u'+', Params::kFixed, 1,
     [](AscFlt& f, const Read& p) { return p.count > 0 ? Spacing(f, p.at(0) * 4) : kGoOn; },
     "\n---- ESC+ "},
    {u'-', Params::kFixed, 1, nullptr, "\n---- ESCul "},
    {u'/', Params::kFixed, 1, nullptr, "\n---- ESC/ "},
    {u'0', Params::kNone, 0, [](AscFlt& f, const Read&) { return Spacing(f, 180); },
     "\n---- ESC0 "},
    {u'1', Params::kNone, 0, [](AscFlt& f, const Read&) { return Spacing(f, 140); },
     "\n---- ESC1 "},
    {u'2', Params::kNone, 0, [](AscFlt& f, const Read&) { return Spacing(f, 240); },
     "\n---- ESC2 "},
    {u'3', Params::kFixed, 1,
     [](AscFlt& f, const Read& p) {
       return p.count > 0 ? Spacing(f, FineUnits(f, p.at(0))) : kGoOn;
     },
     "\n---- ESC3 "},
    {u'4', Params::kNone, 0, nullptr, "\n---- ESC4 "},
    {u'5', Params::kNone, 0, nullptr, "\n---- ESC5 "},
    {u'6', Params::kNone, 0, nullptr, "\n---- ESC6 "},
    {u'7', Params::kNone, 0, nullptr, "\n---- ESC7 "},
    {u'8', Params::kNone, 0, nullptr, "\n---- ESC8 "},
    {u'9', Params::kNone, 0, nullptr, "\n---- ESC9 "},
    {u':', Params::kFixed, 3, nullptr, "\n---- ESC: "},
    {u'<', Params::kNone, 0, nullptr, "\n---- ESC< "},
    {u'=', Params::kNone, 0, nullptr, "\n---- ESCeq "},
    {u'>', Params::kNone, 0, nullptr, "\n---- ESC> "},
    {u'?', Params::kFixed, 2, nullptr, "\n---- ESC? "},
    {u'@', Params::kNone, 0, Initialise, "\n---- ESC@ "},
    {u'A', Params::kFixed, 1,
     [](AscFlt& f, const Read& p) {
       const int32_t unit = NinePin(f) ? 20 : 24;  // 1/72 or 1/60 inch
       return p.count > 0 ? Spacing(f, p.at(0) * unit) : kGoOn;
     },
     "\n---- ESCA "},
    {u'B', Params::kUntilNul, 17, nullptr, "\n---- ESCB "},
    {u'C', Params::kFixed, 1, LinesOfForm, nullptr},
    {u'D', Params::kUntilNul, 33, nullptr, "\n---- ESCD "},
    {u'E', Params::kNone, 0, [](AscFlt& f, const Read&) { return Emphasis(f, 1); }, "\n---- ESCE "},
    {u'F', Params::kNone, 0, [](AscFlt& f, const Read&) { return Emphasis(f, 0); }, "\n---- ESCF "},
    {u'G', Params::kNone, 0, [](AscFlt& f, const Read&) { return Emphasis(f, 1); }, "\n---- ESCG "},
    {u'H', Params::kNone, 0, [](AscFlt& f, const Read&) { return Emphasis(f, 0); }, "\n---- ESCH "},
    {u'I', Params::kFixed, 1, nullptr, "\n---- ESCI "},
    {u'J', Params::kFixed, 1, Advance, "\n---- ESCJ "},
    {u'K', Params::kHandler, 0, FixedModeImage<0>, "\n---- ESCK "},
    {u'L', Params::kHandler, 0, FixedModeImage<1>, "\n---- ESCL "},
    {u'M', Params::kNone, 0, [](AscFlt& f, const Read&) { return Pitch(f, 12); }, "\n---- ESCM "},
    {u'N', Params::kFixed, 1, nullptr, "\n---- ESCN "},
    {u'O', Params::kNone, 0, nullptr, "\n---- ESCO "},
    {u'P', Params::kNone, 0, [](AscFlt& f, const Read&) { return Pitch(f, 10); }, "\n---- ESCP "},
    {u'Q', Params::kFixed, 1, nullptr, "\n---- ESCQ "},
    {u'R', Params::kFixed, 1, CharacterSet, "\n---- ESCR "},
    {u'S', Params::kFixed, 1, nullptr, "\n---- ESCS "},
    {u'T', Params::kNone, 0, nullptr, "\n---- ESCT "},
    {u'U', Params::kFixed, 1, nullptr, "\n---- ESCU "},
    {u'W', Params::kFixed, 1, nullptr, "\n---- ESCW "},
    {u'X', Params::kFixed, 3, nullptr, "\n---- ESCX "},
    {u'Y', Params::kHandler, 0, FixedModeImage<2>, "\n---- ESCY "},
    {u'Z', Params::kHandler, 0, FixedModeImage<3>, "\n---- ESCZ "},
    {u'\\', Params::kFixed, 2, nullptr, "\n---- ESCbs "},
    {u'^', Params::kHandler, 0, NineDotImage, "\n---- ESC^ "},
    {u'a', Params::kFixed, 1, nullptr, "\n---- ESCa "},
    {u'b', Params::kHandler, 0, ChannelStops, "\n---- ESCb "},
    {u'c', Params::kFixed, 2, nullptr, "\n---- ESCc "},
    {u'e', Params::kFixed, 2, nullptr, "\n---- ESCe "},
    {u'f', Params::kFixed, 2, nullptr, "\n---- ESCf "},
    // 15 characters an inch has no font of its own: the condensed one.
    {u'g', Params::kNone, 0, [](AscFlt& f, const Read&) { return Pitch(f, 17); }, "\n---- ESCg "},
    {u'h', Params::kFixed, 1, nullptr, "\n---- ESCh "},
    {u'i', Params::kFixed, 1, nullptr, "\n---- ESCi "},
    {u'j', Params::kFixed, 1, nullptr, "\n---- ESCj "},
    {u'k', Params::kFixed, 1, nullptr, "\n---- ESCk "},
    {u'l', Params::kFixed, 1, nullptr, "\n---- ESCl "},
    {u'm', Params::kFixed, 1, nullptr, "\n---- ESCm "},
    {u'p', Params::kFixed, 1, nullptr, "\n---- ESCp "},
    {u'q', Params::kFixed, 1, nullptr, "\n---- ESCq "},
    {u'r', Params::kFixed, 1, nullptr, "\n---- ESCr "},
    {u's', Params::kFixed, 1, nullptr, "\n---- ESCs "},
    {u't', Params::kFixed, 1, nullptr, "\n---- ESCt "},
    {u'w', Params::kFixed, 1, nullptr, "\n---- ESCw "},
    {u'x', Params::kFixed, 1, nullptr, "\n---- ESCx "},
};

constexpr bool Ascending() {
  for (std::size_t i = 1; i < std::size(kCommands); ++i) {
    if (kCommands[i - 1].command >= kCommands[i].command) return false;
  }
  return true;
}
static_assert(Ascending(), "the rows stand in the order of their command character");

const EscpCommand* Find(char16_t command) {
  const auto* end = std::end(kCommands);
  const auto* row =
      std::lower_bound(std::begin(kCommands), end, command,
                       [](const EscpCommand& r, char16_t c) { return r.command < c; });
  return row != end && row->command == command ? row : nullptr;
}

}  // namespace

#if defined(KXV_TEST_SEAMS)
namespace kxv {
// The command characters of the ESC/P table, for the tests.
std::u16string EscpCommandCharacters() {
  std::u16string out;
  for (const EscpCommand& row : kCommands) out.push_back(row.command);
  return out;
}
}  // namespace kxv
#endif

uint32_t AscFlt::ReadRaw(uint32_t count, uint8_t* out) {
  if (count == 0) return 0;
  const uint32_t pos = st.FPos;
  pIo->Seek(usFile, pos, 0);
  uint32_t got = pIo->Read(usFile, count, out);
  if (got > count) got = 0;  // the host's error indication, not data
  // The units in hand no longer follow on: the next fetch reads afresh
  // after what was taken here.
  RestartAt(pos + got);
  return got;
}

void AscFlt::FormByLength() {
  if (st.usFormByLength != 0) return;
  // The form was set in lines at the spacing in force until now: the
  // paper it stands for keeps its length, and the lines printed on this
  // page so far keep their place.
  st.usFormByLength = 1;
  if (st.ulFormLength == 0)
    st.ulFormLength = Clamped(int64_t{st.ulLinesPerPage} * st.ulLineSpacing);
  ulVertPos = Clamped(int64_t{st.ulLineNo} * st.ulLineSpacing);
}

bool AscFlt::LineFitsAfter(int32_t advance) {
  ulVertPos = Clamped(int64_t{ulVertPos} + advance);
  return int64_t{ulVertPos} + st.ulLineSpacing <= st.ulFormLength;
}

void AscFlt::SetEscpSpacing(int32_t spacing) {
  if (spacing != st.ulLineSpacing) FormByLength();
  st.ulLineSpacing = spacing;
}

uint16_t AscFlt::OnEscp(char16_t command) {
  const EscpCommand* row = Find(command);
  if (row == nullptr) {
    SLog("\n---- unknown ESC: %X", static_cast<uint32_t>(command));
    return kGoOn;
  }
  if (row->trace != nullptr) SLog(row->trace);
  uint8_t bytes[36] = {};
  Read p{bytes, 0};
  switch (row->params) {
    case Params::kNone:
    case Params::kHandler:
      break;
    case Params::kFixed:
      p.count = ReadRaw(row->count, bytes);
      break;
    case Params::kUntilNul:
      while (p.count < row->count && ReadRaw(1, bytes + p.count) == 1) {
        if (bytes[p.count++] == 0) break;
      }
      break;
    case Params::kExtended: {
      p.count = ReadRaw(3, bytes);
      if (p.count < 3) break;
      // The first bytes of the data are kept, the rest passed over.
      uint32_t left = bytes[1] | static_cast<uint32_t>(bytes[2]) << 8;
      const uint32_t kept = std::min<uint32_t>(left, sizeof bytes - 3);
      p.count += ReadRaw(kept, bytes + 3);
      left -= kept;
      if (left > 0) {
        abImage.resize(left);
        ReadRaw(left, abImage.data());
      }
      break;
    }
  }
  return row->handler != nullptr ? row->handler(*this, p) : kGoOn;
}

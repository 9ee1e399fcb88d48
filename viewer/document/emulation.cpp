/*
 * Picks the printer command set for a file and words the reason shown for it. An explicit setting
 * wins without the file being read; UTF-16 text is settled next, and only then is the head of the
 * file searched for a deciding command. Every path that ends at the IBM printer leaves the
 * emulation at its default of 0.
 */
#include "viewer/document/emulation.h"

#include <fmt/format.h>

#include <vector>

#include "host/code_pages.h"
#include "host/emulation.h"

namespace kxv::viewer {

namespace {

constexpr uint32_t kLooked = 1u << 20;  // the first megabyte
constexpr uint8_t kEsc = 27;

// What the commands that decide are, for the reason.
const char* CommandName(uint8_t c) {
  switch (c) {
    case '@':
      return "ESC @ (initialise)";
    case '*':
      return "ESC * (bit image)";
    case 'x':
      return "ESC x (print quality)";
    case 'k':
      return "ESC k (typeface)";
    case 't':
      return "ESC t (character table)";
    case 'R':
      return "ESC R (national character set)";
    default:
      return "ESC ( (extended command)";
  }
}

// R is missing here because it decides only together with the byte after it, which the caller
// checks.
bool OnlyEscp(uint8_t c) {
  return c == '@' || c == '*' || c == 'x' || c == 'k' || c == 't' || c == '(';
}

}  // namespace

int64_t FirstEscpCommand(const uint8_t* bytes, std::size_t size) {
  std::size_t i = 0;
  while (i + 1 < size) {
    if (bytes[i] != kEsc) {
      ++i;
      continue;
    }
    const uint8_t c = bytes[i + 1];
    if (OnlyEscp(c)) return static_cast<int64_t>(i);
    // ESC R with the number of a national set after it.
    if (c == 'R' && i + 2 < size && (bytes[i + 2] <= 13 || bytes[i + 2] == 64)) {
      return static_cast<int64_t>(i);
    }
    // The bit images both command sets share: ESC K, L, Y, Z, nL nH and
    // their columns of one byte.
    if ((c == 'K' || c == 'L' || c == 'Y' || c == 'Z') && i + 3 < size) {
      // Skips ESC, the letter, two count bytes and the columns: counts 44 and 1 give 44 + 256 =
      // 300 columns, so 304 bytes. An image cut by the end puts i past size, which ends the loop.
      i += 4 + (bytes[i + 2] | static_cast<std::size_t>(bytes[i + 3]) << 8);
      continue;
    }
    // Both bytes go, so in ESC ESC @ the second ESC does not begin a command.
    i += 2;
  }
  return -1;
}

EmulationChoice ChooseEmulation(InputFile& file, const LayoutSettings& settings,
                                uint16_t code_page) {
  EmulationChoice choice;
  const uint32_t escp = settings.pins == 9 ? kEmulationEscp9Pin : kEmulationEscp24Pin;
  const std::string pins = fmt::format("{}-pin", settings.pins == 9 ? 9 : 24);
  switch (settings.emulation) {
    case Emulation::kIbm:
      choice.reason = "IBM printer (--emulation ibm)";
      return choice;
    case Emulation::kEscp:
      choice.emulation = escp;
      choice.reason = fmt::format("ESC/P, {} (--emulation escp)", pins);
      return choice;
    case Emulation::kAuto:
      break;
  }
  if (code_page == kCodePageUtf16Be || code_page == kCodePageUtf16Le) {
    choice.reason = "IBM printer: UTF-16 text holds no ESC/P commands";
    return choice;
  }
  std::vector<uint8_t> head(std::min(file.size(), kLooked));
  // A short read shrinks the buffer, so that its zero filling is not searched.
  head.resize(file.ReadAt(0, static_cast<uint32_t>(head.size()), head.data()));
  const int64_t at = FirstEscpCommand(head.data(), head.size());
  if (at < 0) {
    choice.reason = fmt::format(
        "IBM printer: no command that only ESC/P has{} (--emulation escp reads it as ESC/P)",
        file.size() > kLooked ? " in the first megabyte" : "");
    return choice;
  }
  choice.emulation = escp;
  // The index at + 1 is in range, since a command is reported only when its second byte was seen.
  choice.reason = fmt::format(
      "ESC/P, {}: the file uses {} at byte {}, which only ESC/P has "
      "(--emulation ibm reads it as the IBM printer)",
      pins, CommandName(head[static_cast<std::size_t>(at) + 1]), at);
  return choice;
}

const char* EmulationName(uint32_t emulation) { return IsEscp(emulation) ? "escp" : "ibm"; }

}  // namespace kxv::viewer

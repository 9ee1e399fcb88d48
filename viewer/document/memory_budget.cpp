/*
 * Works out the memory budget in bytes, estimates what page records and page images take, and
 * words the amounts for messages. A limit of 0 means none was given; it cannot clash with a parsed
 * one, since ParseMemorySize refuses anything under 1 MiB. RecordsDoNotFitMessage takes its figure
 * from RecordBytes, so a change to that formula changes the advice users get.
 */
#include "viewer/document/memory_budget.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "host/page_state.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

[[noreturn]] void ThrowBadSize(const std::string& text) {
  throw Error(fmt::format(
      "'{}' is not an amount of memory: give a number with K, M, G or T, such as 512M or "
      "4G, of 1M or more",
      text));
}

}  // namespace

uint64_t ParseMemorySize(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod would also take leading blanks, a sign, "inf" or "nan"; asking for a digit first
  // refuses them all.
  if (text.empty() || end == text.c_str() || !std::isdigit(static_cast<unsigned char>(text[0])) ||
      !(value >= 0)) {
    ThrowBadSize(text);
  }
  std::string unit(end);
  for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  double scale = 0;
  if (unit.empty() || unit == "B") {
    scale = 1;
  } else {
    // For "1.5GiB" the number is 1.5, the unit "GIB" and the suffix "IB", which gives 1610612736
    // bytes.
    const std::string suffix = unit.substr(1);
    if (!(suffix.empty() || suffix == "B" || suffix == "IB")) ThrowBadSize(text);
    switch (unit[0]) {
      case 'K':
        scale = 1024.0;
        break;
      case 'M':
        scale = 1024.0 * 1024;
        break;
      case 'G':
        scale = 1024.0 * 1024 * 1024;
        break;
      case 'T':
        scale = 1024.0 * 1024 * 1024 * 1024;
        break;
      default:
        ThrowBadSize(text);
    }
  }
  const double bytes = value * scale;
  // The upper bound lies below 2^63, so the cast is well defined; it also stops a number that
  // overflowed to infinity.
  if (bytes < static_cast<double>(kMiB) || bytes > 9.0e18) ThrowBadSize(text);
  return static_cast<uint64_t>(bytes);
}

uint64_t DefaultMemoryBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  // sysconf answers -1 when it cannot tell; the budget is then 1 GiB.
  if (pages <= 0 || page_size <= 0) return uint64_t{1} << 30;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size) / 4;
}

uint64_t MemoryBudget(uint64_t max_memory) {
  return max_memory != 0 ? max_memory : DefaultMemoryBudget();
}

uint64_t RecordBytes(uint64_t pages) { return ChunkRecordBytes(pages, pages); }

uint64_t ChunkRecordBytes(uint64_t pages, uint64_t reach) {
  // One bit for each page below `reach`, in whole 64-bit words: a reach of 65 takes two words, 16
  // bytes.
  return pages * sizeof(PageState) + (reach + 63) / 64 * sizeof(uint64_t);
}

uint64_t PageImageBytes(double width_pt, double height_pt, double dpi) {
  const auto side = [dpi](double pt) {
    // A side is at least one pixel. At 300 dpi, 612 by 792 points become 2550 by 3300 pixels, or
    // 33,660,000 bytes.
    return static_cast<uint64_t>(std::max(1.0, std::round(pt * dpi / 72)));
  };
  return side(width_pt) * side(height_pt) * 4;  // 32 bits a pixel
}

std::string GroupedNumber(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits is left: in 1234567, before the 2 and the 5.
    if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string MemoryText(uint64_t bytes) {
  if (bytes >= (uint64_t{1} << 30)) {
    return fmt::format("{:.1f} GiB", static_cast<double>(bytes) / (1 << 30));
  }
  // MiB and KiB round up, so a need is not understated: one byte over 1 MiB reads "2 MiB". GiB
  // above rounds to the nearest tenth.
  if (bytes >= kMiB) return fmt::format("{} MiB", (bytes + kMiB - 1) / kMiB);
  return fmt::format("{} KiB", (bytes + 1023) / 1024);
}

std::string RecordsDoNotFitMessage(uint64_t pages, uint64_t budget, bool estimated) {
  const uint64_t needed = RecordBytes(pages);
  if (needed > budget || estimated) {
    // The limit suggested adds an eighth and 1 MiB to the need: 800 MiB of records gives 901M.
    return fmt::format(
        "the page records of {} pages need {}, more than the memory budget of {}{}; give "
        "--max-memory {}M or more if the machine has it, or split the file",
        GroupedNumber(pages), MemoryText(needed), MemoryText(budget),
        estimated ? " (counted at the rate of the pages before the budget was full)" : "",
        (needed + needed / 8) / kMiB + 1);
  }
  // The records are within the budget here, so a larger --max-memory would not help and is not
  // suggested.
  return fmt::format(
      "not enough memory for the page records of {} pages ({}); close other programs and "
      "try again",
      GroupedNumber(pages), MemoryText(needed));
}

}  // namespace kxv::viewer

/*
 * Builds CLI11 validators for numbers. Each parses the text only to judge it and leaves it
 * unchanged for CLI11 to convert; an empty answer accepts the value, and other text is the error
 * shown.
 */
#include "viewer/cli/option_checks.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace kxv::viewer {

CLI::Validator WholeNumber(unsigned long min, unsigned long max, const std::string& what) {
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        unsigned long value = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        // The whole text must be used up: "12x" stops at the x and is refused. from_chars also
        // takes no leading space or plus sign, and reports a number too large for the type through
        // ec.
        if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) {
          return fmt::format("'{}' is not {} from {} to {}", text, what, min, max);
        }
        return {};
      },
      "");
}

CLI::Validator PageNumber() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        uint32_t value = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        // The 32-bit type sets the upper limit, 4294967295.
        if (text.empty() || ec != std::errc() || ptr != end || value == 0) {
          return fmt::format("'{}' is not a page number: pages count from 1", text);
        }
        return {};
      },
      "");
}

CLI::Validator Resolution() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        const double dpi = std::strtod(text.c_str(), &end);
        // Written as a negated range so that "nan", for which both comparisons are false, is
        // refused too.
        if (text.empty() || *end != '\0' || !(dpi >= 10.0 && dpi <= 2400.0)) {
          return fmt::format("'{}' is not a resolution from 10 to 2400 dots per inch", text);
        }
        return {};
      },
      "");
}

}  // namespace kxv::viewer

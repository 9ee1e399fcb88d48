// CLI11 checks of option values whose messages say what a value must be.
// CLI11 puts the option's name before the message: "--dpi: '5' is not a
// resolution from 10 to 2400 dots per inch".
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "viewer/common/error.h"

namespace kxv::viewer {

// A check that runs one of our parsers and reports its message.
template <typename Parse>
CLI::Validator Checked(Parse parse, const std::string& name) {
  return CLI::Validator(
      [parse](std::string& text) -> std::string {
        try {
          parse(text);
          return {};
        } catch (const Error& e) {
          return e.what();
        }
      },
      name);
}

// A check that the value is a whole number from `min` to `max`, with a
// message that names the range instead of CLI11's conversion error.
CLI::Validator WholeNumber(unsigned long min, unsigned long max, const std::string& what);

// A page number: from 1.
CLI::Validator PageNumber();

// A resolution from 10 to 2400 dots per inch.
CLI::Validator Resolution();

}  // namespace kxv::viewer

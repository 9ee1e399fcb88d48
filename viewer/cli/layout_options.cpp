/*
 * Offers the layout settings on a command line and fills LayoutSettings in two steps. CLI11 writes
 * plain numbers, words and names straight into the settings, while the values with a syntax of
 * their own are first kept as strings in LayoutText. Those strings are checked during the parse by
 * the same parsers that FinishLayout runs again afterwards, so a bad value is reported against its
 * option. FinishLayout therefore has to run after the parse and before the settings are used.
 */
#include "viewer/cli/layout_options.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <map>

#include "viewer/cli/option_checks.h"
#include "viewer/common/error.h"
#include "viewer/common/units.h"
#include "viewer/document/code_page_names.h"
#include "viewer/document/memory_budget.h"

namespace kxv::viewer {

// CLI11 keeps references to the fields of `s` and `text` and writes to them during the parse, so
// both must outlive it. An option that is not given leaves its field as it was.
void AddLayoutOptions(CLI::App* app, LayoutSettings& s, LayoutText& text) {
  const std::string group = "Settings";
  // The parsed length is thrown away here: the check only turns the parser's Error into the
  // option's message. The string itself goes to `text`.
  const auto length = Checked([](const std::string& v) { ParseLengthTwips(v); }, "");
  const auto u16 = [](const std::string& what) { return WholeNumber(0, 65535, what); };
  app->add_option("--code-page", text.code_page,
                  "code page of files without a byte-order mark: a number, a name "
                  "(see --list-code-pages) or auto (the default: found from the text, "
                  "else the system's ANSI code page)")
      ->type_name("N")
      ->check(Checked([](const std::string& v) { ParseCodePageArgument(v); }, ""))
      ->group(group);
  app->add_option("--lines-per-page", text.lines_per_page,
                  "line feeds that fill a page, or auto (the default: the form the file "
                  "shows by its form feeds or its blank-padded pages, else 60, 66 for ESC/P; 0 "
                  "also gives 60)")
      ->type_name("N")
      ->check(Checked([](const std::string& v) { ParseLinesPerPage(v); }, ""))
      ->group(group);
  // Spacing is kept in 1/1440 inch: more than 1440 lines per inch would
  // become a spacing of 0, every line printed over the one before.
  app->add_option("--lines-per-inch", s.lines_per_inch, "line spacing (default 6; 0 also gives 6)")
      ->type_name("N")
      ->check(WholeNumber(0, 1440, "a count of lines per inch"))
      ->group(group);
  app->add_option("--point-size", s.point_size,
                  "size of the point-size font (default 10; 0 selects 12 cpi)")
      ->type_name("N")
      ->check(u16("a point size"))
      ->group(group);
  app->add_option("--font-id", s.font_id,
                  "font identifier of every font (default: chosen by country)")
      ->type_name("N")
      ->check(u16("a font identifier"))
      ->group(group);
  app->add_option("--font-name", s.font_name, "face name of every font")
      ->type_name("NAME")
      ->group(group);
  // The three samples are one length: 0.5in, 12.7mm and 36pt are each half an inch, or 720 twips
  // of 1/1440 inch.
  app->add_option("--margin-left", text.margin_left, "left margin, such as 0.5in, 12.7mm, 36pt")
      ->type_name("LENGTH")
      ->check(length)
      ->group(group);
  app->add_option("--margin-top", text.margin_top, "top margin, such as 0.5in, 12.7mm, 36pt")
      ->type_name("LENGTH")
      ->check(length)
      ->group(group);
  app->add_option("--country", s.country, "country number (default: from the locale)")
      ->type_name("N")
      ->check(u16("a country number"))
      ->group(group);
  // A transform, unlike a check, rewrites the value: the word, in upper or lower case, is replaced
  // by its enumerator's number before CLI11 converts it to the field's type.
  app->add_option("--cr-line-end", s.cr_line_end,
                  "whether a CR not followed by LF ends the line: auto (when the lines "
                  "end in CR alone), on or off (a return to the margin); default auto")
      ->type_name("WHEN")
      ->transform(
          CLI::CheckedTransformer(
              std::map<std::string, CrLineEnd>{
                  {"auto", CrLineEnd::kAuto}, {"on", CrLineEnd::kOn}, {"off", CrLineEnd::kOff}},
              CLI::ignore_case)
              // The help shows the words, not the values they stand for.
              .description("{auto,on,off}"))
      ->group(group);
  app->add_option("--carriage-control", s.carriage_control,
                  "whether column 1 of every line is an ASA carriage control (' ' one line, "
                  "'0' two, '-' three, '1' a new page, '+' overprint), never printed: auto "
                  "(when the file can be nothing else), asa or none; default auto")
      ->type_name("KIND")
      ->transform(CLI::CheckedTransformer(
                      std::map<std::string, CarriageControl>{{"auto", CarriageControl::kAuto},
                                                             {"asa", CarriageControl::kAsa},
                                                             {"none", CarriageControl::kNone}},
                      CLI::ignore_case)
                      .description("{auto,asa,none}"))
      ->group(group);
  app->add_option("--emulation", s.emulation,
                  "the printer's command set: ibm, escp (ESC/P) or auto (ESC/P when the "
                  "file uses a command only ESC/P has, such as ESC @); default auto")
      ->type_name("SET")
      ->transform(
          CLI::CheckedTransformer(
              std::map<std::string, Emulation>{
                  {"auto", Emulation::kAuto}, {"ibm", Emulation::kIbm}, {"escp", Emulation::kEscp}},
              CLI::ignore_case)
              .description("{auto,ibm,escp}"))
      ->group(group);
  // A set rather than a range: 12 is refused although it lies between 9 and 24.
  app->add_option("--pins", s.pins,
                  "the ESC/P printer's print head: 24 or 9 pins, which differ in their line "
                  "spacing units and bit images (default 24)")
      ->type_name("N")
      ->check(CLI::IsMember({9, 24}))
      ->group(group);
  // The range starts at 1 because records of 0 bytes could not divide a file into lines.
  app->add_option("--record-length", s.record_length,
                  "fixed-length records without line ends, as copied off a mainframe: a "
                  "line after every N bytes (80, 132, 133 are common); positions stay the "
                  "file's own")
      ->type_name("N")
      ->check(WholeNumber(1, 65535, "a record length in bytes"))
      ->group(group);
  app->add_option("--trace", s.trace_path, "append the filter's trace to FILE")
      ->type_name("FILE")
      ->group(group);
  app->add_flag("-q,--quiet", s.quiet, "no progress and no summary on standard error")
      ->group(group);
  app->add_option("--max-memory", text.max_memory,
                  "memory the page records and the drawing may take, such as 512M or 4G "
                  "(default: a quarter of the machine's)")
      ->type_name("SIZE")
      ->check(Checked([](const std::string& v) { ParseMemorySize(v); }, ""))
      ->group(group);
}

// Auto and 0 stay distinct in the result: auto gives an empty optional, 0 a value of 0. The folded
// copy serves only the comparison with auto, so the message quotes the text as typed.
std::optional<uint16_t> ParseLinesPerPage(const std::string& text) {
  std::string folded;
  for (const char c : text)
    folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (folded == "auto") return std::nullopt;
  uint16_t value = 0;
  const char* end = text.data() + text.size();
  // For an unsigned type from_chars takes digits only, with no sign or leading blank, and reports
  // 65536 as out of range for uint16_t. It stops without an error at the first other character:
  // "66x" gives 66 with `ptr` short of `end`, which is why the test below compares the two.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw Error(fmt::format("'{}' is not a count of lines from 0 to 65535 nor auto", text));
  }
  return value;
}

// An empty string leaves its setting alone. Strings that came through the parse have already
// passed these parsers; one filled in any other way can throw Error here, after the settings
// before it have been changed.
void FinishLayout(LayoutSettings& s, const LayoutText& text) {
  if (!text.code_page.empty()) s.code_page = ParseCodePageArgument(text.code_page);
  // An explicit auto assigns the empty optional, so it clears a number that `s` held before.
  if (!text.lines_per_page.empty()) s.lines_per_page = ParseLinesPerPage(text.lines_per_page);
  if (!text.margin_left.empty()) s.margin_left = ParseLengthTwips(text.margin_left);
  if (!text.margin_top.empty()) s.margin_top = ParseLengthTwips(text.margin_top);
  if (!text.max_memory.empty()) s.max_memory = ParseMemorySize(text.max_memory);
}

}  // namespace kxv::viewer

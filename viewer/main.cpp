// kxview: renders, inspects and searches line-printer and plain-text
// files through the filter. This file only reads the command line; the
// commands live in cmd_*.cpp.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "viewer/commands.h"
#include "viewer/error.h"
#include "viewer/heap.h"
#include "viewer/output_files.h"
#include "viewer/page_ranges.h"
#include "viewer/units.h"
#include "wser/wser_host.h"

namespace {

using namespace kxv::viewer;

// A CLI11 check that runs one of our parsers and reports its message.
template <typename Parse>
CLI::Validator Checked(Parse parse, const std::string& name) {
  // CLI11 takes an empty string as valid and other text as the reason for refusal. Only Error is
  // turned into such a text; other exceptions pass through the parser.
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

// Strings for the options whose values need a unit; converted after parsing.
struct LayoutText {
  // Empty means the option was not given.
  std::string margin_left;
  std::string margin_top;
};

// The subcommands share one LayoutSettings through this function. That works because Run accepts
// at most one subcommand per command line, so two of them cannot write the same fields.
void AddLayoutOptions(CLI::App* app, LayoutSettings& s, LayoutText& text) {
  const std::string group = "Layout";
  // The parsed value is dropped here: the check only makes a bad length a command-line error.
  // FinishLayout parses the same text again for its value.
  const auto length = Checked([](const std::string& v) { ParseLengthTwips(v); }, "LENGTH");
  app->add_option("--code-page", s.code_page,
                  "code page of files without a byte-order mark (default: the "
                  "system's ANSI code page)")
      ->group(group);
  app->add_option("--lines-per-page", s.lines_per_page, "lines that fill a page (default 60)")
      ->group(group);
  // Spacing is kept in 1/1440 inch: more than 1440 lines per inch would
  // become a spacing of 0, every line printed over the one before.
  app->add_option("--lines-per-inch", s.lines_per_inch, "line spacing (default 6)")
      ->check(CLI::Range(0, 1440))
      ->group(group);
  app->add_option("--point-size", s.point_size,
                  "size of the point-size font (default 10; 0 selects 12 cpi)")
      ->group(group);
  app->add_option("--font-id", s.font_id,
                  "font identifier of every font (default: chosen by country)")
      ->group(group);
  app->add_option("--font-name", s.font_name, "face name of every font")->group(group);
  app->add_option("--margin-left", text.margin_left, "left margin, such as 0.5in, 12.7mm, 36pt")
      ->check(length)
      ->group(group);
  app->add_option("--margin-top", text.margin_top, "top margin, such as 0.5in, 12.7mm, 36pt")
      ->check(length)
      ->group(group);
  app->add_option("--country", s.country, "country number (default: from the locale)")
      ->group(group);
  app->add_option("--trace", s.trace_path, "append the filter's trace to FILE")->group(group);
  app->add_flag("-q,--quiet", s.quiet, "no progress and no summary on standard error")
      ->group(group);
}

// Runs after the parse and before a command sees the settings. A margin not given stays unset
// rather than 0, so the two cases can be told apart.
void FinishLayout(LayoutSettings& s, const LayoutText& text) {
  if (!text.margin_left.empty()) s.margin_left = ParseLengthTwips(text.margin_left);
  if (!text.margin_top.empty()) s.margin_top = ParseLengthTwips(text.margin_top);
}

// The options of every command, filled in by the parse.
struct Parsed {
  // CLI11 keeps references to these fields and writes them during the parse, so the object must
  // stay in place from the Add functions until the parse ends.
  LayoutSettings settings;
  LayoutText layout_text;
  RenderOptions render;
  InfoOptions info;
  SearchOptions search;
  bool list_code_pages = false;
};

// The returned subcommand is owned by `app`; Run uses the pointer to ask whether it was the one
// given.
CLI::App* AddRender(CLI::App& app, Parsed& p) {
  RenderOptions& r = p.render;
  CLI::App* cmd = app.add_subcommand("render", "draw pages to PDF, SVG, PNG or text");
  cmd->add_option("input", r.input, "the file to render")->required();
  cmd->add_option("-o,--output", r.output,
                  "output file, '-' for standard output (PDF and text)");
  cmd->add_option("--format", r.format, "output format")
      ->check(CLI::IsMember({"pdf", "svg", "png", "txt"}));
  // As with lengths, the check only refuses bad text; the option keeps the string as typed.
  cmd->add_option("--pages", r.pages, "pages to render, such as 1-3,7,10-")
      ->check(Checked([](const std::string& v) { ParsePageRanges(v); }, "PAGES"));
  cmd->add_option("--dpi", r.dpi, "PNG resolution (default 150)")
      ->check(CLI::Range(10.0, 2400.0));
  cmd->add_option("--paper", r.paper, "letter, a4, legal or WxH with in or mm (default letter)")
      ->check(Checked([](const std::string& v) { ParsePaper(v); }, "PAPER"));
  cmd->add_flag("--landscape", r.landscape, "turn the paper sideways");
  // The option's pointer is kept so that -i can depend on it: -i without --highlight is refused by
  // the parser.
  CLI::Option* highlight = cmd->add_option("--highlight", r.highlight, "mark every hit of TEXT");
  cmd->add_flag("-i,--ignore-case", r.ignore_case, "with --highlight: ignore case")
      ->needs(highlight);
  AddLayoutOptions(cmd, p.settings, p.layout_text);
  return cmd;
}

CLI::App* AddInfo(CLI::App& app, Parsed& p) {
  CLI::App* cmd = app.add_subcommand("info", "show the encoding and the pages of a file");
  cmd->add_option("input", p.info.input, "the file to inspect")->required();
  cmd->add_flag("--json", p.info.json, "write JSON");
  AddLayoutOptions(cmd, p.settings, p.layout_text);
  return cmd;
}

CLI::App* AddSearch(CLI::App& app, Parsed& p) {
  SearchOptions& s = p.search;
  CLI::App* cmd = app.add_subcommand("search", "find a text; exit 1 when it is not there");
  cmd->add_option("input", s.input, "the file to search")->required();
  // The positional and --text fill the same string, and giving both is an error. Neither is marked
  // required, so a command line without a text still parses and reaches RunSearch.
  CLI::Option* text = cmd->add_option("text", s.text, "the text to find");
  cmd->add_option("--text", s.text, "the text to find, for texts that begin with a dash")
      ->excludes(text);
  // Pages count from 1 on the command line, so 0 is refused.
  cmd->add_option("--from-page", s.from_page, "first page to search (default 1)")
      ->check(CLI::PositiveNumber);
  cmd->add_flag("-i,--ignore-case", s.ignore_case, "ignore case");
  cmd->add_flag("--ignore-accents", s.ignore_accents, "ignore accents");
  cmd->add_flag("--all", s.all, "every hit with its page");
  cmd->add_flag("--json", s.json, "write JSON");
  AddLayoutOptions(cmd, p.settings, p.layout_text);
  return cmd;
}

// Builds the parser, parses, and hands over to one command, whose result becomes the exit status.
// Errors thrown by a command are left to main.
int Run(int argc, char** argv) {
  CLI::App app{"kxview - render, inspect and search line-printer and plain-text files"};
  app.set_version_flag("--version", "kxview " KXVIEW_VERSION);
  // No subcommand has to be allowed for --list-code-pages, which stands alone.
  app.require_subcommand(0, 1);
  Parsed p;
  app.add_flag("--list-code-pages", p.list_code_pages, "list the code pages offered and exit");
  CLI::App* render = AddRender(app, p);
  CLI::App* info = AddInfo(app, p);
  CLI::App* search = AddSearch(app, p);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // exit prints the help, the version or the error, and gives 0 for the first two. CLI11's own
    // error codes are folded into kExitFailure, so they cannot be mistaken for a status of this
    // program.
    const int status = app.exit(e);
    return status == 0 ? kExitOk : kExitFailure;
  }

  // The margins must be converted before the settings are passed on, as the commands receive only
  // the LayoutSettings and not the texts.
  FinishLayout(p.settings, p.layout_text);
  // Comes before the subcommands, so with both given the list is printed and nothing is rendered.
  if (p.list_code_pages) return RunListCodePages();
  if (render->parsed()) return RunRender(p.render, p.settings);
  if (info->parsed()) return RunInfo(p.info, p.settings);
  if (search->parsed()) return RunSearch(p.search, p.settings);
  // Reached when neither the list nor a subcommand was asked for. The help goes to standard error
  // because this counts as a failure.
  std::fputs(app.help().c_str(), stderr);
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedHeap();
  // The process-wide setup comes before Run, so that it is in place when a command starts.
  kxv::wser::SetSystemCodePagesFromLocale(nullptr);
  OutputFiles::InstallSignalCleanup();
  int status = kExitFailure;
  try {
    // The handler for bad_alloc must stand before the one for std::exception, its base class, or
    // its own message would never be printed.
    status = Run(argc, argv);
  } catch (const Error& e) {
    std::fprintf(stderr, "kxview: %s\n", e.what());
    status = kExitFailure;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kxview: not enough memory; close other programs and try again\n");
    status = kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxview: %s\n", e.what());
    status = kExitFailure;
  }
  // Standard output is buffered, so a full disk may show only at this flush; ferror also catches a
  // write that failed earlier. Either turns a successful status into a failure.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kxview: cannot write to standard output\n");
    status = kExitFailure;
  }
  // Since the handlers above do not return, this is reached after errors they catch as well.
  kxv::wser::TraceOff();
  return status;
}

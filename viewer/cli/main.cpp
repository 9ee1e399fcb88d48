// kxview: renders, inspects and searches line-printer and plain-text
// files through the filter. This file only reads the command line; the
// commands live in cmd_*.cpp.
#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <string_view>

#include "bdt/library_versions.h"
#include "viewer/cli/batch_list.h"
#include "viewer/document/code_page_names.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/completion.h"
#include "viewer/cli/config_args.h"
#include "viewer/cli/config_file.h"
#include "viewer/common/error.h"
#include "viewer/cli/heap.h"
#include "viewer/document/memory_budget.h"
#include "viewer/document/input_source.h"
#include "viewer/output/output_files.h"
#include "viewer/common/page_ranges.h"
#include "viewer/output/parallel_render.h"
#include "viewer/serve/serve_command.h"
#include "viewer/common/shown_text.h"
#include "viewer/cli/suggest.h"
#include "viewer/common/units.h"
#include "wser/wser_host.h"

namespace {

using namespace kxv::viewer;

// A CLI11 check that runs one of our parsers and reports its message.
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

// A CLI11 check that the value is a whole number from `min` to `max`,
// with a message that names the range instead of CLI11's conversion error.
CLI::Validator WholeNumber(unsigned long min, unsigned long max, const std::string& what) {
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        unsigned long value = 0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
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
        if (text.empty() || *end != '\0' || !(dpi >= 10.0 && dpi <= 2400.0)) {
          return fmt::format("'{}' is not a resolution from 10 to 2400 dots per inch", text);
        }
        return {};
      },
      "");
}

// Strings for the options whose values need a unit; converted after parsing.
struct LayoutText {
  std::string code_page;
  std::string margin_left;
  std::string margin_top;
  std::string max_memory;
};

void AddLayoutOptions(CLI::App* app, LayoutSettings& s, LayoutText& text) {
  const std::string group = "Settings";
  const auto length = Checked([](const std::string& v) { ParseLengthTwips(v); }, "");
  const auto u16 = [](const std::string& what) { return WholeNumber(0, 65535, what); };
  app->add_option("--code-page", text.code_page,
                  "code page of files without a byte-order mark: a number, a name "
                  "(see --list-code-pages) or auto (the default: found from the text, "
                  "else the system's ANSI code page)")
      ->type_name("N")
      ->check(Checked([](const std::string& v) { ParseCodePageArgument(v); }, ""))
      ->group(group);
  app->add_option("--lines-per-page", s.lines_per_page,
                  "line feeds that fill a page (default 60; 0 also gives 60)")
      ->type_name("N")
      ->check(u16("a count of lines"))
      ->group(group);
  // Spacing is kept in 1/1440 inch: more than 1440 lines per inch would
  // become a spacing of 0, every line printed over the one before.
  app->add_option("--lines-per-inch", s.lines_per_inch,
                  "line spacing (default 6; 0 also gives 6)")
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
  app->add_option("--cr-line-end", s.cr_line_end,
                  "whether a CR not followed by LF ends the line: auto (when the lines "
                  "end in CR alone), on or off (a return to the margin); default auto")
      ->type_name("WHEN")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, CrLineEnd>{
              {"auto", CrLineEnd::kAuto}, {"on", CrLineEnd::kOn}, {"off", CrLineEnd::kOff}},
          CLI::ignore_case))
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

void FinishLayout(LayoutSettings& s, const LayoutText& text) {
  if (!text.code_page.empty()) s.code_page = ParseCodePageArgument(text.code_page);
  if (!text.margin_left.empty()) s.margin_left = ParseLengthTwips(text.margin_left);
  if (!text.margin_top.empty()) s.margin_top = ParseLengthTwips(text.margin_top);
  if (!text.max_memory.empty()) s.max_memory = ParseMemorySize(text.max_memory);
}

// The options of every command, filled in by the parse.
struct Parsed {
  LayoutSettings settings;
  LayoutText layout_text;
  RenderOptions render;
  InfoOptions info;
  SearchOptions search;
  ServeOptions serve;
  BatchOptions batch;
  bool list_code_pages = false;
  std::vector<std::string> search_args;  // FILE... TEXT, or FILE... with --text
};

CLI::App* AddRender(CLI::App& app, Parsed& p);

// The options of a render but its output, which render and batch name
// each in their own way.
void AddRenderOptions(CLI::App* cmd, Parsed& p);

CLI::App* AddRender(CLI::App& app, Parsed& p) {
  RenderOptions& r = p.render;
  CLI::App* cmd = app.add_subcommand("render", "draw pages to PDF, SVG, PNG or text");
  // The files are taken from what the parse leaves (see Arguments).
  cmd->allow_extras();
  cmd->footer("FILE...: the files to render; '-' or none: standard input, when it is not a "
              "terminal");
  cmd->add_option("-o,--output", r.output,
                  "output file (default: the input's name with the format's extension), "
                  "'-' for standard output (PDF and text)")
      ->type_name("FILE");
  AddRenderOptions(cmd, p);
  return cmd;
}

CLI::App* AddBatch(CLI::App& app, Parsed& p) {
  BatchOptions& b = p.batch;
  CLI::App* cmd = app.add_subcommand("batch", "render many files into a folder, with a report");
  cmd->allow_extras();
  cmd->footer("SOURCE: a folder, converted with its subfolders, or a manifest: a path a "
              "line, or a JSON object a line with \"input\" and settings of its own");
  cmd->add_option("-o,--output", p.render.output, "the folder to write into (made if missing)")
      ->type_name("FOLDER");
  cmd->add_option("--report", b.report,
                  "write a JSON line for every file to FILE (default: standard output)")
      ->type_name("FILE");
  cmd->add_option("--include", b.include, "of a folder, only the files that match GLOB")
      ->type_name("GLOB");
  cmd->add_option("--exclude", b.exclude, "of a folder, not the files that match GLOB")
      ->type_name("GLOB");
  cmd->add_flag("--force", b.force, "also the files whose output is newer than they are");
  cmd->add_option("--shard", b.shard,
                  "the I-th of N jobs that share the files: every N-th file from the I-th, "
                  "I from 0")
      ->type_name("I/N")
      ->check(Checked([](const std::string& v) { ParseShard(v); }, ""));
  AddRenderOptions(cmd, p);
  return cmd;
}

void AddRenderOptions(CLI::App* cmd, Parsed& p) {
  RenderOptions& r = p.render;
  cmd->add_option("--format", r.format,
                  "output format: pdf, svg, png or txt (default: from the output's "
                  "extension, else pdf)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"pdf", "svg", "png", "txt"}));
  cmd->add_option("--pages", r.pages, "pages to render, such as 1-3,7,10- (default: all)")
      ->type_name("LIST")
      ->check(Checked([](const std::string& v) { ParsePageRanges(v); }, ""));
  cmd->add_option("--dpi", r.dpi, "PNG resolution, from 10 to 2400 (default 150)")
      ->type_name("N")
      ->check(Resolution());
  cmd->add_option("--paper", r.paper,
                  "letter, legal, executive, tabloid, ledger, a3, a4, a5, b5, fanfold, "
                  "fanfold-narrow, or WxH with in, mm or cm (default: PAPERSIZE, else "
                  "/etc/papersize, else letter)")
      ->type_name("SIZE")
      ->check(Checked([](const std::string& v) { ParsePaper(v); }, ""));
  cmd->add_flag("--landscape", r.landscape, "turn the paper sideways");
  cmd->add_option("--fit", r.fit,
                  "auto: draw a page whose form or longest line does not fit the paper "
                  "smaller, to fit (the default); none: cut it at the paper's edges, "
                  "and say what was cut")
      ->type_name("MODE")
      ->check(CLI::IsMember({"auto", "none"}));
  CLI::Option* highlight =
      cmd->add_option("--highlight", r.highlight, "mark every hit of TEXT")->type_name("TEXT");
  cmd->add_flag("-i,--ignore-case", r.ignore_case, "with --highlight: ignore case")
      ->needs(highlight);
  cmd->add_option("--jobs", r.jobs,
                  fmt::format("threads that draw, from 1 to {} (default: one per processor; "
                              "1 with --trace)",
                              kMaxJobs))
      ->type_name("N")
      ->check(WholeNumber(1, kMaxJobs, "a count of threads"));
  AddLayoutOptions(cmd, p.settings, p.layout_text);
}

CLI::App* AddInfo(CLI::App& app, Parsed& p) {
  CLI::App* cmd = app.add_subcommand("info", "show the encoding and the pages of a file");
  cmd->allow_extras();
  cmd->footer("FILE...: the files to inspect; '-' or none: standard input, when it is not a "
              "terminal");
  cmd->add_flag("--json", p.info.json, "write JSON");
  AddLayoutOptions(cmd, p.settings, p.layout_text);
  return cmd;
}

CLI::App* AddSearch(CLI::App& app, Parsed& p) {
  SearchOptions& s = p.search;
  CLI::App* cmd = app.add_subcommand("search", "find a text; exit 1 when it is not there");
  cmd->allow_extras();
  cmd->footer("FILE... TEXT: the files to search, then the text to find (without --text); "
              "'-' or no file: standard input, when it is not a terminal");
  cmd->add_option("--text", s.text,
                  "the text to find, for texts that begin with a dash; every argument "
                  "is then a file")
      ->type_name("TEXT");
  cmd->add_option("--from-page", s.from_page, "first page to search (default 1)")
      ->type_name("N")
      ->check(PageNumber());
  cmd->add_flag("-i,--ignore-case", s.ignore_case, "ignore case");
  cmd->add_flag("--ignore-accents", s.ignore_accents, "ignore accents");
  cmd->add_flag("--all", s.all, "every hit with its page");
  cmd->add_flag("--json", s.json, "write JSON");
  cmd->add_flag("-b,--byte-offset", s.byte_offset,
                "every line with a hit, with the byte offset of its first hit");
  cmd->add_flag("-c,--count", s.count, "the count of lines with a hit, for each file");
  cmd->add_flag("-l,--files-with-matches", s.files_with_hits, "the names of the files with a hit");
  AddLayoutOptions(cmd, p.settings, p.layout_text);
  return cmd;
}

CLI::App* AddServe(CLI::App& app, Parsed& p) {
  ServeOptions& s = p.serve;
  CLI::App* cmd = app.add_subcommand("serve", "show files in a web browser");
  cmd->add_option("input", s.inputs, "the files to show")->type_name("FILE...")->required();
  cmd->add_option("--port", s.port, "port to listen on (default: a free one)")
      ->type_name("N")
      ->check(WholeNumber(1, 65535, "a port"));
  cmd->add_option("--bind", s.bind,
                  "address to listen on (default 127.0.0.1: this machine only)")
      ->type_name("ADDR");
  cmd->add_flag("--open", s.open, "open the address in the desktop's browser");
  cmd->add_option("--cache", s.cache_mb, "megabytes of drawn pages kept (default 96)")
      ->type_name("MB")
      ->check(WholeNumber(0, 65536, "a count of megabytes"));
  cmd->add_option("--paper", s.paper, "letter, a4, legal or WxH with in or mm (default letter)")
      ->type_name("SIZE")
      ->check(Checked([](const std::string& v) { ParsePaper(v); }, ""));
  cmd->add_flag("--landscape", s.landscape, "turn the paper sideways");
  AddLayoutOptions(cmd, p.settings, p.layout_text);
  return cmd;
}

// The command the user asked for: the first argument that is not an
// option, since kxview itself takes no other.
std::string_view CommandOf(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') return argv[i];
  }
  return {};
}

// The commands, in the order they were defined: the one table that
// messages, suggestions and completion read.
std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* c : app.get_subcommands([](const CLI::App* c) {
         return !c->get_group().empty();
       })) {
    names.push_back(c->get_name());
  }
  return names;
}

bool IsCommand(const CLI::App& app, std::string_view name) {
  const std::vector<std::string> names = CommandNames(app);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// "render, info, search or config".
std::string OneOf(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// The long options of `cmd`, as "--name".
std::vector<std::string> LongOptions(const CLI::App& cmd) {
  std::vector<std::string> names;
  for (const CLI::Option* o : cmd.get_options()) {
    for (const std::string& name : o->get_lnames()) names.push_back("--" + name);
  }
  return names;
}

// The argument after the command that begins with a dash, is not an
// option of kxview and comes before any name: a file name taken for an
// option. After the input, it is not the input.
std::string_view DashedName(int argc, char** argv, std::string_view command,
                            const CLI::App* cmd) {
  bool after_command = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") return {};
    if (!after_command) {
      after_command = arg == command;
      continue;
    }
    if (arg.size() < 2 || arg[0] != '-') return {};
    const std::size_t eq = arg.find('=');
    const std::string name(arg.substr(0, eq));
    if (const CLI::Option* known = cmd != nullptr ? cmd->get_option_no_throw(name) : nullptr) {
      if (eq == std::string_view::npos && known->get_items_expected_min() > 0) ++i;  // its value
      continue;
    }
    if (name == "-h" || name == "--help") continue;
    return arg;
  }
  return {};
}

std::string DashAdvice(std::string_view command, std::string_view dashed) {
  return fmt::format(
      "a file name that begins with a dash goes after '--' or with './': "
      "'kxview {} -- {}' or 'kxview {} ./{}'",
      command, dashed, command, dashed);
}

// A mistake on the command line: what is wrong, then where to read more.
int ReportUsageError(const CLI::ParseError& e, int argc, char** argv, const CLI::App& app) {
  const std::string_view command = CommandOf(argc, argv);
  const CLI::App* cmd =
      IsCommand(app, command) ? app.get_subcommand(std::string(command)) : nullptr;
  const std::string_view dashed = cmd != nullptr ? DashedName(argc, argv, command, cmd)
                                                 : std::string_view();
  std::string message = e.what();
  const std::string_view what = message;
  if (!command.empty() && !IsCommand(app, command)) {
    const std::optional<std::string> meant = Nearest(std::string(command), CommandNames(app));
    message = meant ? fmt::format("'{}' is not a command; did you mean '{}'?", command, *meant)
                    : fmt::format("'{}' is not a command; use {}", command,
                                  OneOf(CommandNames(app)));
  } else if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // CLI11 lists the arguments it could not place after a colon, in its
    // own order; they are named here in the order they were given.
    const std::size_t colon = what.find(": ");
    const std::string listed(colon == std::string_view::npos ? what : what.substr(colon + 2));
    const std::string padded = " " + listed + " ";
    std::string extras;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == command || padded.find(" " + arg + " ") == std::string::npos) continue;
      if (!extras.empty()) extras += ' ';
      extras += arg;
    }
    if (extras.empty()) extras = listed;
    const std::string where =
        command.empty() ? std::string("kxview") : fmt::format("'kxview {}'", command);
    if (extras.front() == '-') {
      message = fmt::format("'{}' is not an option of {}", extras, where);
      const std::string first = extras.substr(0, extras.find_first_of(" ="));
      const CLI::App& known = cmd != nullptr ? *cmd : app;
      const std::optional<std::string> meant =
          first.rfind("--", 0) == 0 ? Nearest(first, LongOptions(known)) : std::nullopt;
      if (meant) {
        message += fmt::format("; did you mean {}?", *meant);
      } else if (command == "search") {
        message += fmt::format("; to find a text that begins with a dash, write --text={}",
                               extras.substr(0, extras.find(' ')));
      }
      if (!dashed.empty() && dashed.rfind("--", 0) != 0) {
        message += "; " + DashAdvice(command, dashed);
      }
    } else {
      message = fmt::format("{} takes {}, but also got '{}'", where,
                            command == "search" ? "an input file and a text" : "one input file",
                            extras);
    }
  } else if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr && command == "search") {
    message = "the text is given twice: give it as an argument or with --text, not both";
  } else if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr &&
             what.rfind("input ", 0) == 0) {
    message = fmt::format("input is required: name the file to {} after '{}'",
                          command == "render" ? "render"
                          : command == "info"   ? "inspect"
                          : command == "serve"  ? "show"
                                                : "search",
                          command);
    if (!dashed.empty()) {
      message += fmt::format("; '{}' was taken for an option: {}", dashed,
                             DashAdvice(command, dashed));
    }
  }
  const std::string help =
      IsCommand(app, command) ? fmt::format("kxview {} --help", command) : "kxview --help";
  std::fprintf(stderr, "kxview: %s\nSee '%s' for the options.\n",
               ShownText(message).c_str(), help.c_str());
  return kExitFailure;
}

// The arguments of `cmd` that are not options, in their order, then those
// after "--" (`tail`). The parse leaves them, with options it does not
// know, to the command: a list of file names is not CLI11's to split (it
// would take "[a,b]" for a list). A word of the rest that begins with a
// dash (but "-") is an unknown option, thrown as CLI11 would.
std::vector<std::string> Arguments(const CLI::App* cmd, const std::vector<std::string>& tail) {
  std::vector<std::string> rest = cmd->remaining();
  std::vector<std::string> unknown;
  for (const std::string& arg : rest) {
    if (arg.size() > 1 && arg[0] == '-') unknown.push_back(arg);
  }
  if (!unknown.empty()) throw CLI::ExtrasError(cmd->get_name(), unknown);
  rest.insert(rest.end(), tail.begin(), tail.end());
  return rest;
}

// A mistake found after the parse, said as ReportUsageError says one.
int SayUsage(std::string_view command, const std::string& message) {
  std::fprintf(stderr, "kxview: %s\nSee 'kxview %.*s --help' for the options.\n",
               ShownText(message).c_str(), static_cast<int>(command.size()), command.data());
  return kExitFailure;
}

// With no file named, standard input is read when it is not a terminal
// and holds something; an empty one is taken for a forgotten name.
bool TakeStandardInput(std::vector<std::string>& inputs) {
  if (!inputs.empty()) return true;
  if (isatty(STDIN_FILENO) == 1 || StandardInputSize() == 0) return false;
  inputs.emplace_back("-");
  return true;
}

std::string InputRequired(std::string_view command, std::string_view verb) {
  return fmt::format(
      "input is required: name the file to {} after '{}', or send it on standard input",
      verb, command);
}

// Search's arguments are its files, then its text unless --text gave it.
int SplitSearchArguments(Parsed& p) {
  SearchOptions& s = p.search;
  std::vector<std::string>& args = p.search_args;
  if (!s.text && args.empty()) {
    return SayUsage("search", "give the text to find, as an argument or as --text=TEXT");
  }
  if (!s.text) {
    s.text = args.back();
    args.pop_back();
  }
  s.inputs = args;
  if (TakeStandardInput(s.inputs)) return kExitOk;
  std::error_code ec;
  if (p.search_args.empty() && std::filesystem::is_regular_file(*s.text, ec)) {
    return SayUsage("search", fmt::format("give the text to find after the file name "
                                          "('kxview search {} TEXT'), or as --text=TEXT",
                                          *s.text));
  }
  return SayUsage("search", InputRequired("search", "search"));
}

// kxview's version, then those of the libraries it runs with.
std::string VersionText() {
  std::string text = "kxview " KXVIEW_VERSION;
  for (const auto& [name, version] : kxv::bdt::LibraryVersions()) {
    text += fmt::format("\n{} {}", name, version);
  }
  return text;
}

void WriteTextFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "we");
  const bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f == nullptr || std::fclose(f) != 0 || !ok) {
    throw Error(fmt::format("cannot write '{}'; check the folder and the free space", path));
  }
}

// kxview's command line, bound to the one Parsed it fills.
struct Cli {
  Parsed p;
  CLI::App app{"kxview - render, inspect and search line-printer and plain-text files",
               "kxview"};
  CLI::App* render = nullptr;
  CLI::App* info = nullptr;
  CLI::App* search = nullptr;
  CLI::App* serve = nullptr;
  CLI::App* batch = nullptr;
  CLI::App* config = nullptr;
  std::string config_command;
  bool config_json = false;
  CLI::App* completion = nullptr;
  std::string completion_shell;
  std::string completion_output;

  Cli() {
    app.set_version_flag("--version", VersionText, "show the versions of kxview and of the "
                         "libraries it runs with");
    app.require_subcommand(0, 1);
    // An option given twice takes its last value: the settings files'
    // values come first, and the command line's after them win.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("--list-code-pages", p.list_code_pages, "list the code pages offered and exit");
    render = AddRender(app, p);
    info = AddInfo(app, p);
    search = AddSearch(app, p);
    serve = AddServe(app, p);
    batch = AddBatch(app, p);
    config = app.add_subcommand("config", "show the settings in force and where each came from");
    config->add_option("command", config_command, "only the settings of this command")
        ->type_name("COMMAND");
    config->add_flag("--json", config_json, "write JSON");
    completion = app.add_subcommand("completion", "write the shell completion script of kxview");
    completion->add_option("shell", completion_shell, "bash, zsh or fish")
        ->type_name("SHELL")
        ->required()
        ->check(CLI::IsMember(CompletionShells()));
    completion->add_option("-o,--output", completion_output,
                           "the file to write (default: standard output)")
        ->type_name("FILE");
  }
};

// Commands the settings files do not set.
const std::vector<std::string> kNotConfigured = {"config", "completion"};

std::shared_ptr<CLI::App> MakeApp() {
  const auto cli = std::make_shared<Cli>();
  return std::shared_ptr<CLI::App>(cli, &cli->app);
}

// Where the command's name stands among the arguments, or 0.
int CommandIndex(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') return i;
    if (std::string_view(argv[i]) == "--") break;
  }
  return 0;
}

int Run(int argc, char** argv) {
  Cli cli;
  CLI::App& app = cli.app;
  Parsed& p = cli.p;
  CLI::App* render = cli.render;
  CLI::App* info = cli.info;
  CLI::App* search = cli.search;
  CLI::App* serve = cli.serve;
  // What follows "--" is never an option; CLI11 is not shown it.
  int parsed_argc = argc;
  std::vector<std::string> tail;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--") {
      parsed_argc = i;
      tail.assign(argv + i + 1, argv + argc);
      break;
    }
  }
  // The settings files' options go right after the command's name, before
  // the user's own.
  std::vector<std::string> args(argv + 1, argv + parsed_argc);
  std::vector<std::string> given;  // with the files' options, in order
  const int command_at = CommandIndex(parsed_argc, argv);
  const std::string command = command_at > 0 ? argv[command_at] : "";
  const std::vector<const CLI::App*> configurable = ConfigurableCommands(app, kNotConfigured);
  LoadedConfig config;
  const bool configured =
      std::any_of(configurable.begin(), configurable.end(),
                  [&](const CLI::App* c) { return c->get_name() == command; });
  if (configured || command == "config") {
    config = LoadConfig();
    CheckConfig(config, configurable, MakeApp);
  }
  if (configured) {
    const std::vector<std::string> from_files =
        ConfigArguments(EntriesInForce(config, *app.get_subcommand(command)));
    args.insert(args.begin() + command_at, from_files.begin(), from_files.end());
  }
  given = args;
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    // Help and version are answers, not errors.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app.exit(e);
      return kExitOk;
    }
    return ReportUsageError(e, argc, argv, app);
  }

  try {
    if (render->parsed()) p.render.inputs = Arguments(render, tail);
    if (info->parsed()) p.info.inputs = Arguments(info, tail);
    if (search->parsed()) p.search_args = Arguments(search, tail);
    if (cli.batch->parsed()) p.batch.sources = Arguments(cli.batch, tail);
  } catch (const CLI::ParseError& e) {
    return ReportUsageError(e, argc, argv, app);
  }
  FinishLayout(p.settings, p.layout_text);
  if (p.list_code_pages) return RunListCodePages();
  if (cli.config->parsed()) {
    std::vector<const CLI::App*> commands = ConfigurableCommands(app, kNotConfigured);
    if (!cli.config_command.empty()) {
      const auto it = std::find_if(commands.begin(), commands.end(), [&](const CLI::App* c) {
        return c->get_name() == cli.config_command;
      });
      if (it == commands.end()) {
        return SayUsage("config",
                        fmt::format("'{}' is not a command with settings", cli.config_command));
      }
      commands = {*it};
    }
    return RunConfig(config, commands, cli.config_json);
  }
  if (cli.batch->parsed()) {
    // A file's own settings are parsed as if they followed the batch's.
    const FileSettingsParser parse = [&given](const std::vector<std::string>& extra,
                                              RenderOptions& r, LayoutSettings& s) {
      Cli one;
      std::vector<std::string> line = given;
      line.insert(line.end(), extra.begin(), extra.end());
      std::reverse(line.begin(), line.end());
      try {
        one.app.parse(line);
        Arguments(one.batch, {});
      } catch (const CLI::ExtrasError&) {
        std::string unknown;
        for (const std::string& arg : one.batch->remaining()) {
          if (arg.size() > 1 && arg[0] == '-') unknown += (unknown.empty() ? "" : " ") + arg;
        }
        throw Error(fmt::format("'{}' is not an option of 'kxview batch'", unknown));
      } catch (const CLI::ParseError& e) {
        throw Error(e.what());
      }
      FinishLayout(one.p.settings, one.p.layout_text);
      r = one.p.render;
      s = one.p.settings;
    };
    return RunBatch(p.batch, p.render, p.settings, parse);
  }
  if (cli.completion->parsed()) {
    const std::string script = CompletionScript(app, cli.completion_shell);
    if (cli.completion_output.empty()) {
      std::fputs(script.c_str(), stdout);
    } else {
      OutputFiles files(cli.completion_output);
      WriteTextFile(files.Add(cli.completion_output), script);
      files.Commit();
    }
    return kExitOk;
  }
  if (render->parsed()) {
    if (!TakeStandardInput(p.render.inputs)) {
      return SayUsage("render", InputRequired("render", "render"));
    }
    return RunRender(p.render, p.settings);
  }
  if (info->parsed()) {
    if (!TakeStandardInput(p.info.inputs)) return SayUsage("info", InputRequired("info", "inspect"));
    return RunInfoFiles(p.info, p.settings);
  }
  if (search->parsed()) {
    if (const int status = SplitSearchArguments(p); status != kExitOk) return status;
    return RunSearchFiles(p.search, p.settings);
  }
  if (serve->parsed()) return RunServe(p.serve, p.settings);
  std::fputs(fmt::format("kxview: give a command: {}\n\n", OneOf(CommandNames(app))).c_str(),
             stderr);
  std::fputs(app.help().c_str(), stderr);
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  KeepFreedHeap();
  kxv::wser::SetSystemCodePagesFromLocale(nullptr);
  OutputFiles::InstallSignalCleanup();
  int status = kExitFailure;
  try {
    status = Run(argc, argv);
  } catch (const Error& e) {
    std::fprintf(stderr, "kxview: %s\n", ShownText(e.what()).c_str());
    status = kExitFailure;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kxview: not enough memory; close other programs and try again\n");
    status = kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxview: %s\n", ShownText(e.what()).c_str());
    status = kExitFailure;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kxview: cannot write to standard output\n");
    status = kExitFailure;
  }
  std::string trace_path;
  int trace_error = 0;
  if (!kxv::wser::TraceOff(&trace_path, &trace_error)) {
    std::fprintf(stderr,
                 "kxview: cannot write the trace to '%s': %s; free some space or give "
                 "--trace another file\n",
                 ShownText(trace_path).c_str(), std::strerror(trace_error));
    status = kExitFailure;
  }
  return status;
}

// kxview search FILE... TEXT: its options, and the run that takes them.
#include <fmt/format.h>

#include <ctime>
#include <filesystem>

#include "viewer/cli/command_line.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/layout_options.h"
#include "viewer/cli/option_checks.h"
#include "viewer/cli/usage.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

// A file time for --since and --until: "YYYY-MM-DD" or
// "YYYY-MM-DD HH:MM[:SS]" (also with T), in local time, or "@SECONDS"
// since 1970. A date alone is the start of its day, or with `day_end`
// the start of the next. Nothing when it is none of these.
std::optional<int64_t> ParseFileTime(const std::string& v, bool day_end) {
  // The count of characters stoll read must cover all that follows the '@', so "@12x" (2 of 3
  // read) gives nothing. stoll throws on text that is no number or too large for a long long, and
  // the catch turns that into nothing as well.
  if (v.size() > 1 && v[0] == '@') {
    try {
      std::size_t used = 0;
      const long long seconds = std::stoll(v.substr(1), &used);
      if (used == v.size() - 1) return static_cast<int64_t>(seconds) * 1000000000;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }
  std::tm tm{};
  int h = 0;
  int m = 0;
  int sec = 0;
  char sep = 0;
  char tail = 0;
  // The number of fields filled tells the forms apart: 3 for a date alone, 6 for a date with
  // HH:MM, 7 with seconds. "2024-05-01 10" stops at 5 and "2024-05-01 10:30:15Z" fills all 8, so
  // both are refused.
  int n = std::sscanf(v.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                      &sep, &h, &m, &sec, &tail);
  const bool date_only = n == 3;
  if (!(date_only || ((n == 6 || n == 7) && (sep == ' ' || sep == 'T')))) return std::nullopt;
  // Second 60 is let through, as a leap second has that number.
  if (tm.tm_mon < 1 || tm.tm_mon > 12 || tm.tm_mday < 1 || tm.tm_mday > 31 || h > 23 || m > 59 ||
      sec > 60) {
    return std::nullopt;
  }
  // std::tm counts years from 1900 and months from 0: 2024-03-01 becomes year 124, month 2.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = sec;
  // mktime carries a day past the month's end into the next month, so 2024-01-31 becomes January
  // 32 and then February 1, 00:00. A value with a time of day is taken as it stands, whatever
  // day_end says.
  if (date_only && day_end) tm.tm_mday += 1;
  // A negative value has mktime work out whether summer time holds at that date; 0 would put
  // summer times an hour off.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  // Both forms give nanoseconds since 1970, the unit of the archive filter's since_ns and
  // until_ns.
  return static_cast<int64_t>(t) * 1000000000;
}

constexpr const char* kTimeAdvice =
    "not a time: give YYYY-MM-DD, YYYY-MM-DD HH:MM[:SS] or @SECONDS";

// Holds the search options from the parse to the run. The constructor binds each option to a
// field, so parsing fills them; Run then finishes the layout, and --db decides whether the
// arguments are files and a text or the text alone.
class Search : public CommandOptions {
 public:
  explicit Search(CLI::App& app) {
    CLI::App* cmd = &app;
    // CLI11 keeps references to the bound fields and writes to them while parsing, so this object
    // must stay at its address until the parse is over.
    SearchOptions& s = search_;
    cmd->footer(
        "FILE... TEXT: the files to search, then the text to find (without --text); "
        "'-' or no file: standard input, when it is not a terminal");
    // s.text stays unset without this option, and that is how the run knows to take the text from
    // the last argument.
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
    cmd->add_flag("-l,--files-with-matches", s.files_with_hits,
                  "the names of the files with a hit");
    cmd->add_option("--db", archive_.db,
                    "search the files of an archive that 'kxview index' made; the only "
                    "argument is then the text")
        ->type_name("ARCHIVE");
    cmd->add_option("--since", since_,
                    "with --db, the files changed at or after TIME (YYYY-MM-DD[ HH:MM[:SS]], "
                    "local time, or @SECONDS)")
        ->type_name("TIME")
        ->check(Checked(
            [](const std::string& v) {
              // The check only refuses a bad value and drops the parsed time; since_ keeps the
              // text, which RunOnArchive parses again.
              if (!ParseFileTime(v, false)) throw Error(kTimeAdvice);
            },
            ""));
    cmd->add_option("--until", until_,
                    "with --db, the files changed before TIME (a date: to its end)")
        ->type_name("TIME")
        ->check(Checked(
            [](const std::string& v) {
              if (!ParseFileTime(v, true)) throw Error(kTimeAdvice);
            },
            ""));
    cmd->add_option("--path", archive_.path_glob,
                    "with --db, the files whose path matches GLOB (* also crosses /)")
        ->type_name("GLOB");
    AddLayoutOptions(cmd, settings_, layout_text_);
  }

  int Run(const CommandCall& call) override {
    FinishLayout(settings_, layout_text_);
    if (!archive_.db.empty()) return RunOnArchive(call);
    // A search over named files never reads these three, so they are refused here, not silently
    // ignored.
    if (!since_.empty() || !until_.empty() || !archive_.path_glob.empty()) {
      throw UsageError(call.command.name,
                       "--since, --until and --path narrow a search of an archive; give --db");
    }
    SplitArguments(call.files, call.command);
    return RunSearchFiles(search_, settings_);
  }

 private:
  // Search's arguments are its files, then its text unless --text gave it.
  void SplitArguments(std::vector<std::string> args, const Command& row) {
    SearchOptions& s = search_;
    const std::string& command = row.name;
    if (!s.text && args.empty()) {
      throw UsageError(command, "give the text to find, as an argument or as --text=TEXT");
    }
    // The last argument is the text: "a.txt b.txt total" searches a.txt and b.txt for "total".
    // With --text given, nothing is taken off and all the arguments are files.
    if (!s.text) {
      s.text = args.back();
      args.pop_back();
    }
    s.inputs = args;
    // True when there are files or standard input stands in for them. The lines below run only
    // when there is nothing to search, and choose which message says so.
    if (TakeStandardInput(s.inputs)) return;
    std::error_code ec;
    // One argument that names an existing file is most likely a file whose text was forgotten, so
    // the message says that. With the error_code form, a path that can't be looked up counts as no
    // file and doesn't throw.
    if (args.empty() && std::filesystem::is_regular_file(*s.text, ec)) {
      throw UsageError(command, fmt::format("give the text to find after the file name "
                                            "('kxview search {} TEXT'), or as --text=TEXT",
                                            *s.text));
    }
    throw UsageError(command, InputRequired(command, row.verb));
  }

  // The archive supplies the files, so at most one argument is allowed, and none beside --text.
  // Standard input is not considered here.
  int RunOnArchive(const CommandCall& call) {
    std::vector<std::string> args = call.files;
    if (!search_.text && !args.empty()) {
      search_.text = args.back();
      args.pop_back();
    }
    if (!search_.text) {
      throw UsageError(call.command.name,
                       "give the text to find, as an argument or as --text=TEXT");
    }
    if (!args.empty()) {
      throw UsageError(call.command.name,
                       fmt::format("with --db the archive's files are searched; give only the "
                                   "text, not '{}'",
                                   args.front()));
    }
    if (!since_.empty()) archive_.since_ns = ParseFileTime(since_, false);
    // The end is exclusive, so a date alone must mean the start of the next day: --until
    // 2024-05-01 becomes 2024-05-02 00:00 and takes in all of May 1. --since takes the start of
    // its own day.
    if (!until_.empty()) archive_.until_ns = ParseFileTime(until_, true);
    return RunArchiveSearch(search_, archive_, settings_);
  }

  SearchOptions search_;
  ArchiveFilter archive_;
  // The times as typed; empty means the option was not given.
  std::string since_;
  std::string until_;
  LayoutSettings settings_;
  LayoutText layout_text_;
};

}  // namespace

// The options are added to cmd while the object is built, so call this before cmd parses, and keep
// the result alive as long as cmd may parse into it.
std::unique_ptr<CommandOptions> SearchCommand(CLI::App& cmd) {
  return std::make_unique<Search>(cmd);
}

}  // namespace kxv::viewer

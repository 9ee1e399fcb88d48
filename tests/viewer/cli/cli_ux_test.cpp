// What a user reads from kxview: usage errors, help against the manual,
// the README's tour against the program, and output meant for a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"

namespace kxv::test {
namespace {

// The folder above the samples, from which the tests below read README.md and viewer/kxview.1.
const std::string kSourceDir = std::string(KXV_SAMPLES_DIR) + "/..";

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // the whole first line after "kxview: "
  const char* help;     // the help command the second line names
};

TEST(KxviewUsage, MistakesSayWhatIsWrongAndWhereToReadMore) {
  const std::string report = Sample("report.prn");
  // The help command named in the second line depends on how far the command line was understood.
  // With no known command it is `kxview --help`, and after a known one it is that command's own
  // help, such as `kxview render --help`. Messages that list the commands or a range of numbers
  // have to be changed here along with the program.
  const UsageCase cases[] = {
      {"unknown command",
       {"fax", report},
       "'fax' is not a command; use render, print, info, search, serve, batch, index, config or "
       "completion",
       "kxview --help"},
      {"a command mistyped",
       {"rendr", report},
       "'rendr' is not a command; did you mean 'render'?",
       "kxview --help"},
      {"unknown command, asking for its help",
       {"fax", "--help"},
       "'fax' is not a command; use render, print, info, search, serve, batch, index, config or "
       "completion",
       "kxview --help"},
      {"a command mistyped, asking for its help",
       {"--help", "rendr"},
       "'rendr' is not a command; did you mean 'render'?",
       "kxview --help"},
      {"a code page by a name whose number is not offered",
       {"info", report, "--code-page", "cp9999"},
       "--code-page: code page 9999 is not offered; see the offered ones with 'kxview "
       "--list-code-pages'",
       "kxview info --help"},
      {"an option mistyped",
       {"render", report, "--fromat", "txt"},
       "'--fromat' is not an option of 'kxview render'; did you mean --format?",
       "kxview render --help"},
      {"an option mistyped with its value",
       {"search", report, "x", "--from-pgae=2"},
       "'--from-pgae=2' is not an option of 'kxview search'; did you mean --from-page?",
       "kxview search --help"},
      {"unknown top-level option",
       {"--colour"},
       "'--colour' is not an option of kxview",
       "kxview --help"},
      {"unknown option",
       {"info", report, "--colour"},
       "'--colour' is not an option of 'kxview info'",
       "kxview info --help"},
      {"search text with a dash",
       {"search", report, "-x"},
       "'-x' is not an option of 'kxview search'; to find a text that begins with a dash, "
       "write --text=-x",
       "kxview search --help"},
      {"unknown options among files, in the order given",
       {"info", report, "--colour", report, "-z"},
       "'--colour -z' is not an option of 'kxview info'",
       "kxview info --help"},
      {"missing input",
       {"render"},
       "input is required: name the file to render after 'render', or send it on standard "
       "input",
       "kxview render --help"},
      {"missing files to show",
       {"serve"},
       "input is required: name the file to show after 'serve'",
       "kxview serve --help"},
      {"unknown option of serve",
       {"serve", report, "--colour"},
       "'--colour' is not an option of 'kxview serve'",
       "kxview serve --help"},
      {"a text and no file",
       {"search", "Gaskets"},
       "input is required: name the file to search after 'search', or send it on standard "
       "input",
       "kxview search --help"},
      {"a file and no text",
       {"search", report},
       "give the text to find after the file name ('kxview search " + report +
           " TEXT'), or as --text=TEXT",
       "kxview search --help"},
      {"neither file nor text",
       {"search"},
       "give the text to find, as an argument or as --text=TEXT",
       "kxview search --help"},
      {"code page past 16 bits",
       {"info", report, "--code-page", "70000"},
       "--code-page: '70000' is not a code page from 0 to 65535",
       "kxview info --help"},
      {"code page of no known name",
       {"search", report, "x", "--code-page", "klingon"},
       "--code-page: 'klingon' is not a code page: give auto, a number or a name that "
       "'kxview --list-code-pages' prints, such as 437, cp437 or utf-8",
       "kxview search --help"},
      {"negative lines per page",
       {"info", report, "--lines-per-page", "-5"},
       "--lines-per-page: '-5' is not a count of lines from 0 to 65535 nor auto",
       "kxview info --help"},
      {"lines per inch past 1440",
       {"info", report, "--lines-per-inch", "1441"},
       "--lines-per-inch: '1441' is not a count of lines per inch from 0 to 1440",
       "kxview info --help"},
      {"country past 16 bits",
       {"render", report, "--country", "100000"},
       "--country: '100000' is not a country number from 0 to 65535",
       "kxview render --help"},
      {"page 0 to search from",
       {"search", report, "x", "--from-page", "0"},
       "--from-page: '0' is not a page number: pages count from 1",
       "kxview search --help"},
      {"resolution too low",
       {"render", report, "--dpi", "5"},
       "--dpi: '5' is not a resolution from 10 to 2400 dots per inch",
       "kxview render --help"},
      {"resolution not a number",
       {"render", report, "--dpi", "high"},
       "--dpi: 'high' is not a resolution from 10 to 2400 dots per inch",
       "kxview render --help"},
      {"one bad page",
       {"render", report, "--pages", "0"},
       "--pages: '0' is not a page or a range: write pages from 1 as N, N-M, N- or -M, "
       "separated by commas, such as 1-3,7,10-",
       "kxview render --help"},
      {"one bad page in a list",
       {"render", report, "--pages", "1,x"},
       "--pages: 'x' in the page list '1,x' is not a page or a range: write pages from 1 as "
       "N, N-M, N- or -M, separated by commas, such as 1-3,7,10-",
       "kxview render --help"},
  };
  for (const UsageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunKxview(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // All of standard error is compared, not a part of it, so a mistake must print exactly these
    // two lines. That also holds where --help is given with an unknown command: the error wins,
    // and no help is printed on standard output.
    EXPECT_EQ(run.err,
              std::string("kxview: ") + c.message + "\nSee '" + c.help + "' for the options.\n");
  }
}

TEST(KxviewUsage, NoCommandSaysWhichOnesThereAre) {
  const RunResult run = RunKxview({});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // rfind with position 0 can match at the start and nowhere else, so this asks whether the output
  // begins with the text. The usage may follow after the blank line, and the next check looks for
  // it.
  EXPECT_EQ(
      run.err.rfind(
          "kxview: give a command: render, print, info, search, serve, batch, index, config or "
          "completion\n\n",
          0),
      0u)
      << run.err;
  EXPECT_NE(run.err.find("Usage: kxview [OPTIONS]"), std::string::npos) << run.err;
}

TEST(KxviewUsage, NotFoundNamesTheTextAndWhereTheSearchBegan) {
  const std::string report = Sample("report.prn");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {"first hit", {"search", report, "zebra"}, "kxview: 'zebra' not found\n"},
      {"every hit", {"search", report, "zebra", "--all"}, "kxview: 'zebra' not found\n"},
      // A-100 is on pages 1 and 2 only.
      {"from a later page",
       {"search", report, "A-100", "--from-page", "3"},
       "kxview: 'A-100' not found from page 3 on\n"},
      {"every hit from a later page",
       {"search", report, "A-100", "--all", "--from-page", "4"},
       "kxview: 'A-100' not found from page 4 on\n"},
  };
  // The status is 1 here, against 2 for a mistake in the command line. The message names a
  // starting page when --from-page is given, and reads the same with and without --all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunKxview(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  // The counterpart to the cases above: the same text is found from page 2, so it is the starting
  // page that makes the later searches fail.
  EXPECT_EQ(RunKxview({"search", report, "A-100", "--from-page", "2"}).status, 0);

  // A file whose code page was a guess may hold the text in another one.
  TempDir dir;
  // The bytes FC and DF are ü and ß in code page 1252, and here they form no valid UTF-8. The
  // literal is split because the e after \xdf would be read as another hex digit.
  WriteFile(dir / "de.txt",
            "Gr\xfc\xdf"
            "e aus M\xfcnchen\n");
  // The file names München, not Köln, so the search fails whatever the code page. What is checked
  // is the hint added after the message, which says how the file was read and names --code-page.
  const RunResult guessed = RunKxview({"search", dir / "de.txt", "Grüße aus Köln"});
  EXPECT_EQ(guessed.status, 1);
  EXPECT_NE(guessed.err.find("kxview: the file was read as "), std::string::npos) << guessed.err;
  EXPECT_NE(guessed.err.find("--code-page"), std::string::npos) << guessed.err;
  const RunResult asked =
      RunKxview({"search", dir / "de.txt", "Grüße aus Köln", "--code-page", "1252"});
  // With the code page given there was no guess to warn about, so the message must stand alone.
  // Equality is used here, where the guessed run looks for pieces of the text.
  EXPECT_EQ(asked.err, "kxview: 'Grüße aus Köln' not found\n");
}

// The long options of a help text or of a part of the manual.
std::set<std::string> LongOptions(const std::string& text) {
  std::set<std::string> out;
  // A name starts and ends with a letter, so punctuation after an option is left out:
  // "--text=TEXT" gives "text". Names are kept without their dashes, and the set folds repeats.
  // The pattern is static so that it is built once for all calls.
  static const std::regex option(R"(--([a-z][a-z-]*[a-z]))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    out.insert((*it)[1].str());
  }
  return out;
}

// The manual writes a dash as "\-"; the options of one command are those
// of its synopsis line.
std::string ManualSynopsisOf(const std::string& manual, const std::string& command) {
  std::string plain;
  for (std::size_t i = 0; i < manual.size(); ++i) {
    // Skips the backslash and keeps the dash after it, so "\-\-all" becomes "--all", the form
    // LongOptions looks for.
    if (manual[i] == '\\' && i + 1 < manual.size() && manual[i + 1] == '-') continue;
    plain += manual[i];
  }
  const std::size_t synopsis = plain.find(".SH SYNOPSIS");
  const std::size_t description = plain.find(".SH DESCRIPTION");
  const std::string part = plain.substr(synopsis, description - synopsis);
  // Takes the part from this command's line up to the next .br. For the last command there may be
  // no .br, and then substr stops at the end of the synopsis. A command that has no line there
  // makes substr throw, which fails the test. The name is matched as a prefix, so a new command
  // whose name begins another's could pick up the wrong line.
  const std::size_t start = part.find(".B kxview " + command);
  const std::size_t end = part.find(".br", start);
  return part.substr(start, end - start);
}

TEST(KxviewUsage, HelpAndManualNameTheSameOptions) {
  const std::string manual = ReadFile(kSourceDir + "/viewer/kxview.1");
  std::string plain_manual;
  for (std::size_t i = 0; i < manual.size(); ++i) {
    if (manual[i] == '\\' && i + 1 < manual.size() && manual[i + 1] == '-') continue;
    plain_manual += manual[i];
  }
  const std::set<std::string> in_manual = LongOptions(plain_manual);
  const std::string info_help = RunKxview({"info", "--help"}).out;
  // The settings are the options that info's help lists from "Settings:" on. If that heading is
  // renamed, find gives npos and substr throws, so the test fails and doesn't go on with an empty
  // set.
  const std::set<std::string> settings = LongOptions(info_help.substr(info_help.find("Settings:")));
  // Starts with the general help and grows by the help of each command in the loop. The last loop
  // needs all of it to tell whether an option named in the manual is known anywhere.
  std::string every_help = RunKxview({"--help"}).out;
  for (const std::string command :
       {"render", "print", "info", "search", "serve", "batch", "index", "config", "completion"}) {
    SCOPED_TRACE(command);
    const RunResult help = RunKxview({command, "--help"});
    ASSERT_EQ(help.status, 0);
    every_help += help.out;
    EXPECT_NE(help.out.find("Usage: kxview " + command + " [OPTIONS]"), std::string::npos)
        << help.out;
    // The commands that take files name them after the options.
    const std::map<std::string, std::string> operands = {{"render", " [FILE...]\n"},
                                                         {"info", " [FILE...]\n"},
                                                         {"search", " [FILE...] TEXT\n"},
                                                         {"batch", " SOURCE\n"}};
    if (const auto it = operands.find(command); it != operands.end()) {
      EXPECT_NE(help.out.find("Usage: kxview " + command + " [OPTIONS]" + it->second),
                std::string::npos)
          << help.out;
    }
    // The options that belong to this command itself. --help and the shared settings are left out
    // because the synopsis lines don't repeat them, and the settings are looked up in the whole
    // manual instead.
    std::set<std::string> own;
    for (const std::string& o : LongOptions(help.out)) {
      if (o != "help" && settings.count(o) == 0) own.insert(o);
    }
    // Every option of the command is in its synopsis, and back.
    const std::string synopsis_text = ManualSynopsisOf(manual, command);
    std::set<std::string> synopsis = LongOptions(synopsis_text);
    // The synopsis shows the output by its short name, in brackets or,
    // when it must be given, without.
    if (synopsis_text.find("[ -o") != std::string::npos ||
        synopsis_text.find("\n.B -o\n") != std::string::npos) {
      synopsis.insert("output");
    }
    // print's destination and copies, as lp's -d and -n.
    if (synopsis_text.find("[ -d") != std::string::npos) synopsis.insert("destination");
    if (synopsis_text.find("[ -n") != std::string::npos) synopsis.insert("copies");
    if (command == "search") synopsis.insert("text");  // given in the description
    // Comparing the two sets checks both directions at once: an option missing from the synopsis
    // and one the help doesn't know both fail. A new option must therefore go into the program and
    // the manual together.
    EXPECT_EQ(own, synopsis);
    for (const std::string& o : settings) {
      EXPECT_EQ(in_manual.count(o), 1u) << "--" << o << " is not in the manual";
    }
  }
  for (const std::string& o : in_manual) {
    EXPECT_NE(every_help.find("--" + o), std::string::npos)
        << "the manual names --" << o << ", which no help text knows";
  }
}

TEST(KxviewUsage, TheManualNamesEachVariableOnce) {
  const std::string manual = ReadFile(kSourceDir + "/viewer/kxview.1");
  const std::size_t from = manual.find(".SH ENVIRONMENT");
  ASSERT_NE(from, std::string::npos);
  // The search starts one character on, or it would find the heading of this same section. If no
  // section follows, `to` is npos and substr runs to the end of the manual.
  const std::size_t to = manual.find(".SH ", from + 1);
  std::istringstream lines(manual.substr(from, to - from));
  std::map<std::string, int> named;
  for (std::string line; std::getline(lines, line);) {
    // A variable is a .B line whose text begins with a capital, so a bold option is passed over.
    // The size is tested before line[3] is read, and the name is all that follows ".B ".
    if (line.rfind(".B ", 0) == 0 && line.size() > 3 && std::isupper(line[3]))
      ++named[line.substr(3)];
  }
  // Without this the test would pass with nothing checked if the manual marked its variables in
  // another way.
  EXPECT_GT(named.size(), 3u);
  for (const auto& [name, times] : named) EXPECT_EQ(times, 1) << name;
}

TEST(KxviewUsage, HelpNamesValuesAsTheManualDoes) {
  const RunResult help = RunKxview({"render", "--help"});
  for (const char* shown : {"--trace FILE", "--dpi N", "--pages LIST", "--paper SIZE",
                            "--code-page N", "--margin-left LENGTH", "-o,--output FILE"}) {
    SCOPED_TRACE(shown);
    EXPECT_NE(help.out.find(shown), std::string::npos) << help.out;
  }
  // CLI11's own type names, and the values its maps give the words, say
  // nothing to a user.
  EXPECT_NE(help.out.find("--cr-line-end WHEN:{auto,on,off}"), std::string::npos) << help.out;
  for (const char* hidden : {"UINT", "FLOAT", "TEXT:", "->", "value in"}) {
    SCOPED_TRACE(hidden);
    EXPECT_EQ(help.out.find(hidden), std::string::npos) << help.out;
  }
}

// One command of the README's tour and what the README shows it printing.
struct TourStep {
  std::string command;
  std::vector<std::string> shown;
  bool cut = false;  // the README ends the output with "..."
};

// Reads the README line by line. An indented "$ kxview" line opens a step, the indented lines
// after it are its output, and the first line that is neither indented nor empty closes it.
std::vector<TourStep> ReadTour(const std::string& readme) {
  std::vector<TourStep> steps;
  std::istringstream lines(readme);
  std::string line;
  // True once a step has been opened, which is what makes steps.back() valid in the branches
  // below.
  bool in_step = false;
  while (std::getline(lines, line)) {
    if (line.rfind("    $ kxview ", 0) == 0) {
      // Drops the six characters "    $ ", so the command kept starts with "kxview ".
      steps.push_back({line.substr(6), {}, false});
      in_step = true;
    } else if (in_step && line.rfind("    ", 0) == 0) {
      const std::string text = line.substr(4);
      // A line holding just "..." marks the step as cut and is not kept as output. Indented lines
      // after it are ignored, so what is shown is always a beginning of the real output.
      if (text.find_first_not_of(' ') != std::string::npos &&
          text.substr(text.find_first_not_of(' ')) == "...") {
        steps.back().cut = true;
      } else if (!steps.back().cut) {
        steps.back().shown.push_back(text);
      }
    } else if (in_step && line.empty()) {
      // A blank line inside a block belongs to the output when the block
      // goes on; it is dropped at the end below.
      steps.back().shown.push_back("");
    } else {
      in_step = false;
    }
  }
  for (TourStep& s : steps) {
    while (!s.shown.empty() && s.shown.back().empty()) s.shown.pop_back();
  }
  return steps;
}

// Drops empty lines at the end as ReadTour does, so the two lists can be compared directly. Empty
// lines in between are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

TEST(KxviewReadme, TourShowsWhatTheProgramPrints) {
  const std::vector<TourStep> steps = ReadTour(ReadFile(kSourceDir + "/README.md"));
  // Guards against a README laid out in a way ReadTour doesn't recognise, where the loop would
  // have few or no steps to check.
  ASSERT_GE(steps.size(), 10u);
  TempDir dir;
  // Lets the names that begin with samples/ in the tour be found from the temporary folder. All
  // steps share that folder and run in the README's order.
  std::filesystem::create_directory_symlink(KXV_SAMPLES_DIR, dir / "samples");
  for (const TourStep& step : steps) {
    SCOPED_TRACE(step.command);
    std::vector<std::string> args;
    std::istringstream words(step.command.substr(std::string("kxview ").size()));
    // Words are split at blanks with no shell in between, so quotes, pipes or redirections in a
    // README command would reach kxview as ordinary arguments.
    for (std::string w; words >> w;) args.push_back(w);
    const RunResult run = RunKxview(args, {}, dir.path());
    // The tour may show a failed search or a usage error, so 0, 1 and 2 all pass. A higher status,
    // such as that of a crash, doesn't.
    EXPECT_LE(run.status, 2);
    // Standard output comes first and standard error after it, so a README step that shows both
    // must have them in that order.
    std::vector<std::string> printed = Lines(run.out + run.err);
    // For a cut step the output is shortened to the lines shown: with 3 lines shown and 40
    // printed, the first 3 are compared. Output shorter than what is shown is left as it is and
    // fails.
    if (step.cut && printed.size() > step.shown.size()) printed.resize(step.shown.size());
    EXPECT_EQ(printed, step.shown);
  }
}

// kxview run on a terminal: its status and what reached the terminal.
RunResult RunOnTerminal(const std::vector<std::string>& args) {
  int terminal = -1;
  // The child gets the new terminal as its standard input, output and error, and the parent reads
  // the other end through `terminal`. Both output streams therefore arrive mixed in result.out,
  // and result.err stays unset.
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(KXVIEW_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer. The other pointers refer to
    // strings in `args`, which outlives the call.
    argv.push_back(nullptr);
    execv(KXVIEW_PATH, argv.data());
    // Reached if execv fails, with the status a shell gives for a command not found. _exit, unlike
    // exit, doesn't run the test program's exit handlers or flush its buffers a second time from
    // the child.
    _exit(127);
  }
  RunResult result;
  if (pid < 0) return result;
  char buffer[4096];
  // Reads until the child has closed the terminal, which Linux reports as an error (EIO) and not
  // as 0, so both end the loop. This must come before waitpid: a child that fills the terminal's
  // buffer blocks until someone reads, and waiting first would hang.
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gets 128 plus the signal number, as in a shell: signal 11 gives 139.
  // It can't then be taken for one of kxview's own statuses.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TEST(KxviewTerminal, PdfIsNotWrittenToATerminal) {
  const RunResult pdf = RunOnTerminal({"render", Sample("report.prn"), "-o", "-", "-q"});
  EXPECT_EQ(pdf.status, 2);
  EXPECT_EQ(pdf.out.find("%PDF"), std::string::npos);
  // Looked for inside the output, not compared with all of it, because a terminal by default turns
  // each line end into CR LF.
  EXPECT_NE(pdf.out.find("kxview: PDF is not for a terminal: send standard output to a file "
                         "or a program"),
            std::string::npos)
      << pdf.out;
  // Text is for reading there, and a pipe still takes PDF.
  const RunResult text =
      RunOnTerminal({"render", Sample("report.prn"), "-o", "-", "--format", "txt", "-q"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(text.out.find("QUARTERLY INVENTORY REPORT"), std::string::npos) << text.out;
  const RunResult piped = RunKxview({"render", Sample("report.prn"), "-o", "-", "-q"});
  EXPECT_EQ(piped.status, 0);
  // The output must begin with the PDF header, so a message printed ahead of it would fail here
  // too.
  EXPECT_EQ(piped.out.rfind("%PDF", 0), 0u);
}

}  // namespace
}  // namespace kxv::test

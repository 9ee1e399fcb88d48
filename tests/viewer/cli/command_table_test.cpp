// The table of commands: what help, completion, the usage messages and the
// dispatch make of its rows, for kxview's own table and for a small one.
#include "viewer/cli/command_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "viewer/cli/command_line.h"
#include "viewer/cli/completion.h"
#include "viewer/cli/usage.h"

namespace kxv::viewer {
namespace {

using Args = std::vector<std::string>;

// The settings files looked for in an empty folder, for as long as it lives.
class NoSettingsFiles {
 public:
  // The old value is copied into a std::string before setenv, because the pointer from getenv may
  // not outlast a change to the environment. A variable that was not set is kept as nullopt, which
  // is not the same as one set to nothing.
  NoSettingsFiles() {
    for (const char* name : {"KXV_SYSCONFDIR", "XDG_CONFIG_HOME", "HOME"}) {
      const char* value = std::getenv(name);
      saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
      ::setenv(name, dir_.path().c_str(), 1);
    }
  }
  // The body runs before the members are destroyed, so the variables stop naming the folder while
  // dir_ still exists. What was unset before is unset again, not left empty.
  ~NoSettingsFiles() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  // A copy would put the same variables back a second time when it is destroyed, over whatever had
  // been set since.
  NoSettingsFiles(const NoSettingsFiles&) = delete;
  NoSettingsFiles& operator=(const NoSettingsFiles&) = delete;

 private:
  test::TempDir dir_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Puts a backslash before each character that has a meaning in a regex, so that a summary is
// matched as plain text: "a (b)" becomes "a \(b\)". In the replacement, $& stands for the
// character matched.
std::string Escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The arguments that make the parse choose each of kxview's commands, and
// the files the command is then given.
struct ChoiceCase {
  const char* command;
  Args args;
  // Compared only for rows whose files are FileArguments::kLeft; for the other rows this list is
  // not looked at.
  Args files;
};

// Every row of Commands() needs an entry here, or the test below stops at it. Options stand
// between the files on purpose: in the render entry "txt" belongs to --format and must not turn up
// among the files.
const ChoiceCase kChoices[] = {
    {"render", {"render", "a.prn", "--format", "txt", "b.prn"}, {"a.prn", "b.prn"}},
    {"print", {"print", "a.prn", "-d", "q", "b.prn"}, {"a.prn", "b.prn"}},
    {"info", {"info", "--json", "a.prn"}, {"a.prn"}},
    {"search", {"search", "a.prn", "Gaskets", "-i"}, {"a.prn", "Gaskets"}},
    {"serve", {"serve", "a.prn", "--port", "8080"}, {}},
    {"batch", {"batch", "folder", "-o", "out"}, {"folder"}},
    {"index", {"index", "folder", "--db", "a.db", "b.prn"}, {"folder", "b.prn"}},
    {"config", {"config", "render"}, {}},
    {"completion", {"completion", "fish"}, {}},
};

TEST(CommandTable, EveryCommandIsInHelpCompletionAndDispatch) {
  const NoSettingsFiles none;
  const CommandLine reference;
  const std::string help = reference.app().help();
  // How each script offers a command among the others.
  const struct {
    const char* shell;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    std::string (*offer)(const Command&);
  } shells[] = {
      {"bash", [](const Command& c) { return "\n    " + c.name + ")\n"; }},
      {"zsh", [](const Command& c) { return "\n    '" + c.name + ":" + c.summary + "'\n"; }},
      {"fish", [](const Command& c) { return " -a " + c.name + " -d '" + c.summary + "'\n"; }},
  };
  for (const Command& row : Commands()) {
    SCOPED_TRACE(row.name);
    // The name must be indented by two spaces and the whole summary must end its line, so a
    // summary long enough to be wrapped in the help fails here.
    EXPECT_TRUE(std::regex_search(
        help, std::regex("\n  " + Escaped(row.name) + " +" + Escaped(row.summary) + "\n")))
        << help;
    const CLI::App* own = reference.app().get_subcommand(row.name);
    // The name given to help() is put before the command's own in the usage line.
    EXPECT_NE(own->help("kxview").find("Usage: kxview " + row.name + " [OPTIONS]"),
              std::string::npos);
    for (const auto& s : shells) {
      SCOPED_TRACE(s.shell);
      EXPECT_NE(CompletionScript(reference.app(), s.shell).find(s.offer(row)), std::string::npos);
    }
    const ChoiceCase* choice = nullptr;
    for (const ChoiceCase& c : kChoices) {
      if (c.command == row.name) choice = &c;
    }
    EXPECT_FALSE(row.arguments.empty()) << "the row does not say what its arguments are";
    // The pointer is followed below, so this has to be an ASSERT. It leaves the whole test, and
    // the rows after this one are then not checked.
    ASSERT_NE(choice, nullptr) << "no arguments here that choose the command";
    CommandLine line;
    ASSERT_TRUE(line.Parse(choice->args));
    ASSERT_NE(line.chosen(), nullptr);
    EXPECT_EQ(line.chosen()->name, row.name);
    // Other rows take their positional arguments through options of their own, so there are no
    // leftover files to compare.
    if (row.files == FileArguments::kLeft) {
      EXPECT_EQ(line.Files(*line.chosen(), {}), choice->files);
    }
  }
}

TEST(CommandTable, AMistypedCommandGetsTheOneMeant) {
  const std::vector<std::string> names = CommandNames(Commands());
  struct Case {
    std::string name;
    Args args;
    std::string message;
  };
  std::vector<Case> cases = {
      {"a letter missing", {"rendr", "a.prn"}, "'rendr' is not a command; did you mean 'render'?"},
      {"a letter more, before an option",
       {"--quiet", "infoo", "a.prn"},
       "'infoo' is not a command; did you mean 'info'?"},
      {"near none", {"fax", "a.prn"}, "'fax' is not a command; use " + OneOf(names)},
      {"after an option of kxview",
       {"--list-code-pages", "zebra"},
       "'zebra' is not a command; use " + OneOf(names)},
  };
  // Each command with its second and third letters swapped.
  for (const std::string& name : names) {
    // The swap needs a name of at least three letters whose second and third differ; otherwise the
    // word would still be the command's name. "render" becomes "rnder", one swap away from what
    // was meant.
    std::string typo = name;
    std::swap(typo[1], typo[2]);
    cases.push_back({name + " mistyped",
                     {typo},
                     "'" + typo + "' is not a command; did you mean '" + name + "'?"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLine line;
    try {
      // Parse() itself has to throw; the failure on the next line is reached only when it accepts
      // the words.
      line.Parse(c.args);
      ADD_FAILURE() << "no mistake found";
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.command(), "");  // kxview's own help lists the commands
    }
  }
}

// A table of three commands of the three shapes, whose runs say what ran.
struct Ran {
  std::string command;
  Args files;
};
// Written by Recording::Run() and emptied by the tests before they parse, so no value means that
// no command ran.
std::optional<Ran> g_ran;

// One class serves all three commands. CLI11 keeps references to the fields bound in the Add
// functions and writes to them during the parse; the object is on the heap, so handing over its
// unique_ptr does not move them.
class Recording : public CommandOptions {
 public:
  // Only the call is recorded, not the bound fields. That is why "show a b" is expected to give no
  // files: both names went to inputs.
  int Run(const CommandCall& call) override {
    g_ran = Ran{call.command.name, call.files};
    return 0;
  }
  // Each command binds its own fields alone: from and verbose are for copy, inputs for show and
  // name for shell.
  std::string from;
  bool verbose = false;
  Args inputs;
  std::string name;
};

// No positional is declared, so file names are left over from the parse and reach the command
// through its call.
std::unique_ptr<CommandOptions> AddCopy(CLI::App& cmd) {
  auto options = std::make_unique<Recording>();
  cmd.add_option("--from", options->from, "where from");
  cmd.add_flag("--verbose", options->verbose, "say more");
  return options;
}

// The vector takes any number of names, and required() makes a bare "show" a usage mistake.
std::unique_ptr<CommandOptions> AddShow(CLI::App& cmd) {
  auto options = std::make_unique<Recording>();
  cmd.add_option("input", options->inputs, "the files to show")->required();
  return options;
}

// A single string takes one value, so in "shell fish bash" the second word is left over and
// reported as one too many.
std::unique_ptr<CommandOptions> AddShell(CLI::App& cmd) {
  auto options = std::make_unique<Recording>();
  cmd.add_option("name", options->name, "the shell")->required();
  return options;
}

// Built at the first call and kept until the program ends, so references to its rows stay valid.
// The fields left out matter: without a verb, a missing argument of shell gives just "name is
// required", while show adds which file to name.
const std::vector<Command>& SmallTable() {
  static const std::vector<Command> table = {
      {.name = "copy",
       .summary = "copy files",
       .verb = "copy",
       .arguments = "files",
       .dash_advice = "to copy a file that begins with a dash, write ./",
       .files = FileArguments::kLeft,
       .settings = SettingsFiles::kIgnored,
       .add = AddCopy},
      {.name = "show",
       .summary = "show files",
       .verb = "show",
       .arguments = "files",
       .files = FileArguments::kOptions,
       .settings = SettingsFiles::kIgnored,
       .add = AddShow},
      {.name = "shell",
       .summary = "name a shell",
       .arguments = "one name",
       .files = FileArguments::kOptions,
       .settings = SettingsFiles::kIgnored,
       .add = AddShell},
  };
  return table;
}

TEST(CommandTable, ARowGivesItsCommandItsDispatchAndItsMessages) {
  struct Case {
    const char* name;
    Args args;
    std::optional<Ran> ran;  // none: a usage mistake
    std::string message;     // of the mistake
    std::string help;        // the command whose help it names
  };
  // The row's advice ends in "./" and the first unknown option is joined to it: "-z" gives "./-z",
  // and "--colour a -z" gives "./--colour". After "--" even a real option such as --verbose is a
  // file.
  const Case cases[] = {
      {"files left to the command",
       {"copy", "a", "--verbose", "b"},
       Ran{"copy", {"a", "b"}},
       "",
       ""},
      {"standard input", {"copy", "-"}, Ran{"copy", {"-"}}, "", ""},
      {"files after --",
       {"copy", "a", "--", "-b", "--verbose"},
       Ran{"copy", {"a", "-b", "--verbose"}},
       "",
       ""},
      {"positional files are the command's own", {"show", "a", "b"}, Ran{"show", {}}, "", ""},
      {"the shell named", {"shell", "fish"}, Ran{"shell", {}}, "", ""},
      {"an option mistyped",
       {"copy", "a", "--frmo=x"},
       std::nullopt,
       "'--frmo=x' is not an option of 'kxview copy'; did you mean --from?",
       "copy"},
      {"an unknown option, with the row's advice",
       {"copy", "a", "-z"},
       std::nullopt,
       "'-z' is not an option of 'kxview copy'; to copy a file that begins with a dash, "
       "write ./-z",
       "copy"},
      {"unknown options in the order given",
       {"copy", "--colour", "a", "-z"},
       std::nullopt,
       "'--colour -z' is not an option of 'kxview copy'; to copy a file that begins with a "
       "dash, write ./--colour",
       "copy"},
      {"a missing input, with the row's verb",
       {"show"},
       std::nullopt,
       "input is required: name the file to show after 'show'",
       "show"},
      {"a missing input taken for an option",
       {"show", "-x"},
       std::nullopt,
       "input is required: name the file to show after 'show'; '-x' was taken for an "
       "option: a file name that begins with a dash goes after '--' or with './': "
       "'kxview show -- -x' or 'kxview show ./-x'",
       "show"},
      {"a missing argument that is no input", {"shell"}, std::nullopt, "name is required", "shell"},
      {"an argument too many, with the row's arguments",
       {"shell", "fish", "bash"},
       std::nullopt,
       "'kxview shell' takes one name, but also got 'bash'",
       "shell"},
      {"an option of no command",
       {"--colour"},
       std::nullopt,
       "'--colour' is not an option of kxview",
       ""},
      {"a command mistyped",
       {"shwo", "a"},
       std::nullopt,
       "'shwo' is not a command; did you mean 'show'?",
       ""},
      {"no command near",
       {"print"},
       std::nullopt,
       "'print' is not a command; use copy, show or shell",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A record left by the case before would look like a command that ran in spite of its mistake.
    g_ran.reset();
    CommandLine line(SmallTable());
    try {
      ASSERT_TRUE(line.Parse(c.args));
      EXPECT_EQ(line.Run(), 0);
      // Reached when neither call threw; it must come before c.ran is followed, which is empty for
      // a case that expects a mistake.
      ASSERT_TRUE(c.ran) << "no mistake found";
      ASSERT_TRUE(g_ran);
      EXPECT_EQ(g_ran->command, c.ran->command);
      EXPECT_EQ(g_ran->files, c.ran->files);
    } catch (const UsageError& e) {
      EXPECT_FALSE(c.ran) << e.what();
      // A mistake has to be found before the command's own Run(). The text after << is evaluated
      // only if the check fails, when g_ran does hold a value.
      EXPECT_FALSE(g_ran) << "ran " << g_ran->command;
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.command(), c.help);
    }
  }
}

TEST(CommandTable, AnArgumentTooManyIsNamedInTheRowsOwnWords) {
  const NoSettingsFiles none;
  const struct {
    // Serves both as the trace label and as the command whose help the mistake must name.
    const char* name;
    Args args;
    std::string message;
  } cases[] = {
      {"completion",
       {"completion", "bash", "extra"},
       "'kxview completion' takes one shell's name, but also got 'extra'"},
      {"config",
       {"config", "render", "extra"},
       "'kxview config' takes at most one command's name, but also got 'extra'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLine line;
    try {
      ASSERT_TRUE(line.Parse(c.args));
      // The mistake may come from Parse() or from Run(); the test accepts either, as both are
      // inside the try.
      line.Run();
      ADD_FAILURE() << "no mistake found";
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.command(), c.name);
    }
  }
}

TEST(CommandTable, NoCommandRunsNothing) {
  g_ran.reset();
  CommandLine line(SmallTable());
  // An empty command line is no mistake for the parse; it is Run() that answers with a message and
  // status 2.
  ASSERT_TRUE(line.Parse({}));
  EXPECT_EQ(line.chosen(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(line.Run(), 2);
  const std::string err = testing::internal::GetCapturedStderr();
  // rfind() from position 0 can match only at the start, so this checks how the text begins and
  // leaves open what follows the blank line.
  EXPECT_EQ(err.rfind("kxview: give a command: copy, show or shell\n\n", 0), 0u) << err;
  EXPECT_FALSE(g_ran);
}

}  // namespace
}  // namespace kxv::viewer

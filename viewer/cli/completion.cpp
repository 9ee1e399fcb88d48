/*
 * Writes a shell script as text from what a CLI11 app declares. CompletionScript picks the writer
 * for the shell; each writer has CommandsOf and OptionsOf flatten the app into plain records, then
 * appends shell code to a string. The three scripts share a plan: before a command is typed they
 * offer the commands and the app's own options, after it that command's options and file names.
 * The app is only read, so its commands and options must have been added before.
 */
#include "viewer/cli/completion.h"

#include <fmt/format.h>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

// What a script needs to know of one option.
struct OptionInfo {
  std::vector<std::string> longs;   // without dashes
  std::vector<std::string> shorts;  // without the dash
  std::string help;
  bool takes_value = false;
  bool takes_file = false;
  // When this is not empty, the writers offer these words and disregard takes_file.
  std::vector<std::string> choices;  // from a check of the form {a,b,c}
};

struct CommandInfo {
  std::string name;
  std::string help;
  std::vector<OptionInfo> options;
};

// CLI11 appends a check's description to the type name, so "TEXT:{a, b}" gives "a" and "b". Only
// the first pair of braces is read; without one the answer is empty.
std::vector<std::string> Choices(const std::string& type_name) {
  std::vector<std::string> choices;
  const std::size_t open = type_name.find('{');
  const std::size_t close = type_name.find('}', open);
  if (open == std::string::npos || close == std::string::npos) return choices;
  std::string item;
  // The loop runs up to and including the closing brace, since that is what pushes the last item.
  // Empty items are dropped, and so are spaces, even inside an item.
  for (std::size_t i = open + 1; i <= close; ++i) {
    if (type_name[i] == ',' || type_name[i] == '}') {
      if (!item.empty()) choices.push_back(item);
      item.clear();
    } else if (type_name[i] != ' ') {
      item += type_name[i];
    }
  }
  return choices;
}

std::vector<OptionInfo> OptionsOf(const CLI::App& app) {
  std::vector<OptionInfo> out;
  for (const CLI::Option* o : app.get_options()) {
    // Positional options are not offered by a name, and one with short names only is passed over,
    // so `longs` is never empty in a record.
    if (o->get_positional() || o->get_lnames().empty()) continue;
    OptionInfo info;
    info.longs = o->get_lnames();
    info.shorts = o->get_snames();
    info.help = o->get_description();
    // A flag expects no value, so its maximum is 0.
    info.takes_value = o->get_expected_max() > 0;
    const std::string type = o->get_type_name();
    // Only the start of the type name counts: "FILE:..." matches, "TEXT:FILE" does not. An option
    // must have its type name set to one of these words for files to be offered as its value.
    info.takes_file = type.rfind("FILE", 0) == 0 || type.rfind("FOLDER", 0) == 0 ||
                      type.rfind("DIR", 0) == 0 || type.rfind("MANIFEST", 0) == 0;
    info.choices = Choices(type);
    out.push_back(info);
  }
  return out;
}

std::vector<CommandInfo> CommandsOf(const CLI::App& app) {
  std::vector<CommandInfo> out;
  // With a filter CLI11 goes through all declared subcommands; without one it would give only
  // those a parse has met. An empty group is how CLI11 hides a command from the help, and it stays
  // hidden here too.
  for (const CLI::App* c :
       app.get_subcommands([](const CLI::App* c) { return !c->get_group().empty(); })) {
    out.push_back({c->get_name(), c->get_description(), OptionsOf(*c)});
  }
  return out;
}

// Text safe inside single quotes and the brackets of a zsh or fish help.
std::string Plain(const std::string& text) {
  std::string out;
  for (char ch : text) {
    // Each such character becomes one space. A quote would end the quoted string, a bracket would
    // end the help in a zsh option, and a colon would split a zsh entry: "a:b" becomes "a b".
    out += ch == '\'' || ch == '[' || ch == ']' || ch == ':' || ch == '\\' || ch == '"' ? ' ' : ch;
  }
  return out;
}

std::string Words(const std::vector<OptionInfo>& options) {
  std::string words;
  for (const OptionInfo& o : options) {
    for (const std::string& l : o.longs) words += (words.empty() ? "--" : " --") + l;
    for (const std::string& s : o.shorts) words += (words.empty() ? "-" : " -") + s;
  }
  return words;
}

std::string Bash(const CLI::App& app) {
  const std::vector<CommandInfo> commands = CommandsOf(app);
  std::string names;
  for (const CommandInfo& c : commands) names += (names.empty() ? "" : " ") + c.name;
  // This text goes through fmt, so each brace meant for the shell is doubled; the two single pairs
  // take the app's options and the command names. The script takes the first word without a dash
  // as the command, and looks only at words before the cursor, so that a half-typed name is not
  // taken for one.
  std::string out = fmt::format(
      "# bash completion for kxview, made by 'kxview completion bash'\n"
      "_kxview() {{\n"
      "  local cur=\"${{COMP_WORDS[COMP_CWORD]}}\" prev=\"${{COMP_WORDS[COMP_CWORD-1]}}\"\n"
      "  local cmd=\"\" i\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case \"${{COMP_WORDS[i]}}\" in\n"
      "      -*) ;;\n"
      "      *) cmd=\"${{COMP_WORDS[i]}}\"; break ;;\n"
      "    esac\n"
      "  done\n"
      "  case \"$cmd\" in\n"
      "    \"\")\n"
      "      if [[ $cur == -* ]]; then\n"
      "        COMPREPLY=($(compgen -W \"{}\" -- \"$cur\"))\n"
      "      else\n"
      "        COMPREPLY=($(compgen -W \"{}\" -- \"$cur\"))\n"
      "      fi ;;\n",
      Words(OptionsOf(app)), names);
  for (const CommandInfo& c : commands) {
    out += fmt::format("    {})\n      case \"$prev\" in\n", c.name);
    for (const OptionInfo& o : c.options) {
      // A flag gets no arm here, so the word after it is completed like any other.
      if (!o.takes_value) continue;
      std::string pattern;
      for (const std::string& l : o.longs) pattern += (pattern.empty() ? "--" : "|--") + l;
      for (const std::string& s : o.shorts) pattern += (pattern.empty() ? "-" : "|-") + s;
      // For a value that is neither a choice nor a file the script just returns; otherwise it
      // would go on to offer file names. With longs {shell} and shorts {s} the arm begins
      // "--shell|-s)".
      std::string action = "return";
      if (!o.choices.empty()) {
        std::string words;
        for (const std::string& w : o.choices) words += (words.empty() ? "" : " ") + w;
        action = fmt::format("COMPREPLY=($(compgen -W \"{}\" -- \"$cur\")); return", words);
      } else if (o.takes_file) {
        action = "COMPREPLY=($(compgen -f -- \"$cur\")); return";
      }
      out += fmt::format("        {}) {} ;;\n", pattern, action);
    }
    // Reached in the script when the previous word is not an option waiting for its value.
    out += fmt::format(
        "      esac\n"
        "      if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"{}\" -- \"$cur\"))\n"
        "      else\n"
        "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "      fi ;;\n",
        Words(c.options));
  }
  // With "-o filenames" bash treats the answers as file names, adding a slash to folders and
  // quoting special characters.
  out += "  esac\n}\ncomplete -o filenames -F _kxview kxview\n";
  return out;
}

std::string Zsh(const CLI::App& app) {
  const std::vector<CommandInfo> commands = CommandsOf(app);
  // Plain literals, not fmt formats: braces are single here, unlike in Bash.
  std::string out =
      "#compdef kxview\n"
      "# zsh completion for kxview, made by 'kxview completion zsh'\n"
      "_kxview() {\n"
      "  local -a commands\n"
      "  commands=(\n";
  for (const CommandInfo& c : commands) out += fmt::format("    '{}:{}'\n", c.name, Plain(c.help));
  // The script reads the command from words[2] before it shifts. The shift and the lowered CURRENT
  // then make the command the first word, as _arguments expects.
  out +=
      "  )\n"
      "  if (( CURRENT == 2 )); then\n"
      "    _describe 'command' commands\n"
      "    compadd -- " +
      Words(OptionsOf(app)) +
      "\n"
      "    return\n"
      "  fi\n"
      "  local cmd=$words[2]\n"
      "  shift words\n"
      "  (( CURRENT-- ))\n"
      "  case $cmd in\n";
  for (const CommandInfo& c : commands) {
    // Each line of the _arguments call ends in a backslash to continue it; the '*:file:_files'
    // line, written even for a command without options, ends the call and the arm.
    out += fmt::format("    {})\n      _arguments -s \\\n", c.name);
    for (const OptionInfo& o : c.options) {
      std::string value;
      if (o.takes_value) {
        if (!o.choices.empty()) {
          std::string words;
          for (const std::string& w : o.choices) words += (words.empty() ? "" : " ") + w;
          value = fmt::format(":value:({})", words);
        } else {
          // The last form names the value but has nothing to offer for it.
          value = o.takes_file ? ":file:_files" : ":value: ";
        }
      }
      for (const std::string& l : o.longs) {
        out += fmt::format("        '--{}[{}]{}' \\\n", l, Plain(o.help), value);
      }
      for (const std::string& s : o.shorts) {
        out += fmt::format("        '-{}[{}]{}' \\\n", s, Plain(o.help), value);
      }
    }
    out += "        '*:file:_files' ;;\n";
  }
  // zsh loads the file as the completion function itself, so the first use must also call the
  // function it defines.
  out += "  esac\n}\n_kxview \"$@\"\n";
  return out;
}

std::string Fish(const CLI::App& app) {
  const std::vector<CommandInfo> commands = CommandsOf(app);
  std::string names;
  for (const CommandInfo& c : commands) names += (names.empty() ? "" : " ") + c.name;
  // "-f" turns file names off for the whole program; the "-F" lines further down turn them on
  // again once a command has been typed.
  std::string out =
      "# fish completion for kxview, made by 'kxview completion fish'\n"
      "complete -c kxview -f\n";
  for (const CommandInfo& c : commands) {
    out += fmt::format("complete -c kxview -n '__fish_use_subcommand' -a {} -d '{}'\n", c.name,
                       Plain(c.help));
  }
  // An option's names as fish's complete takes them.
  const auto fish_names = [](const OptionInfo& o) {
    // Every name brings its own leading space, so the formats below put the flags directly after
    // what precedes them.
    std::string flags;
    for (const std::string& l : o.longs) flags += " -l " + l;
    for (const std::string& s : o.shorts) flags += " -s " + s;
    return flags;
  };
  for (const OptionInfo& o : OptionsOf(app)) {
    const std::string flags = fish_names(o);
    out += fmt::format("complete -c kxview -n '__fish_use_subcommand'{} -d '{}'\n", flags,
                       Plain(o.help));
  }
  for (const CommandInfo& c : commands) {
    const std::string when = fmt::format("-n '__fish_seen_subcommand_from {}'", c.name);
    out += fmt::format("complete -c kxview {} -F\n", when);
    for (const OptionInfo& o : c.options) {
      std::string flags = fish_names(o);
      if (o.takes_value) {
        // "-r" says that the option needs a value; "-f -a" then limits the offer to the choices.
        flags += " -r";
        if (!o.choices.empty()) {
          std::string words;
          for (const std::string& w : o.choices) words += (words.empty() ? "" : " ") + w;
          flags += fmt::format(" -f -a '{}'", words);
        } else if (o.takes_file) {
          flags += " -F";
        }
      }
      out += fmt::format("complete -c kxview {}{} -d '{}'\n", when, flags, Plain(o.help));
    }
  }
  return out;
}

}  // namespace

// A shell added here also needs a branch in CompletionScript, which throws Error for a name it
// does not know.
const std::vector<std::string>& CompletionShells() {
  static const std::vector<std::string> shells{"bash", "zsh", "fish"};
  return shells;
}

std::string CompletionScript(const CLI::App& app, const std::string& shell) {
  if (shell == "bash") return Bash(app);
  if (shell == "zsh") return Zsh(app);
  if (shell == "fish") return Fish(app);
  throw Error(fmt::format("no completion for the shell '{}'; give bash, zsh or fish", shell));
}

}  // namespace kxv::viewer

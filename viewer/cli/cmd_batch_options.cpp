// kxview batch SOURCE: its options, and the run that takes them.
#include <fmt/format.h>

#include "viewer/cli/batch_list.h"
#include "viewer/cli/cmd_render_options.h"
#include "viewer/cli/command_line.h"
#include "viewer/cli/option_checks.h"
#include "viewer/cli/usage.h"
#include "viewer/common/error.h"

namespace kxv::viewer {

namespace {

// The options are bound to the members by reference and filled in when the command line is parsed,
// so the object must stay at one address until then; BatchCommand therefore makes it on the heap.
class Batch : public CommandOptions {
 public:
  explicit Batch(CLI::App& app) {
    CLI::App* cmd = &app;
    BatchOptions& b = batch_;
    cmd->footer(
        "SOURCE: a folder, converted with its subfolders, or a manifest: a path a "
        "line, or a JSON object a line with \"input\" and settings of its own");
    cmd->add_option("-o,--output", render_.output, "the folder to write into (made if missing)")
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
    AddRenderOptions(cmd, render_, settings_, layout_text_);
  }

  int Run(const CommandCall& call) override {
    // Completes the batch's own settings; the parser below does the same for a file's.
    FinishLayout(settings_, layout_text_);
    batch_.sources = call.files;
    // A file's own settings are parsed as if they followed the batch's.
    const CommandLine& line = call.line;
    const std::string& name = call.command.name;
    // Parses the batch's arguments again with the file's appended, in a new CommandLine, so
    // settings of one file do not carry over to the next. It refers to locals of this call, which
    // is enough because RunBatch uses it before Run returns.
    const FileSettingsParser parse = [&line, &name](const std::vector<std::string>& extra,
                                                    RenderOptions& r, LayoutSettings& s) {
      CommandLine one(line.table());
      std::vector<std::string> args = line.given();
      args.insert(args.end(), extra.begin(), extra.end());
      const Command& row = *FindCommand(one.table(), name);
      // Parse failures are turned into Error, the type Prepare catches, so that they fail one file
      // and not the batch. ExtrasError derives from ParseError and has to be caught first.
      try {
        one.ParseArguments(args);
        one.Files(row, {});
      } catch (const CLI::ExtrasError&) {
        std::string unknown;
        for (const std::string& arg : LeftOver(one.app())) {
          unknown += (unknown.empty() ? "" : " ") + arg;
        }
        throw Error(fmt::format("'{}' is not an option of 'kxview {}'", unknown, name));
      } catch (const CLI::ParseError& e) {
        throw Error(e.what());
      }
      // The row was looked up by this command's name, so its options are a Batch; with any other
      // type the reference cast would throw std::bad_cast.
      auto& own = dynamic_cast<Batch&>(one.options(row));
      FinishLayout(own.settings_, own.layout_text_);
      r = own.render_;
      s = own.settings_;
    };
    return RunBatch(batch_, render_, settings_, parse);
  }

 private:
  BatchOptions batch_;
  RenderOptions render_;
  LayoutSettings settings_;
  LayoutText layout_text_;
};

}  // namespace

std::unique_ptr<CommandOptions> BatchCommand(CLI::App& cmd) { return std::make_unique<Batch>(cmd); }

}  // namespace kxv::viewer

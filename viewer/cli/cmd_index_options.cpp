// kxview index PATH... --db ARCHIVE: its options, and the run that takes
// them.
#include "viewer/cli/batch_list.h"
#include "viewer/cli/command_line.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/layout_options.h"
#include "viewer/cli/option_checks.h"
#include "viewer/cli/usage.h"

namespace kxv::viewer {

namespace {

// Ties the command line of the index command to its run. The constructor binds options to the
// members, parsing then fills those, and Run completes the layout settings, takes the paths from
// the call and hands all to RunIndex.
class Index : public CommandOptions {
 public:
  // CLI11 keeps references to the bound members, so this object must stay at its address until
  // parsing is over; IndexCommand makes it on the heap for that.
  explicit Index(CLI::App& app) {
    CLI::App* cmd = &app;
    IndexOptions& x = index_;
    cmd->footer(
        "PATH...: files, and folders indexed with their subfolders. Run again, only what "
        "changed is indexed, and the archive's files under the paths that are gone leave it");
    cmd->add_option("--db", x.db,
                    "the archive: an SQLite file (made if missing), or postgresql://... for a "
                    "database many share")
        ->type_name("ARCHIVE")
        ->required();
    cmd->add_option("--include", x.include, "of a folder, only the files that match GLOB")
        ->type_name("GLOB");
    cmd->add_option("--exclude", x.exclude, "of a folder, not the files that match GLOB")
        ->type_name("GLOB");
    cmd->add_option("--jobs", x.jobs, "files indexed at once (default: one per processor)")
        ->type_name("N")
        ->check(WholeNumber(1, 1024, "a count of jobs"));
    // ParseShard runs here only to refuse a bad value early; the text is kept and RunIndex parses
    // it again. With 1/4 the job takes files 1, 5, 9 of the sorted list, counted from 0.
    cmd->add_option("--shard", x.shard,
                    "the I-th of N jobs that share the files: every N-th file from the I-th, "
                    "I from 0")
        ->type_name("I/N")
        ->check(Checked([](const std::string& v) { ParseShard(v); }, ""));
    AddLayoutOptions(cmd, settings_, layout_text_);
  }

  int Run(const CommandCall& call) override {
    // Must come before RunIndex, which reads settings_.
    FinishLayout(settings_, layout_text_);
    if (call.files.empty()) {
      throw UsageError(call.command.name, InputRequired(call.command.name, call.command.verb));
    }
    index_.paths = call.files;
    return RunIndex(index_, settings_);
  }

 private:
  IndexOptions index_;
  LayoutSettings settings_;
  LayoutText layout_text_;
};

}  // namespace

std::unique_ptr<CommandOptions> IndexCommand(CLI::App& cmd) { return std::make_unique<Index>(cmd); }

}  // namespace kxv::viewer

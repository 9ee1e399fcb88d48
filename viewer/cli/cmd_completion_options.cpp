// kxview completion SHELL: its options, and the run that takes them.
#include <fmt/format.h>

#include <cstdio>

#include "viewer/cli/command_line.h"
#include "viewer/cli/completion.h"
#include "viewer/common/error.h"
#include "viewer/output/output_files.h"

namespace kxv::viewer {

namespace {

// Throws Error if the file cannot be opened, written in full or closed. Closing counts because
// buffered text may reach the disk only then, and the order of the tests closes the file even
// after a short write.
void WriteTextFile(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "we");
  const bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f == nullptr || std::fclose(f) != 0 || !ok) {
    throw Error(fmt::format("cannot write '{}'; check the folder and the free space", path));
  }
}

class Completion : public CommandOptions {
 public:
  explicit Completion(CLI::App& app) {
    CLI::App* completion = &app;
    completion->add_option("shell", completion_shell_, "bash, zsh or fish")
        ->type_name("SHELL")
        ->required()
        ->check(CLI::IsMember(CompletionShells()));
    completion
        ->add_option("-o,--output", completion_output_,
                     "the file to write (default: standard output)")
        ->type_name("FILE");
  }

  int Run(const CommandCall& call) override {
    // Built from the whole application's options, and before an output is opened.
    const std::string script = CompletionScript(call.line.app(), completion_shell_);
    if (completion_output_.empty()) {
      std::fputs(script.c_str(), stdout);
    } else {
      // The text goes to the path that Add returns. Commit must come last: when WriteTextFile
      // throws, it is not reached.
      OutputFiles files(completion_output_);
      WriteTextFile(files.Add(completion_output_), script);
      files.Commit();
    }
    return kExitOk;
  }

 private:
  std::string completion_shell_;
  std::string completion_output_;
};

}  // namespace

std::unique_ptr<CommandOptions> CompletionCommand(CLI::App& cmd) {
  return std::make_unique<Completion>(cmd);
}

}  // namespace kxv::viewer

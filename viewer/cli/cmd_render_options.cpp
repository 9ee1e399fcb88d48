// kxview render FILE...: its options, and the run that takes them.
#include "viewer/cli/cmd_render_options.h"

#include <fmt/format.h>

#include "bdt/include/kxv/output_formats.h"
#include "viewer/cli/command_line.h"
#include "viewer/cli/option_checks.h"
#include "viewer/common/page_ranges.h"
#include "viewer/common/units.h"
#include "viewer/output/parallel_render.h"

namespace kxv::viewer {

// Registers on a command the render options that do not name an output, and ties each to a field
// of the caller's structs. Nothing is read here: CLI11 writes the fields when it parses, so r, s
// and text must outlive that parse. Values pass their checks at that point, and an option left out
// leaves its field as the caller set it. The layout options come last, and their text still needs
// FinishLayout before a run.
void AddRenderOptions(CLI::App* cmd, RenderOptions& r, LayoutSettings& s, LayoutText& text) {
  cmd->add_option("--format", r.format,
                  "output format: " + kxv::bdt::FormatList(kxv::bdt::FormatWord::kName, "or") +
                      " (default: from the output's extension, else " +
                      std::string(kxv::bdt::DefaultWriter().name) + ")")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(kxv::bdt::WriterNames()));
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
  cmd->add_option("--wrap", r.wrap,
                  "on: with --fit auto, draw a page no smaller than 5pt type, wrap the "
                  "lines still too long, marking each row they go on in, and go on over "
                  "further sheets where the page is still too tall (the default); off: draw "
                  "it as small as its text needs")
      ->type_name("on|off")
      ->check(CLI::IsMember({"on", "off"}));
  CLI::Option* highlight =
      cmd->add_option("--highlight", r.highlight, "mark every hit of TEXT")->type_name("TEXT");
  // Without --highlight there is no text whose case could be ignored, so CLI11 rejects -i given
  // alone.
  cmd->add_flag("-i,--ignore-case", r.ignore_case, "with --highlight: ignore case")
      ->needs(highlight);
  // The range starts at 1 because RunRender reads a jobs value of 0 as no choice made and then
  // takes DefaultJobs.
  cmd->add_option("--jobs", r.jobs,
                  fmt::format("threads that draw, from 1 to {} (default: one per processor; "
                              "1 with --trace)",
                              kMaxJobs))
      ->type_name("N")
      ->check(WholeNumber(1, kMaxJobs, "a count of threads"));
  AddLayoutOptions(cmd, s, text);
}

namespace {

class Render : public CommandOptions {
 public:
  explicit Render(CLI::App& app) {
    CLI::App* cmd = &app;
    RenderOptions& r = render_;
    cmd->footer(
        "FILE...: the files to render; '-' or none: standard input, when it is not a "
        "terminal");
    // An empty output makes RunRender name each file after its input, or use standard output when
    // the one input is standard input. With three inputs, -o out/ puts a file for each into that
    // folder, while a name that is no folder gets them joined into one.
    cmd->add_option(
           "-o,--output", r.output,
           "output file (default: the input's name with the format's extension), "
           "'-' for standard output (" +
               kxv::bdt::FormatList(kxv::bdt::FormatWord::kTitle, "and",
                                    [](const kxv::bdt::OutputWriter& w) { return w.to_stream; }) +
               ")")
        ->type_name("FILE");
    AddRenderOptions(cmd, render_, settings_, layout_text_);
  }

  // The layout text has to be worked into settings_ before the call, since RunRender is not given
  // layout_text_.
  int Run(const CommandCall& call) override {
    FinishLayout(settings_, layout_text_);
    render_.inputs = InputsOf(call);
    return RunRender(render_, settings_);
  }

 private:
  // Bound by reference in the constructor, as are the two members below, so they are filled in by
  // the parse and not before it.
  RenderOptions render_;
  LayoutSettings settings_;
  LayoutText layout_text_;
};

}  // namespace

// The object is built on the heap, so the field addresses CLI11 holds stay valid when the pointer
// is handed on; the caller must keep it until Run is done.
std::unique_ptr<CommandOptions> RenderCommand(CLI::App& cmd) {
  return std::make_unique<Render>(cmd);
}

}  // namespace kxv::viewer

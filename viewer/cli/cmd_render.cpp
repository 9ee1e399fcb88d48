// kxview render: pages in the formats of the format table
// (bdt/include/kxv/output_formats.h).
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bdt/include/kxv/output_formats.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/file_pool.h"
#include "viewer/common/error.h"
#include "viewer/common/progress.h"
#include "viewer/common/shown_text.h"
#include "viewer/document/file_io.h"
#include "viewer/document/input_source.h"
#include "viewer/document/memory_budget.h"
#include "viewer/output/join_output.h"
#include "viewer/output/output_files.h"
#include "viewer/output/parallel_render.h"
#include "viewer/output/render_job.h"

namespace kxv::viewer {

namespace {

using FormatInfo = kxv::bdt::OutputWriter;

void Summarize(const std::vector<std::string>& finals, std::size_t page_count) {
  if (finals.size() == 1) {
    std::fprintf(stderr, "%s: %zu page%s\n", ShownText(finals.front()).c_str(), page_count,
                 page_count == 1 ? "" : "s");
  } else if (finals.size() == page_count) {
    std::fprintf(stderr, "%s ... %s: %zu pages\n", ShownText(finals.front()).c_str(),
                 ShownText(finals.back()).c_str(), finals.size());
  } else if (!finals.empty()) {
    // Pages set on several sheets have a file for each.
    std::fprintf(stderr, "%s ... %s: %zu pages in %zu files\n", ShownText(finals.front()).c_str(),
                 ShownText(finals.back()).c_str(), page_count, finals.size());
  }
}

}  // namespace

RenderJob::Result RenderFile(const RenderOptions& o, const LayoutSettings& settings) {
  const RenderJob::Result r = RenderJob(o, settings).Run();
  if (!r.ok()) throw Error(r.error);
  if (!settings.quiet) Summarize(r.outputs, r.pages);
  if (!settings.quiet || !o.warn_as.empty()) {
    for (const std::string& warning : r.warnings)
      std::fprintf(stderr, "kxview: %s\n", warning.c_str());
  }
  return r;
}

namespace {

// The memory budget of each of the processes that convert `files` files,
// `jobs` at a time: together they keep to the one budget.
uint64_t SharedBudget(const LayoutSettings& settings, unsigned jobs, std::size_t files) {
  const uint64_t at_once = std::max<uint64_t>(1, std::min<uint64_t>(jobs, files));
  return std::max<uint64_t>(1, MemoryBudget(settings.max_memory) / at_once);
}

// The threads each file draws on when `files` files share `jobs` threads.
unsigned JobsPerFile(unsigned jobs, std::size_t files) {
  return files >= jobs ? 1 : static_cast<unsigned>(jobs / files);
}

bool NamesFolder(const std::string& output, bool several) {
  if (output.empty() || output == "-") return false;
  if (output.back() == '/') return true;
  std::error_code ec;
  return several && std::filesystem::is_directory(output, ec);
}

// The output of one input among several: its name with the format's
// extension, in `folder` (empty: the current folder).
std::string OutputIn(const std::string& folder, const InputSource& input,
                     const FormatInfo& format) {
  std::filesystem::path name = input.is_standard_input()
                                   ? std::filesystem::path("stdin")
                                   : std::filesystem::path(input.name()).filename();
  name.replace_extension(format.extension);
  return folder.empty() ? name.string() : (std::filesystem::path(folder) / name).string();
}

uint64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// Renders every input with `o` as `adjust` changes it for that input,
// `jobs` at a time, each in a process of its own: the files share the
// memory budget and one progress line. `rendered` hears of each file's
// pages, in the process that drew them.
std::vector<FileOutcome> RenderFiles(
    const RenderOptions& o, const LayoutSettings& settings,
    const std::vector<std::unique_ptr<InputSource>>& inputs, unsigned jobs,
    const std::function<void(std::size_t, RenderOptions&)>& adjust,
    const std::function<void(std::size_t, std::size_t)>& rendered = {}) {
  LayoutSettings quiet = settings;
  quiet.quiet = true;  // one progress line for all the files, below
  quiet.max_memory = SharedBudget(settings, jobs, inputs.size());
  FilesProgress progress("rendering", inputs.size(), settings.quiet);
  const unsigned per_file = JobsPerFile(jobs, inputs.size());
  return RunFiles(
      inputs.size(), jobs,
      [&](std::size_t i) {
        RenderOptions one = o;
        one.input = inputs[i]->path();
        one.name = inputs[i]->shown();
        one.jobs = per_file;
        if (!settings.quiet) one.warn_as = inputs[i]->shown();
        adjust(i, one);
        const RenderJob::Result r = RenderFile(one, quiet);
        if (rendered) rendered(i, r.pages);
        return FileDone{.status = kExitOk, .pages = r.pages, .warnings = {}, .sheets = r.sheets};
      },
      [&] { progress.Tick(); },
      [&](std::size_t i, const FileOutcome&) { progress.Done(SizeOf(inputs[i]->path())); });
}

// Every input to a file of its own, on `jobs` threads; a failing file
// is reported and the others go on.
int RenderEach(const RenderOptions& o, const LayoutSettings& settings,
               const std::vector<std::unique_ptr<InputSource>>& inputs, const FormatInfo& format,
               const std::string& folder, unsigned jobs) {
  std::vector<std::string> targets;
  for (const auto& input : inputs) {
    targets.push_back(OutputIn(folder, *input, format));
    for (std::size_t k = 0; k + 1 < targets.size(); ++k) {
      if (targets[k] == targets.back()) {
        throw Error(
            fmt::format("'{}' and '{}' would both be written to '{}'; render them into different "
                        "folders with -o DIR/",
                        inputs[k]->shown(), input->shown(), targets.back()));
      }
    }
  }
  const std::vector<FileOutcome> outcomes = RenderFiles(
      o, settings, inputs, jobs,
      [&](std::size_t i, RenderOptions& one) { one.output = targets[i]; },
      [&](std::size_t i, std::size_t pages) {
        if (!settings.quiet) {
          std::fprintf(stderr, "%s: %zu page%s\n", ShownText(targets[i]).c_str(), pages,
                       pages == 1 ? "" : "s");
        }
      });
  int status = kExitOk;
  for (const FileOutcome& outcome : outcomes) {
    if (outcome.done) continue;
    std::fprintf(stderr, "kxview: %s\n", ShownText(outcome.error).c_str());
    status = kExitFailure;
  }
  return status;
}

// Every input into the one output `o.output`, in the order given.
int RenderJoined(const RenderOptions& o, const LayoutSettings& settings,
                 const std::vector<std::unique_ptr<InputSource>>& inputs, const FormatInfo& format,
                 unsigned jobs) {
  if (format.file_per_page) {
    throw Error(fmt::format(
        "{} writes one file per page, so several inputs cannot go to '{}'; give -o FOLDER/",
        format.name, o.output));
  }
  CheckTerminal(format, o.output, "send standard output to a file or a program, or give -o NAME");
  OutputFiles files(o.output);
  const std::string joined = files.Add(o.output);
  std::vector<JoinedPart> parts;
  for (const auto& input : inputs) {
    if (o.output != "-") {
      InputFile check(input->path());
      CheckOutputPath(o.output, check.device(), check.inode());
    }
    parts.push_back({files.AddScratch(),
                     input->is_standard_input()
                         ? std::string(kStandardInputName)
                         : std::filesystem::path(input->name()).filename().string(),
                     0});
  }
  const std::vector<FileOutcome> outcomes =
      RenderFiles(o, settings, inputs, jobs, [&](std::size_t i, RenderOptions& one) {
        one.output = parts[i].path;
        one.format = std::string(format.name);
        one.pdf_part = true;
      });
  uint64_t total = 0;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (!outcomes[i].done) {
      throw Error(fmt::format("{} (while rendering {})", outcomes[i].error, inputs[i]->shown()));
    }
    // The outline counts the PDF's pages, the sheets.
    parts[i].pages = outcomes[i].result.sheets;
    total += outcomes[i].result.pages;
  }
  // The joined PDF is titled by its own name, or by the first file's on
  // standard output.
  RenderOptions whole = o;
  whole.input = o.output != "-" ? o.output : inputs.front()->path();
  whole.name = o.output != "-" ? o.output : inputs.front()->shown();
  kxv::bdt::OutputOptions out = BaseOutput(whole, settings, format);
  out.path = joined;
  JoinOutputs(out, parts);
  for (const JoinedPart& part : parts) std::filesystem::remove(part.path);
  files.Commit();
  if (!settings.quiet && o.output != "-") {
    std::fprintf(stderr, "%s: %llu pages from %zu files\n", ShownText(o.output).c_str(),
                 static_cast<unsigned long long>(total), inputs.size());
  }
  return kExitOk;
}

}  // namespace

int RunRender(const RenderOptions& o, const LayoutSettings& settings) {
  std::vector<std::unique_ptr<InputSource>> inputs;
  for (const std::string& name : o.inputs) inputs.push_back(std::make_unique<InputSource>(name));
  const bool several = inputs.size() > 1;
  const bool folder = NamesFolder(o.output, several);
  if (!several && !folder) {
    RenderOptions one = o;
    one.input = inputs.front()->path();
    one.name = inputs.front()->shown();
    // Standard input has no name to give its output: it goes to standard
    // output, as a filter's would.
    if (one.output.empty() && inputs.front()->is_standard_input()) one.output.assign(1, '-');
    RenderFile(one, settings);
    return kExitOk;
  }
  const unsigned jobs = !settings.trace_path.empty() ? 1 : o.jobs != 0 ? o.jobs : DefaultJobs();
  if (folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(o.output, ec)) {
      throw Error(
          fmt::format("cannot write into '{}': there is no such folder; make it first", o.output));
    }
    RenderOptions named = o;
    named.output.clear();
    return RenderEach(o, settings, inputs, ChooseFormat(named), o.output, jobs);
  }
  if (o.output.empty()) return RenderEach(o, settings, inputs, ChooseFormat(o), "", jobs);
  return RenderJoined(o, settings, inputs, ChooseFormat(o), jobs);
}

}  // namespace kxv::viewer

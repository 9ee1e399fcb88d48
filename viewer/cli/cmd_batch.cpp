// kxview batch: many files rendered into one folder, each in a process of
// its own, a line of JSON for each in the report; a failing file is
// reported and the batch goes on, and files whose output is newer than
// they are are passed over, so that a stopped batch resumes.
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "bdt/include/kxv/output_formats.h"
#include "viewer/cli/batch_list.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/file_pool.h"
#include "viewer/common/error.h"
#include "viewer/common/progress.h"
#include "viewer/common/shown_text.h"
#include "viewer/document/memory_budget.h"
#include "viewer/output/parallel_render.h"
#include "viewer/output/render_job.h"

namespace kxv::viewer {

namespace {

namespace fs = std::filesystem;

// Options a manifest line may not set: they are the batch's as a whole.
constexpr const char* kBatchOnly[] = {"output", "report", "include", "exclude",
                                      "force",  "shard",  "jobs"};

// One file of the batch, ready to render or to report.
struct Job {
  BatchItem item;
  RenderOptions render;
  LayoutSettings settings;
  std::string output;  // the file that tells whether the work is done
  std::string error;
  bool skip = false;
};

std::string Extension(const RenderOptions& r) {
  const kxv::bdt::OutputWriter* w =
      r.format.empty() ? &kxv::bdt::DefaultWriter() : kxv::bdt::FindWriter(r.format);
  return w != nullptr ? std::string(w->extension) : "." + r.format;
}

bool FilePerPage(const RenderOptions& r) {
  const kxv::bdt::OutputWriter* w = kxv::bdt::FindWriter(r.format);
  return w != nullptr && w->file_per_page;
}

bool NewerThan(const std::string& output, const std::string& input) {
  struct stat out {};
  struct stat in {};
  if (::stat(output.c_str(), &out) != 0 || ::stat(input.c_str(), &in) != 0) return false;
  return out.st_mtim.tv_sec > in.st_mtim.tv_sec ||
         (out.st_mtim.tv_sec == in.st_mtim.tv_sec && out.st_mtim.tv_nsec > in.st_mtim.tv_nsec);
}

uint64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

Job Prepare(const BatchItem& item, const std::string& folder, const BatchOptions& b,
            const RenderOptions& render, const LayoutSettings& settings,
            const FileSettingsParser& parse, unsigned at_once) {
  Job job{item, render, settings, {}, item.error, false};
  job.render.output.clear();  // none until the file's own is known
  if (!job.error.empty()) return job;
  try {
    for (const std::string& s : item.settings) {
      for (const char* only : kBatchOnly) {
        if (s.rfind(fmt::format("--{}=", only), 0) == 0) {
          throw Error(fmt::format("'{}' is for the whole batch, not for one file", only));
        }
      }
    }
    if (!item.settings.empty()) parse(item.settings, job.render, job.settings);
  } catch (const Error& e) {
    job.error = fmt::format("the settings of '{}': {}", item.name, e.what());
    job.render.output.clear();
    return job;
  }
  job.render.inputs.clear();
  job.render.input = item.input;
  job.render.name = item.name;
  job.render.output = (fs::path(folder) / (item.output_stem + Extension(job.render))).string();
  job.render.jobs = 1;
  job.settings.quiet = true;
  // The processes that run at once keep to the one budget together.
  job.settings.max_memory =
      std::max<uint64_t>(1, MemoryBudget(job.settings.max_memory) / std::max(1u, at_once));
  const bool per_page = FilePerPage(job.render);
  job.output =
      per_page ? (fs::path(folder) / (item.output_stem + "-0001" + Extension(job.render))).string()
               : job.render.output;
  job.skip = !b.force && NewerThan(job.output, item.input);
  return job;
}

// Writes the report's lines as the files end; to standard output
// without a report file.
class Report {
 public:
  explicit Report(const std::string& path) : path_(path) {
    if (path.empty()) {
      out_ = stdout;
      return;
    }
    out_ = std::fopen(path.c_str(), "we");
    if (out_ == nullptr) {
      throw Error(fmt::format("cannot write the report '{}': {}", path, std::strerror(errno)));
    }
  }
  ~Report() {
    if (out_ != nullptr && out_ != stdout) std::fclose(out_);
  }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void Line(const Job& job, const char* status, uint64_t pages, double seconds,
            const std::string& message, const std::vector<std::string>& warnings = {}) {
    const nlohmann::ordered_json line = {
        {"input", job.item.name},
        {"output", job.render.output.empty() ? nlohmann::ordered_json(nullptr)
                                             : nlohmann::ordered_json(job.render.output)},
        {"pages", pages},
        {"bytes", SizeOf(job.item.input)},
        {"seconds", seconds},
        {"status", status},
        {"message",
         message.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(message)},
        {"warnings", warnings}};
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0) {
      failed_ = true;
    }
  }
  void Check() const {
    if (failed_) throw Error(fmt::format("cannot write the report '{}'", path_));
  }

 private:
  std::string path_;
  std::FILE* out_ = nullptr;
  bool failed_ = false;
};

}  // namespace

int RunBatch(const BatchOptions& b, const RenderOptions& render, const LayoutSettings& settings,
             const FileSettingsParser& parse) {
  if (b.sources.size() != 1) {
    throw Error("give one manifest or one folder to convert, as 'kxview batch SOURCE -o FOLDER'");
  }
  const std::string& source = b.sources.front();
  const std::string& folder = render.output;
  if (folder.empty()) throw Error("give the folder to write into, with -o FOLDER");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) {
    throw Error(fmt::format("cannot write into '{}': it is not a folder that can be made", folder));
  }
  std::vector<BatchItem> items = fs::is_directory(source, ec)
                                     ? ListFolder(source, b.include, b.exclude)
                                     : ReadManifest(source);
  if (!b.shard.empty()) items = TakeShard(items, ParseShard(b.shard));
  CheckOutputsDiffer(items);

  const unsigned threads = !settings.trace_path.empty() ? 1
                           : render.jobs != 0           ? render.jobs
                                                        : DefaultJobs();
  const auto at_once = static_cast<unsigned>(std::min<std::size_t>(threads, items.size()));
  std::vector<Job> jobs;
  for (const BatchItem& item : items) {
    jobs.push_back(Prepare(item, folder, b, render, settings, parse, at_once));
  }
  Report report(b.report);
  std::vector<std::size_t> todo;
  bool any_failed = false;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].error.empty()) {
      report.Line(jobs[i], "failed", 0, 0, jobs[i].error);
      any_failed = true;
    } else if (jobs[i].skip) {
      report.Line(jobs[i], "skipped", 0, 0, "the output is newer than the input");
    } else {
      todo.push_back(i);
    }
  }
  FilesProgress progress("converting", todo.size(), settings.quiet);
  // Each file of several at once is drawn in a process forked from this
  // one: what every drawing loads first is loaded once, here.
  if (threads > 1 && todo.size() > 1) kxv::bdt::PrepareOutput();
  std::size_t warned_files = 0;
  std::size_t warning_count = 0;
  RunFiles(
      todo.size(), threads,
      [&](std::size_t k) {
        const Job& job = jobs[todo[k]];
        fs::create_directories(fs::path(job.render.output).parent_path());
        const RenderJob::Result r = RenderJob(job.render, job.settings).Run();
        if (!r.ok()) throw Error(r.error);
        return FileDone{kExitOk, r.pages, r.warnings};
      },
      [&] { progress.Tick(); },
      [&](std::size_t k, const FileOutcome& o) {
        const Job& job = jobs[todo[k]];
        progress.Done(SizeOf(job.item.input));
        if (o.done) {
          report.Line(job, "ok", o.result.pages, o.seconds, "", o.result.warnings);
          warning_count += o.result.warnings.size();
          warned_files += o.result.warnings.empty() ? 0 : 1;
          return;
        }
        report.Line(job, "failed", 0, o.seconds, o.error);
        any_failed = true;
        if (!b.report.empty()) {
          std::fprintf(stderr, "kxview: %s: %s\n", ShownText(job.item.name).c_str(),
                       ShownText(o.error).c_str());
        }
      });
  report.Check();
  if (warning_count > 0 && !settings.quiet) {
    std::fprintf(
        stderr, "kxview: %zu warning%s about %zu file%s; see their lines in the report%s\n",
        warning_count, warning_count == 1 ? "" : "s", warned_files, warned_files == 1 ? "" : "s",
        b.report.empty() ? "" : (" '" + ShownText(b.report) + "'").c_str());
  }
  return any_failed ? kExitFailure : kExitOk;
}

}  // namespace kxv::viewer

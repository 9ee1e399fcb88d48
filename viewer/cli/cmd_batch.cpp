// kxview batch: many files rendered into one folder by worker processes
// that take one file after another, a line of JSON for each in the
// report; a failing file, even one that brings its worker down, is
// reported and the batch goes on, and files whose output is newer than
// they are are passed over, so that a stopped batch resumes.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "bdt/include/kxv/output.h"
#include "bdt/include/kxv/output_formats.h"
#include "viewer/cli/batch_list.h"
#include "viewer/cli/commands.h"
#include "viewer/cli/file_pool.h"
#include "viewer/common/error.h"
#include "viewer/common/page_ranges.h"
#include "viewer/common/progress.h"
#include "viewer/common/shown_text.h"
#include "viewer/common/utf.h"
#include "viewer/document/memory_budget.h"
#include "viewer/output/parallel_render.h"
#include "viewer/output/render_job.h"

namespace kxv::viewer {

namespace {

namespace fs = std::filesystem;

// Options a manifest line may not set: they are the batch's as a whole.
// The trace is one file for the whole run: a line may not send it elsewhere.
constexpr const char* kBatchOnly[] = {"output", "report", "include", "exclude",
                                      "force",  "shard",  "jobs",    "trace"};

// One file of the batch, ready to render or to report.
struct Job {
  // The item as listed; its name and input go into the report even when preparation fails.
  BatchItem item;
  // A copy of the batch's options, replaced as a whole when the item has settings of its own.
  RenderOptions render;
  LayoutSettings settings;
  std::string output;  // the file that tells whether the work is done
  std::string error;
  bool skip = false;
};

// A format no writer is found for becomes its own extension, so "abc" gives ".abc".
std::string Extension(const RenderOptions& r) {
  const kxv::bdt::OutputWriter* w =
      r.format.empty() ? &kxv::bdt::DefaultWriter() : kxv::bdt::FindWriter(r.format);
  return w != nullptr ? std::string(w->extension) : "." + r.format;
}

bool FilePerPage(const RenderOptions& r) {
  const kxv::bdt::OutputWriter* w = kxv::bdt::FindWriter(r.format);
  return w != nullptr && w->file_per_page;
}

// Whether `output` is as new as `input` or newer. An output the batch
// wrote carries the time its input had when it was read (StampOutput), so
// that an input changed while it was converted counts as newer.
bool UpToDate(const std::string& output, const std::string& input) {
  struct stat out {};
  struct stat in {};
  if (::stat(output.c_str(), &out) != 0 || ::stat(input.c_str(), &in) != 0) return false;
  return out.st_mtim.tv_sec > in.st_mtim.tv_sec ||
         (out.st_mtim.tv_sec == in.st_mtim.tv_sec && out.st_mtim.tv_nsec >= in.st_mtim.tv_nsec);
}

// Gives `output` the modification time `read` of the input it was made from.
void StampOutput(const std::string& output, const timespec& read) {
  const timespec times[2] = {{0, UTIME_OMIT}, read};
  ::utimensat(AT_FDCWD, output.c_str(), times, 0);
}

// The first page a --pages list draws, from 1.
uint32_t FirstPage(const std::string& pages) {
  if (pages.empty()) return 1;
  uint32_t first = UINT32_MAX;
  for (const PageRange& r : ParsePageRanges(pages)) first = std::min(first, r.first);
  return first;
}

// A file as the system knows it, whatever the path that names it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FileId&) const = default;
};

std::optional<FileId> IdOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The path with its folders' links resolved, to tell two names of one
// file to be written apart.
std::string Resolved(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : p.string();
}

// Every file the batch reads or could read: the manifest and the files it
// names, or every file of the folder, included or not. None is written.
std::set<FileId> SourceFiles(const std::string& source, bool folder,
                             const std::vector<BatchItem>& items, const std::string& out_folder) {
  std::set<FileId> ids;
  const auto add = [&ids](const std::string& path) {
    if (const auto id = IdOf(path)) ids.insert(*id);
  };
  if (folder) {
    for (const std::string& file : FilesUnder(source, {out_folder})) add(file);
  } else {
    add(source);
    for (const BatchItem& item : items) add(item.input);
  }
  return ids;
}

// Throws Error when the report or the trace, `what` at `path`, would write
// over a file the batch reads, or over another file it writes.
void CheckWrittenFile(const char* what, const std::string& path, const std::set<FileId>& sources,
                      const std::map<std::string, std::string>& written) {
  if (path.empty()) return;
  if (const auto id = IdOf(path); id && sources.count(*id) != 0) {
    throw Error(fmt::format(
        "the {} '{}' is a file this batch converts or reads; name a file outside its source", what,
        path));
  }
  if (const auto it = written.find(Resolved(path)); it != written.end()) {
    throw Error(
        fmt::format("the {} '{}' is also {}; give it another name", what, path, it->second));
  }
}

// Gives 0 when the size cannot be read, so that a missing input still gets its report line.
uint64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

Job Prepare(const BatchItem& item, const std::string& folder, const BatchOptions& b,
            const RenderOptions& render, const LayoutSettings& settings,
            const FileSettingsParser& parse, unsigned at_once, const std::set<FileId>& sources) {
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
  try {
    job.output =
        per_page
            ? (fs::path(folder) / fmt::format("{}-{:04}{}", item.output_stem,
                                              FirstPage(job.render.pages), Extension(job.render)))
                  .string()
            : job.render.output;
  } catch (const Error& e) {
    job.error = fmt::format("the settings of '{}': {}", item.name, e.what());
    job.render.output.clear();
    job.output.clear();
    return job;
  }
  for (const std::string& out : {job.render.output, job.output}) {
    if (const auto id = IdOf(out); id && sources.count(*id) != 0) {
      job.error = fmt::format(
          "its output '{}' is a file of the batch's source, which is never written over; "
          "write into a folder outside the source",
          out);
      job.render.output.clear();
      job.output.clear();
      return job;
    }
  }
  job.skip = !b.force && UpToDate(job.output, item.input);
  return job;
}

// A path as the report gives it: as it is when it is UTF-8, else with the
// bytes that are not written as escapes ("\\xff"), as messages show them.
nlohmann::ordered_json ReportPath(const std::string& path) {
  if (path.empty()) return nullptr;
  return Utf8ToUtf16(path) ? path : ShownText(path);
}

// Writes the report's lines as the files end; to standard output
// without a report file. Each line is written whole or not at all: a line
// cut short (a full disk) is taken back.
class Report {
 public:
  explicit Report(const std::string& path) : path_(path) {
    if (path.empty()) {
      std::fflush(stdout);
      fd_ = STDOUT_FILENO;
      return;
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      throw Error(fmt::format("cannot write the report '{}': {}", path, std::strerror(errno)));
    }
  }
  ~Report() {
    if (fd_ > STDERR_FILENO) ::close(fd_);
  }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void Line(const Job& job, const char* status, uint64_t pages, double seconds,
            const std::string& message, const std::vector<std::string>& warnings = {}) {
    const nlohmann::ordered_json line = {
        {"input", ReportPath(job.item.name)},
        {"output", ReportPath(job.output)},
        {"pages", pages},
        {"bytes", SizeOf(job.item.input)},
        {"seconds", seconds},
        {"status", status},
        {"message", message.empty() ? nlohmann::ordered_json(nullptr)
                                    : nlohmann::ordered_json(ReportPath(message))},
        {"warnings", warnings}};
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (failed_ != 0) return;
    const off_t before = ::lseek(fd_, 0, SEEK_CUR);
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed_ = n < 0 ? errno : ENOSPC;
        // A file loses the part of the line written; a pipe cannot be cut.
        if (before >= 0 && done > 0 && ::ftruncate(fd_, before) != 0) failed_ = errno;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
  void Check() const {
    if (failed_ == 0) return;
    if (path_.empty()) {
      throw Error(fmt::format("cannot write the report to standard output: {}; give --report FILE",
                              std::strerror(failed_)));
    }
    throw Error(
        fmt::format("cannot write the report '{}': {}; its lines up to the failure are whole",
                    path_, std::strerror(failed_)));
  }

 private:
  std::string path_;
  int fd_ = -1;
  int failed_ = 0;  // the error of the write that failed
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
  const bool from_folder = fs::is_directory(source, ec);
  if (from_folder && fs::equivalent(source, folder, ec)) {
    throw Error(fmt::format(
        "'{}' is both the folder to convert and the folder to write into; write into another "
        "one, such as '{}'",
        source, (fs::path(source) / "out").string()));
  }
  // The output folder is no input, even inside the source.
  std::vector<BatchItem> items =
      from_folder ? ListFolder(source, b.include, b.exclude, {folder}) : ReadManifest(source);
  // Over the whole list: shards run apart cannot see each other's names.
  CheckOutputsDiffer(items);
  const std::set<FileId> sources = SourceFiles(source, from_folder, items, folder);
  if (!b.shard.empty()) items = TakeShard(items, ParseShard(b.shard));

  const unsigned threads = !settings.trace_path.empty() ? 1
                           : render.jobs != 0           ? render.jobs
                                                        : DefaultJobs();
  const auto at_once = static_cast<unsigned>(std::min<std::size_t>(threads, items.size()));
  std::vector<Job> jobs;
  for (const BatchItem& item : items) {
    jobs.push_back(Prepare(item, folder, b, render, settings, parse, at_once, sources));
  }
  // Nothing is opened for writing before the report and the trace are
  // known to write over nothing the batch reads or writes.
  std::map<std::string, std::string> written;
  for (const Job& job : jobs) {
    if (!job.error.empty()) continue;
    const std::string what = fmt::format("the output of '{}'", job.item.name);
    written.emplace(Resolved(job.render.output), what);
    written.emplace(Resolved(job.output), what);
  }
  CheckWrittenFile("report", b.report, sources, written);
  if (!b.report.empty()) written.emplace(Resolved(b.report), "the report");
  CheckWrittenFile("trace", settings.trace_path, sources, written);
  Report report(b.report);
  std::vector<std::size_t> todo;
  bool any_failed = false;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].error.empty()) {
      report.Line(jobs[i], "failed", 0, 0, jobs[i].error);
      any_failed = true;
    } else if (jobs[i].skip) {
      report.Line(jobs[i], "skipped", 0, 0, "the output is up to date with the input");
    } else {
      todo.push_back(i);
    }
  }
  FilesProgress progress("converting", todo.size(), settings.quiet);
  // The files of several at once are drawn in processes forked from this
  // one: what every drawing loads first is loaded once, here.
  if (threads > 1 && todo.size() > 1) kxv::bdt::PrepareOutput();
  std::size_t warned_files = 0;
  std::size_t warning_count = 0;
  RunFiles(
      todo.size(), threads,
      [&](std::size_t k) {
        const Job& job = jobs[todo[k]];
        fs::create_directories(fs::path(job.render.output).parent_path());
        // The input's time as it was before it was read: a change made
        // while it is converted leaves it newer than its output.
        struct stat in {};
        const bool stamped = ::stat(job.item.input.c_str(), &in) == 0;
        const RenderJob::Result r = RenderJob(job.render, job.settings).Run();
        if (!r.ok()) throw Error(r.error);
        if (stamped) StampOutput(job.output, in.st_mtim);
        return FileDone{
            .status = kExitOk, .pages = r.pages, .warnings = r.warnings, .sheets = r.sheets};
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

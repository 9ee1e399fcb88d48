// The commands of kxview. Each takes its parsed options, writes its
// result to standard output and answers the exit status; failures are
// thrown as Error.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "viewer/archive/archive_targets.h"
#include "viewer/document/settings.h"
#include "viewer/output/render_job.h"

namespace kxv::viewer {

// A render's options: the job's (input, the one file a render reads) and
// the files as given.
struct RenderOptions : RenderJob::Options {
  std::vector<std::string> inputs;  // as given; "-" is standard input
};

// kxview print: the files rendered to PDF as render does and printed
// through CUPS, all as one job.
struct PrintOptions : RenderOptions {
  std::string destination;  // empty: CUPS's default destination
  unsigned copies = 1;
};

struct InfoOptions {
  std::vector<std::string> inputs;  // as given; "-" is standard input
  std::string input;                // the one file a call of RunInfo reads
  std::string name;                 // its name to show; empty: input
  bool json = false;
};

struct SearchOptions {
  std::vector<std::string> inputs;  // as given; "-" is standard input
  std::string input;                // the one file a search reads
  std::string name;                 // its name to show; empty: input
  std::optional<std::string> text;  // positional, or --text
  uint32_t from_page = 1;
  bool ignore_case = false;
  bool ignore_accents = false;
  bool all = false;
  bool json = false;
  bool byte_offset = false;      // with each line, its first hit's byte offset
  bool count = false;            // only the count of lines with a hit, per file
  bool files_with_hits = false;  // only the names of the files with a hit
};

int RunRender(const RenderOptions& options, const LayoutSettings& settings);
// Renders the one file options.input to options.output (empty: beside
// the current folder); answers what the job answers. Throws Error.
RenderJob::Result RenderFile(const RenderOptions& options, const LayoutSettings& settings);
int RunInfo(const InfoOptions& options, const LayoutSettings& settings);
int RunSearch(const SearchOptions& options, const LayoutSettings& settings);
int RunListCodePages();
// Prints options.inputs; says the job's id on standard output as lp does.
int RunPrint(const PrintOptions& options, const LayoutSettings& settings);

struct BatchOptions {
  std::vector<std::string> sources;  // one: a manifest or a folder
  std::string report;                // empty: standard output
  std::vector<std::string> include;  // globs
  std::vector<std::string> exclude;  // globs
  bool force = false;                // also outputs newer than their input
  std::string shard;                 // "I/N"; empty: every file
};

// The render options and settings of one file of a batch: the batch's
// own, with `extra` ("--key=value", from the manifest) over them. Throws
// Error for an option that is not one, or a value it refuses.
using FileSettingsParser = std::function<void(const std::vector<std::string>& extra,
                                              RenderOptions& render, LayoutSettings& settings)>;

// Renders many files into the folder render.output, each as its own
// process, and reports every file as a line of JSON.
int RunBatch(const BatchOptions& batch, const RenderOptions& render, const LayoutSettings& settings,
             const FileSettingsParser& parse);

struct IndexOptions {
  std::vector<std::string> paths;    // files and folders
  std::string db;                    // an SQLite file, or postgresql://...
  std::vector<std::string> include;  // globs
  std::vector<std::string> exclude;  // globs
  unsigned jobs = 0;                 // files at once; 0: one per processor
  std::string shard;                 // "I/N"; empty: every file
};

// Adds the files of options.paths to the archive options.db, or brings
// their entries up to date, and drops the archive's files under those
// paths that are gone.
int RunIndex(const IndexOptions& options, const LayoutSettings& settings);

// Search over the files of an archive: the index names the pages that
// may hold a hit, and the filter's search on those pages finds them.
int RunArchiveSearch(const SearchOptions& options, const ArchiveFilter& filter,
                     const LayoutSettings& settings);

// info and search over the files of options.inputs, one after the other:
// each file as RunInfo or RunSearch takes it, or all in one listing.
int RunInfoFiles(const InfoOptions& options, const LayoutSettings& settings);
int RunSearchFiles(const SearchOptions& options, const LayoutSettings& settings);

}  // namespace kxv::viewer

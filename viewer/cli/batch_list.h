// The files of a batch: a folder's, walked recursively and filtered by
// globs, or a manifest's, one path per line or one JSON object per line
// with settings of its own; each with the output it goes to, and the
// share of them that one of N independent jobs takes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kxv::viewer {

struct BatchItem {
  std::string input;                  // as it can be opened from here
  std::string name;                   // as the report names it
  std::string output_stem;            // relative to the output folder, no extension
  std::vector<std::string> settings;  // the manifest line's own, as "--key=value"
  std::string error;                  // a manifest line that could not be read
};

// Every regular file under `folder` (recursively, in name order) but
// those in or at the paths of `leave_out` (the batch's output folder and
// report, which would else be read back as inputs). Throws Error when the
// folder cannot be read.
std::vector<std::string> FilesUnder(const std::string& folder,
                                    const std::vector<std::string>& leave_out = {});

// The files of FilesUnder whose path relative to `folder`, or whose name,
// matches one of `include` (all when empty) and none of `exclude`; globs
// as the shell's, where * also crosses a slash in the relative path.
std::vector<BatchItem> ListFolder(const std::string& folder,
                                  const std::vector<std::string>& include,
                                  const std::vector<std::string>& exclude,
                                  const std::vector<std::string>& leave_out = {});

// The files a manifest names, in its order. A line is a path, or a JSON
// object with "input" and any of the render options by their long names;
// empty lines and lines beginning with # are passed over. Relative paths
// are from the manifest's folder. A line that cannot be read becomes an
// item with its error, so that the batch reports it and goes on. Throws
// Error when the manifest cannot be read.
std::vector<BatchItem> ReadManifest(const std::string& manifest);

struct Shard {
  std::size_t index = 0;  // from 0
  std::size_t count = 1;
};

// "I/N": I from 0 to N - 1. Throws Error otherwise.
Shard ParseShard(const std::string& text);

// Every count-th item from the index-th.
std::vector<BatchItem> TakeShard(const std::vector<BatchItem>& items, const Shard& shard);

// Throws Error naming two items whose outputs would be the same file.
void CheckOutputsDiffer(const std::vector<BatchItem>& items);

}  // namespace kxv::viewer

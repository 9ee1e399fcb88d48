/*
 * Builds the work list of a batch from a folder or a manifest, and cuts it into shares. Both
 * sources give items with an output stem relative to the output folder; a manifest line may add
 * settings, or carry only an error that later steps must check before using the paths. The share
 * taken by a job depends only on positions in the list, so jobs run apart must start from the same
 * list in the same order.
 */
#include "viewer/cli/batch_list.h"

#include <fmt/format.h>
#include <fnmatch.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "viewer/common/error.h"

namespace kxv::viewer {

namespace fs = std::filesystem;

namespace {

// False for an empty list of globs. So an empty exclude drops nothing, while an empty include has
// to be tested by the caller.
bool Matches(const std::vector<std::string>& globs, const std::string& relative,
             const std::string& name) {
  return std::any_of(globs.begin(), globs.end(), [&](const std::string& g) {
    return ::fnmatch(g.c_str(), relative.c_str(), 0) == 0 ||
           ::fnmatch(g.c_str(), name.c_str(), 0) == 0;
  });
}

// Drops only the last extension and keeps the folders: "a/b.tar.gz" becomes "a/b.tar".
std::string Stem(const fs::path& relative) {
  return (relative.parent_path() / relative.stem()).string();
}

// A JSON value as the text of an option's value.
std::string OptionValue(const nlohmann::json& value) {
  // Taken without quotes, which dump() would add. Null, arrays and objects match none of these
  // cases and are refused.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number()) return value.dump();
  throw Error(fmt::format("{} is not a value an option takes", value.dump()));
}

}  // namespace

std::vector<std::string> FilesUnder(const std::string& folder,
                                    const std::vector<std::string>& leave_out) {
  std::vector<std::string> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  if (ec) {
    throw Error(fmt::format("cannot read the folder '{}': {}", folder, ec.message()));
  }
  const auto left_out = [&leave_out](const fs::path& p) {
    return std::any_of(leave_out.begin(), leave_out.end(), [&p](const std::string& other) {
      std::error_code same_ec;
      // Compares the files themselves, not the spelling of their paths. With the error code a path
      // that does not exist yet matches nothing instead of throwing.
      return fs::equivalent(p, other, same_ec);
    });
  };
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) throw Error(fmt::format("cannot read under '{}': {}", folder, ec.message()));
    if (left_out(it->path())) {
      // Only the folder itself equals a left-out path, not the files in it, so the walk must be
      // kept from going down or they would be listed.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec)) files.push_back(it->path().string());
  }
  // The system gives directory entries in no fixed order; sorting gives jobs that see the same
  // files the same list to share out.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<BatchItem> ListFolder(const std::string& folder,
                                  const std::vector<std::string>& include,
                                  const std::vector<std::string>& exclude,
                                  const std::vector<std::string>& leave_out) {
  std::vector<BatchItem> items;
  for (const std::string& file : FilesUnder(folder, leave_out)) {
    std::error_code ec;
    const fs::path relative = fs::relative(file, folder, ec);
    const std::string rel = relative.string();
    const std::string name = relative.filename().string();
    if (!include.empty() && !Matches(include, rel, name)) continue;
    if (Matches(exclude, rel, name)) continue;
    items.push_back({file, file, Stem(relative), {}, {}});
  }
  return items;
}

std::vector<BatchItem> ReadManifest(const std::string& manifest) {
  std::ifstream in(manifest, std::ios::binary);
  if (!in) throw Error(fmt::format("cannot read the manifest '{}'", manifest));
  const fs::path base = fs::path(manifest).parent_path();
  std::vector<BatchItem> items;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // Lines ending in CR LF would else leave the CR in the path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    BatchItem item;
    // A plain path is the whole line, with any blanks around it; the first non-blank character
    // only tells which kind of line it is.
    std::string path = line;
    if (line[first] == '{') {
      try {
        const nlohmann::json object = nlohmann::json::parse(line);
        if (!object.contains("input") || !object["input"].is_string()) {
          throw Error("it names no \"input\"");
        }
        path = object["input"].get<std::string>();
        for (const auto& [key, value] : object.items()) {
          if (key == "input") continue;
          // {"input": "a.txt", "pages": "1-3"} gives the one setting "--pages=1-3".
          item.settings.push_back("--" + key + "=" + OptionValue(value));
        }
      } catch (const std::exception& e) {
        // The item has no input and no output stem, only a name such as "list.txt:3". Skipped
        // lines count too, so the number is that of the line in the file.
        item.name = fmt::format("{}:{}", manifest, number);
        item.error =
            fmt::format("{}:{}: not a line of the manifest: {}", manifest, number, e.what());
        items.push_back(item);
        continue;
      }
    }
    const fs::path p(path);
    const fs::path opened = p.is_absolute() ? p : base / p;
    // Outputs keep the folders the manifest gives below its own; a path
    // that leaves them is named by its file name alone.
    const fs::path normal = p.lexically_normal();
    // Judged after normalising: "x/../docs/a.txt" is inside and gives the stem "docs/a", while
    // "../docs/a.txt" and "/docs/a.txt" give just "a".
    const bool inside = !p.is_absolute() && !normal.empty() && *normal.begin() != "..";
    item.input = opened.string();
    item.name = path;
    item.output_stem = inside ? Stem(normal) : p.stem().string();
    items.push_back(item);
  }
  return items;
}

Shard ParseShard(const std::string& text) {
  Shard shard;
  const std::size_t slash = text.find('/');
  // The whole string must be digits: the unsigned parse takes no sign or leading blank, and the
  // end check refuses "1x".
  const auto number = [](const std::string& s, std::size_t& out) {
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, out);
    return !s.empty() && ec == std::errc() && ptr == end;
  };
  // "0/1" is the whole list; "3/3" is refused, as the last of three jobs is 2/3.
  if (slash == std::string::npos || !number(text.substr(0, slash), shard.index) ||
      !number(text.substr(slash + 1), shard.count) || shard.count == 0 ||
      shard.index >= shard.count) {
    throw Error(
        fmt::format("'{}' is not a shard: give I/N, the I-th of N jobs, I from 0 to N - 1", text));
  }
  return shard;
}

// With 7 items, shard 1/3 takes items 1 and 4. The count must not be 0, or the loop would stay on
// one item; ParseShard refuses it.
std::vector<BatchItem> TakeShard(const std::vector<BatchItem>& items, const Shard& shard) {
  std::vector<BatchItem> out;
  for (std::size_t i = shard.index; i < items.size(); i += shard.count) out.push_back(items[i]);
  return out;
}

// Stems are compared without extension, so "a.txt" and "a.doc" in one folder clash. Items with an
// error are passed over, since their empty stems would clash with each other.
void CheckOutputsDiffer(const std::vector<BatchItem>& items) {
  std::map<std::string, const BatchItem*> seen;
  for (const BatchItem& item : items) {
    if (!item.error.empty()) continue;
    const auto [it, fresh] = seen.emplace(item.output_stem, &item);
    if (!fresh) {
      throw Error(
          fmt::format("'{}' and '{}' would both be written to '{}'; give them different "
                      "names or folders",
                      it->second->name, item.name, item.output_stem));
    }
  }
}

}  // namespace kxv::viewer

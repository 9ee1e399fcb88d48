// What an index run learns of one file: its facts (size, time, inode, a
// hash of its content) and, when its content is new, its pages as the
// filter lays them out under the archive's settings.
#pragma once

#include <sys/stat.h>
#include <string>

#include "viewer/archive/archive_store.h"
#include "viewer/document/settings.h"

namespace kxv::viewer {

// The facts that can be had without reading the file (all but the hash).
// Throws Error when the file cannot be looked at.
FileFacts StatFacts(const std::string& path);

// Whether a file with `now`'s facts is `before` unchanged, without a read.
bool SameWithoutReading(const FileFacts& before, const FileFacts& now);

// The entry of the file `facts.path` (whose facts StatFacts found): only
// the facts with their hash when the content is that of `before` (null:
// a file new to the archive), else its pages too. Throws Error saying
// what went wrong with the file.
IndexedFile IndexFile(FileFacts facts, const LayoutSettings& settings, const StoredFile* before);

}  // namespace kxv::viewer

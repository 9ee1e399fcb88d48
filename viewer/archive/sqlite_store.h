// The archive in an SQLite file: WAL journal, one transaction per Write,
// and an FTS5 table of the pages' keys under the trigram tokenizer. Only
// one writer at a time: a second one is refused at once.
#pragma once

#include <memory>
#include <string>

#include "viewer/archive/archive_store.h"

namespace kxv::viewer {

std::unique_ptr<ArchiveStore> OpenSqliteArchive(const std::string& path, ArchiveAccess access);

}  // namespace kxv::viewer

// The archive's part of the JSON interface, when kxview serve is given an
// archive: its search over all its files, and the opening of one of its
// files as a document of the server, on demand. Only files the archive
// holds are opened.
#pragma once

#include <cstddef>
#include <string>

#include "viewer/serve/router.h"
#include "viewer/serve/served_document.h"

namespace kxv::viewer::serve {

class DocumentList;

struct ArchiveView {
  std::string db;
  ViewSettings view;  // of the documents opened from it: the archive's layout
};

// The lines with a hit one answer of the search holds at most.
constexpr std::size_t kArchiveLinesPerAnswer = 100;

struct ArchiveState {
  DocumentList* documents;
  const ArchiveView* archive;
};

void AddArchiveRoutes(Router& router, ArchiveState state);

}  // namespace kxv::viewer::serve

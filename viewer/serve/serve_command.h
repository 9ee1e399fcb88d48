// kxview serve FILE...: the files shown in a web browser, each once its
// scan has ended (the page shows the scans meanwhile),
// until the program is interrupted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "viewer/document/settings.h"

namespace kxv::viewer {

struct ServeOptions {
  std::vector<std::string> inputs;
  std::string bind = "127.0.0.1";
  int port = 0;  // 0: a free one
  bool open = false;
  std::string paper;  // empty: the system's, as render takes it
  bool landscape = false;
  std::string fit;            // as render's --fit; empty: auto
  std::optional<double> dpi;  // of pictures asked for without one; empty: as render's
  unsigned cache_mb = 96;     // drawn pages kept
  std::string db;             // an archive to search and open files of; empty: none
};

int RunServe(const ServeOptions& options, const LayoutSettings& settings);

}  // namespace kxv::viewer

// The commands of kxview. Each takes its parsed options, writes its
// result to standard output and answers the exit status; failures are
// thrown as Error.
#pragma once

#include <optional>
#include <string>

#include "viewer/settings.h"

namespace kxv::viewer {

struct RenderOptions {
  std::string input;
  std::string output;   // empty: the input's name with the format's extension
  std::string format;   // empty: from the output's extension, else pdf
  std::string pages;    // empty: every page
  double dpi = 150;
  std::string paper;     // empty: the system's (PAPERSIZE, /etc/papersize), else letter
  bool landscape = false;
  std::string fit = "auto";  // auto: pages that do not fit are drawn smaller; none: cut
  std::optional<std::string> highlight;
  bool ignore_case = false;
  unsigned jobs = 0;    // threads that draw; 0: one per processor
};

struct InfoOptions {
  std::string input;
  bool json = false;
};

struct SearchOptions {
  std::string input;
  std::optional<std::string> text;  // positional, or --text
  uint32_t from_page = 1;
  bool ignore_case = false;
  bool ignore_accents = false;
  bool all = false;
  bool json = false;
};

int RunRender(const RenderOptions& options, const LayoutSettings& settings);
int RunInfo(const InfoOptions& options, const LayoutSettings& settings);
int RunSearch(const SearchOptions& options, const LayoutSettings& settings);
int RunListCodePages();

}  // namespace kxv::viewer

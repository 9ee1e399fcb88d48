// The commands of kxview. Each takes its parsed options, writes its
// result to standard output and answers the exit status; failures are
// thrown as Error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "viewer/settings.h"

namespace kxv::viewer {

struct RenderOptions {
  std::vector<std::string> inputs;  // as given; "-" is standard input
  std::string input;    // the one file a render reads
  std::string name;     // its name to show and to title the output; empty: input
  std::string output;   // empty: the input's name with the format's extension
  std::string format;   // empty: from the output's extension, else pdf
  std::string pages;    // empty: every page
  double dpi = 150;
  std::string paper = "letter";
  bool landscape = false;
  std::optional<std::string> highlight;
  bool ignore_case = false;
  unsigned jobs = 0;    // threads that draw; 0: one per processor
};

struct InfoOptions {
  std::vector<std::string> inputs;  // as given; "-" is standard input
  std::string input;    // the one file a call of RunInfo reads
  std::string name;     // its name to show; empty: input
  bool json = false;
};

struct SearchOptions {
  std::vector<std::string> inputs;  // as given; "-" is standard input
  std::string input;    // the one file a search reads
  std::string name;     // its name to show; empty: input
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
int RunInfo(const InfoOptions& options, const LayoutSettings& settings);
int RunSearch(const SearchOptions& options, const LayoutSettings& settings);
int RunListCodePages();

// info and search over the files of options.inputs, one after the other:
// each file as RunInfo or RunSearch takes it, or all in one listing.
int RunInfoFiles(const InfoOptions& options, const LayoutSettings& settings);
int RunSearchFiles(const SearchOptions& options, const LayoutSettings& settings);

}  // namespace kxv::viewer

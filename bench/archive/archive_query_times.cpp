// The time of a search of an archive inside one process, without the
// program's start: RUNS searches, for each TEXT in turn, as 'kxview search
// --db ARCHIVE -q TEXT' makes them, their lines thrown away, and the
// median and the 99th percentile of their times. Every text must be found.
//
//   kxv_archive_query ARCHIVE RUNS TEXT...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "viewer/cli/commands.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: kxv_archive_query ARCHIVE RUNS TEXT...\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[2]));
  const std::vector<std::string> texts(argv + 3, argv + argc);
  kxv::viewer::ArchiveFilter filter;
  filter.db = argv[1];
  kxv::viewer::LayoutSettings settings;
  settings.quiet = true;
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 2;
  std::vector<double> ms;
  try {
    for (int i = 0; i < runs; ++i) {
      kxv::viewer::SearchOptions o;
      o.text = texts[static_cast<std::size_t>(i) % texts.size()];
      const auto start = std::chrono::steady_clock::now();
      if (kxv::viewer::RunArchiveSearch(o, filter, settings) != 0) {
        std::fprintf(stderr, "kxv_archive_query: no hit of '%s'\n", o.text->c_str());
        return 1;
      }
      ms.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxv_archive_query: %s\n", e.what());
    return 2;
  }
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double q) {
    const auto i = static_cast<std::size_t>(q * static_cast<double>(ms.size()) + 0.999) - 1;
    return ms[std::min(ms.size() - 1, i)];
  };
  std::fprintf(stderr, "%.1f ms p50, %.1f ms p99\n", at(0.50), at(0.99));
  return 0;
}

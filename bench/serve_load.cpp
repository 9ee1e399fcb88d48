// kxview serve measured from its clients over 127.0.0.1:
//
//   kxv_serve_load FILE [SECONDS] [CLIENTS] [FIND_TEXT]
//
// 1. the scan, and the first page served after it;
// 2. page 1 and pages far in, drawn anew (no cache) and again (cached),
//    as medians of many requests: the figures are ratios to page 1;
// 3. with FIND_TEXT, the find from page 1, once;
// 4. CLIENTS (default 50) connections asking random pages for SECONDS
//    (default 20), then it stops by itself: requests, failures, the
//    latency's median and 99th percentile;
// 5. the resident memory before the scan, after it and after the load,
//    against the scan's page records and the cache's limit.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filter/page_state.h"
#include "viewer/serve/server.h"
#include "wser/wser_host.h"

namespace {

using Clock = std::chrono::steady_clock;
using kxv::viewer::serve::Server;
using kxv::viewer::serve::ServerOptions;
using kxv::viewer::serve::ServedDocument;
using kxv::viewer::serve::ViewSettings;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto k = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  return v[k];
}

struct Running {
  std::unique_ptr<Server> server;
  std::thread thread;
  int port = 0;

  Running(const std::string& file, std::size_t cache_bytes) {
    ViewSettings settings;
    settings.layout.code_page = 1252;
    std::vector<std::unique_ptr<ServedDocument>> docs;
    docs.push_back(std::make_unique<ServedDocument>(file, settings));
    ServerOptions options;
    options.cache_bytes = cache_bytes;
    options.threads = std::max(4u, std::thread::hardware_concurrency());
    server = std::make_unique<Server>(std::move(docs), options);
    port = server->Bind();
    thread = std::thread([this] { server->Run(); });
  }
  ~Running() {
    while (true) {
      server->Stop();
      httplib::Client c("127.0.0.1", port);
      if (!c.Get("/")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread.join();
  }
  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_default_headers({{"X-Kxview-Token", server->token()}});
    c.set_read_timeout(60, 0);
    return c;
  }
};

std::string PagePath(uint32_t page) {
  return "/api/docs/1/pages/" + std::to_string(page) + ".svg";
}

// The median time of `reps` requests of `page`.
double MedianMs(httplib::Client& c, uint32_t page, int reps) {
  std::vector<double> t;
  for (int i = 0; i < reps; ++i) {
    const auto start = Clock::now();
    auto res = c.Get(PagePath(page));
    t.push_back(Ms(Clock::now() - start));
    if (!res || res->status != 200) {
      std::fprintf(stderr, "page %u failed\n", page);
      std::exit(1);
    }
  }
  return Percentile(t, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kxv_serve_load FILE [SECONDS] [CLIENTS] [FIND_TEXT]\n");
    return 2;
  }
  const std::string file = argv[1];
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  const int clients = argc > 3 ? std::atoi(argv[3]) : 50;
  const std::string find = argc > 4 ? argv[4] : "";
  kxv::wser::SetSystemCodePagesFromLocale(nullptr);
  const std::size_t cache_limit = ServerOptions{}.cache_bytes;

  const long rss_start = ResidentKb();
  auto scan_start = Clock::now();
  uint32_t pages = 0;
  {
    // The first page served after the scan, with no cache to help.
    Running cold(file, 0);
    const auto scanned = Clock::now();
    httplib::Client c = cold.Client();
    auto info = c.Get("/api/docs/1");
    pages = static_cast<uint32_t>(std::stoul(info->body.substr(info->body.find("\"pages\":") + 8)));
    auto first = c.Get(PagePath(1));
    const auto served = Clock::now();
    std::printf("scan: %.0f ms for %u pages; first page served %.1f ms after the scan\n",
                Ms(scanned - scan_start), pages, Ms(served - scanned));

    const int reps = 40;
    const double p1 = MedianMs(c, 1, reps);
    std::printf("drawn anew (median of %d), page 1: %.2f ms\n", reps, p1);
    for (const uint32_t n : {pages / 2, pages * 3 / 4, pages}) {
      const double pn = MedianMs(c, n, reps);
      std::printf("drawn anew, page %u: %.2f ms, %.2f x page 1\n", n, pn, pn / p1);
    }
    if (!find.empty()) {
      const auto start = Clock::now();
      auto res = c.Get("/api/docs/1/find?match_case=1&from=1&text=" + find);
      std::printf("find '%s' from page 1: %.0f ms: %s\n", find.c_str(), Ms(Clock::now() - start),
                  res ? res->body.c_str() : "no answer");
    }
  }
  scan_start = Clock::now();
  Running warm(file, cache_limit);
  const long rss_scanned = ResidentKb();
  {
    httplib::Client c = warm.Client();
    const double p1 = MedianMs(c, 1, 40);
    const double pn = MedianMs(c, pages, 40);
    std::printf("cached (median of 40), page 1: %.3f ms, page %u: %.3f ms, %.2f x page 1\n", p1,
                pages, pn, pn / p1);
  }

  std::atomic<bool> stop{false};
  std::atomic<long> failed{0};
  std::vector<std::vector<double>> latencies(clients);
  std::vector<std::thread> threads;
  const auto load_start = Clock::now();
  for (int k = 0; k < clients; ++k) {
    threads.emplace_back([&, k] {
      httplib::Client c = warm.Client();
      c.set_keep_alive(true);  // as a browser does
      std::mt19937 random(static_cast<unsigned>(k) + 1);
      while (!stop.load()) {
        const uint32_t page = 1 + random() % pages;
        const auto start = Clock::now();
        auto res = c.Get(PagePath(page));
        latencies[k].push_back(Ms(Clock::now() - start));
        if (!res || res->status != 200) ++failed;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop.store(true);
  for (std::thread& t : threads) t.join();
  const double wall = Ms(Clock::now() - load_start) / 1000;
  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::printf("load: %d clients, %.1f s, %zu requests (%.0f per second), %ld failed; "
              "latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              clients, wall, all.size(), static_cast<double>(all.size()) / wall, failed.load(),
              Percentile(all, 0.5), Percentile(all, 0.99), Percentile(all, 1.0));
  const long rss_loaded = ResidentKb();
  const double records_mb = pages * sizeof(PageState) / 1048576.0;
  std::printf("memory: %.1f MB at the start, %.1f MB scanned, %.1f MB after the load; page "
              "records %.1f MB, cache limit %.0f MB, cache held %.1f MB\n",
              rss_start / 1024.0, rss_scanned / 1024.0, rss_loaded / 1024.0, records_mb,
              cache_limit / 1048576.0, warm.server->cache().bytes() / 1048576.0);
  return failed.load() == 0 ? 0 : 1;
}

// kxview serve measured from its clients over 127.0.0.1, the server run
// as users run it (the kxview beside this program):
//
//   kxv_serve_load FILE [SECONDS] [CLIENTS] [FIND_TEXT] [CACHE_MB] [SLOW]
//
// (KXV_SERVE_LOAD_KXVIEW names another kxview to measure, such as an
// older build, so that two can be compared in one run.)
//
// 1. the scan, and the first page served after it; when the server
//    listened and first answered (before the scan's end, or after it);
// 2. page 1 and pages far in, drawn anew (no cache) and again (cached),
//    as medians of many requests: the figures are ratios to page 1;
// 3. with FIND_TEXT, the find from page 1, once;
// 4. CLIENTS (default 50) connections asking random pages for SECONDS
//    (default 20), then it stops by itself: requests, failures, the
//    latency's median and 99th percentile; with SLOW, as many connections
//    meanwhile that send a request's head one line every 2 s, without
//    the token, as a slow or hostile client does; then one client alone
//    asking pages while they go on, its latency as the others';
// 5. the server's resident memory after the scan and after the load,
//    against the scan's page records and the cache's limit.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/page_state.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// kxview serve in a process of its own, and what it printed.
class ServerProcess {
 public:
  ServerProcess(const std::string& file, unsigned cache_mb) {
    const char* other = std::getenv("KXV_SERVE_LOAD_KXVIEW");
    const std::string kxview =
        other != nullptr && *other != '\0'
            ? std::string(other)
            : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kxview").string();
    int out[2];
    if (pipe(out) != 0) std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string cache = std::to_string(cache_mb);
    const char* argv[] = {kxview.c_str(), "serve",   file.c_str(),  "--code-page",
                          "1252",         "--cache", cache.c_str(), nullptr};
    start_ = Clock::now();
    if (posix_spawn(&pid_, kxview.c_str(), &actions, nullptr, const_cast<char* const*>(argv),
                    environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", kxview.c_str());
      std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    listening_ = Clock::now();
    static const std::regex address(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))");
    std::smatch m;
    if (!std::regex_search(line, m, address)) {
      std::fprintf(stderr, "kxview serve did not start: %s\n", line.c_str());
      std::exit(2);
    }
    port_ = std::stoi(m[1]);
    token_ = m[2];
    WaitForScan();
  }
  ~ServerProcess() {
    kill(pid_, SIGINT);
    waitpid(pid_, nullptr, 0);
  }

  httplib::Client Client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_default_headers({{"X-Kxview-Token", token_}});
    c.set_read_timeout(60, 0);
    c.set_keep_alive(true);  // as a browser does
    return c;
  }
  // Until the document could be shown.
  double StartMs() const { return Ms(ready_ - start_); }
  // Until the address was printed, and until the first answer came: the
  // server may listen before its scans end.
  double ListenMs() const { return Ms(listening_ - start_); }
  double FirstAnswerMs() const { return Ms(first_answer_ - start_); }
  int port() const { return port_; }
  Clock::time_point ready() const { return ready_; }
  // "VmRSS" or "VmHWM" of the server, in MB.
  double MemoryMb(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind(field + ":", 0) == 0) {
        return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024;
      }
    }
    return 0;
  }

 private:
  // Asks for the document until its scan has ended (a build that listens
  // only after its scans tells no state: it is ready at once).
  void WaitForScan() {
    httplib::Client c = Client();
    for (;;) {
      auto res = c.Get("/api/docs/1");
      const auto now = Clock::now();
      if (first_answer_ == Clock::time_point()) first_answer_ = now;
      if (!res || res->status != 200) {
        std::fprintf(stderr, "kxview serve did not answer for its document\n");
        std::exit(2);
      }
      if (res->body.find("\"state\":") == std::string::npos ||
          res->body.find("\"state\":\"ready\"") != std::string::npos) {
        ready_ = now;
        return;
      }
      if (res->body.find("\"state\":\"failed\"") != std::string::npos) {
        std::fprintf(stderr, "the scan failed: %s\n", res->body.c_str());
        std::exit(2);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  pid_t pid_ = 0;
  int port_ = 0;
  std::string token_;
  Clock::time_point start_, listening_, first_answer_, ready_;
};

std::string PagePath(uint32_t page) { return "/api/docs/1/pages/" + std::to_string(page) + ".svg"; }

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

// Connections that send the head of a request one line every 2 s until
// told to stop, each opened again when the server closes it.
class SlowClients {
 public:
  SlowClients(int port, int count) {
    for (int i = 0; i < count; ++i) fds_.push_back(Open(port));
    thread_ = std::thread([this, port] {
      int line = 0;
      while (!stop_.load()) {
        for (int& fd : fds_) {
          const std::string text = "X-Slow-" + std::to_string(line) + ": a\r\n";
          if (fd < 0 || send(fd, text.data(), text.size(), MSG_NOSIGNAL) <= 0) {
            if (fd >= 0) close(fd);
            fd = Open(port);
            ++reopened_;
          }
        }
        ++line;
        for (int i = 0; i < 20 && !stop_.load(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
    });
  }
  ~SlowClients() {
    stop_.store(true);
    thread_.join();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  long reopened() const { return reopened_.load(); }

 private:
  static int Open(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return -1;
    }
    const std::string head =
        "GET /api/docs HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    return fd;
  }

  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<long> reopened_{0};
  std::thread thread_;
};

}  // namespace

// A failure ends the run with the exception's message, as std::terminate
// prints it.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: kxv_serve_load FILE [SECONDS] [CLIENTS] [FIND_TEXT] [CACHE_MB] [SLOW]\n");
    return 2;
  }
  const std::string file = argv[1];
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  const int clients = argc > 3 ? std::atoi(argv[3]) : 50;
  const std::string find = argc > 4 ? argv[4] : "";
  const unsigned kCacheMb = argc > 5 ? static_cast<unsigned>(std::atoi(argv[5])) : 96;
  const int slow_count = argc > 6 ? std::atoi(argv[6]) : 0;

  uint32_t pages = 0;
  {
    ServerProcess cold(file, 0);
    httplib::Client c = cold.Client();
    auto first = c.Get(PagePath(1));
    const double first_ms = Ms(Clock::now() - cold.ready());
    auto info = c.Get("/api/docs/1");
    pages = static_cast<uint32_t>(std::stoul(info->body.substr(info->body.find("\"pages\":") + 8)));
    std::printf(
        "start and scan: %.0f ms for %u pages (listening after %.0f ms, first answer after "
        "%.0f ms); first page served %.1f ms after that\n",
        cold.StartMs(), pages, cold.ListenMs(), cold.FirstAnswerMs(), first_ms);
    const int reps = 40;
    const double p1 = MedianMs(c, 1, reps);
    std::printf("drawn anew (median of %d), page 1: %.2f ms\n", reps, p1);
    for (const uint32_t n : {pages / 2, pages * 3 / 4, pages - 1, pages}) {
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

  ServerProcess warm(file, kCacheMb);
  const double scanned_mb = warm.MemoryMb("VmRSS");
  {
    httplib::Client c = warm.Client();
    const double p1 = MedianMs(c, 1, 40);
    const double pn = MedianMs(c, pages - 1, 40);
    std::printf("cached (median of 40), page 1: %.3f ms, page %u: %.3f ms, %.2f x page 1\n", p1,
                pages - 1, pn, pn / p1);
  }
  std::optional<SlowClients> slow;
  if (slow_count > 0) {
    slow.emplace(warm.port(), slow_count);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::atomic<bool> stop{false};
  std::atomic<long> failed{0};
  std::vector<std::vector<double>> latencies(clients);
  std::vector<std::thread> threads;
  const auto load_start = Clock::now();
  for (int k = 0; k < clients; ++k) {
    threads.emplace_back([&, k] {
      httplib::Client c = warm.Client();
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
  std::printf(
      "load: %d clients, %.1f s, %zu requests (%.0f per second), %ld failed; "
      "latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
      clients, wall, all.size(), static_cast<double>(all.size()) / wall, failed.load(),
      Percentile(all, 0.5), Percentile(all, 0.99), Percentile(all, 1.0));
  if (slow) {
    // One client alone among the slow ones, as a reader in the browser is.
    std::vector<double> alone;
    long alone_failed = 0;
    httplib::Client c = warm.Client();
    c.set_read_timeout(5, 0);
    c.set_connection_timeout(5, 0);
    std::mt19937 random(7);
    const auto end = Clock::now() + std::chrono::seconds(std::max(seconds / 2, 3));
    while (Clock::now() < end) {
      const uint32_t page = 1 + random() % pages;
      const auto start = Clock::now();
      auto res = c.Get(PagePath(page));
      alone.push_back(Ms(Clock::now() - start));
      if (!res || res->status != 200) ++alone_failed;
    }
    failed += alone_failed;
    std::printf(
        "with %d slow clients (closed and opened again %ld times): one client alone, %zu "
        "requests, %ld failed; latency p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
        slow_count, slow->reopened(), alone.size(), alone_failed, Percentile(alone, 0.5),
        Percentile(alone, 0.99), Percentile(alone, 1.0));
  }
  std::printf(
      "server memory: %.1f MB scanned, %.1f MB after the load (peak %.1f MB); page "
      "records %.1f MB, cache limit %u MB\n",
      scanned_mb, warm.MemoryMb("VmRSS"), warm.MemoryMb("VmHWM"),
      static_cast<double>(pages * sizeof(PageState)) / 1048576.0, kCacheMb);
  return failed.load() == 0 ? 0 : 1;
}

// kxview serve: the documents shown in a web browser. One HTTP server on
// one address, a token every request must carry, the front end built into
// the program and a JSON interface that it and the tests use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/serve/archive_api.h"
#include "viewer/serve/page_cache.h"
#include "viewer/serve/served_document.h"

namespace kxv::viewer::serve {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  int port = 0;                         // 0: a free one
  std::size_t cache_bytes = 96u << 20;  // drawn pages kept
  unsigned threads = 0;                 // that draw; 0: from the processors
  unsigned scan_threads = 0;            // first scans at once; 0: from the processors
  unsigned connections = 64;            // requests that wait answered at once
  // That read requests and answer at once what needs no waiting (pages in
  // the cache); 0: from the processors.
  unsigned io_threads = 0;
  std::string token;  // empty: a random one
  // An archive to search and whose files to open on demand.
  std::optional<ArchiveView> archive;
  // The memory the page images being drawn may take together; 0: the
  // memory budget kxview takes by default.
  uint64_t draw_memory = 0;
  unsigned export_threads = 1;  // that make PDFs, apart from the pages'
  unsigned export_waiting = 4;  // PDFs that may wait for them; more are refused
  // A request's head (and small body) must have come by then, counted
  // from when its connection began to wait for it.
  unsigned head_timeout_ms = 10000;
  std::size_t max_connections = 1000;  // open at once; see HttpLimits
};

// What the server has done, for the tests and the curious.
struct ServerStats {
  uint64_t exports_cancelled = 0;  // PDFs stopped as their client went away
  std::size_t exports_busy = 0;    // PDFs being made and waiting, now
};

class Server {
 public:
  // Takes the documents and begins the first scans of those made Later
  // (see ServedDocument), which go on while it answers; addresses nothing
  // yet. Throws Error.
  Server(std::vector<std::unique_ptr<ServedDocument>> documents, const ServerOptions& options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the address and answers the port. Throws Error.
  int Bind();
  // Answers requests until Stop.
  void Run();
  // From any thread, also from a signal's watcher.
  void Stop();

  const std::string& token() const;
  int port() const;
  // The address to open, with the token.
  std::string Url() const;
  // An address that opens the viewer once, within a minute, and is
  // worthless after: what may be shown to other users of the machine
  // (a browser's command line).
  std::string OneTimeUrl();
  // Where the viewer's pages are, "/s/<this server's own name>/": the
  // session cookie is sent for this path alone, so neither another
  // server on the machine receives it nor overwrites it with its own.
  std::string SessionPath() const;
  const PageCache& cache() const;
  ServerStats stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A token of 32 random hexadecimal digits.
std::string RandomToken();

// Whether a request's Host header names the server bound to `bind` on
// `port`: its own address (and localhost for a loopback one), or for a
// wildcard address any literal IP address, with that port; never a
// domain name, which a page elsewhere could point at this server.
bool HostAllowed(const std::string& host, const std::string& bind, int port);

}  // namespace kxv::viewer::serve

// kxview serve: the documents shown in a web browser. One HTTP server on
// one address, a token every request must carry, the front end built into
// the program and a JSON interface that it and the tests use.
#pragma once

#include <cstddef>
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
  unsigned connections = 64;            // answered at once
  std::string token;                    // empty: a random one
  // An archive to search and whose files to open on demand.
  std::optional<ArchiveView> archive;
};

class Server {
 public:
  // Takes the scanned documents; addresses nothing yet. Throws Error.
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
  const PageCache& cache() const;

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

// A kxview server in the test's own process, on a free port of 127.0.0.1,
// and an HTTP client that carries its token.
#pragma once

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "viewer/serve/server.h"

namespace kxv::test {

class ServeFixture {
 public:
  // Scans `paths` and starts answering; with `scan_later`, answers while
  // the server scans them, as kxview serve does. Throws as the server does.
  explicit ServeFixture(const std::vector<std::string>& paths,
                        const kxv::viewer::serve::ServerOptions& options = {},
                        const kxv::viewer::serve::ViewSettings& settings = {},
                        bool scan_later = false);
  ~ServeFixture();

  kxv::viewer::serve::Server& server() { return *server_; }
  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // A client that sends the token in its header.
  httplib::Client& client() { return *client_; }
  // A client that sends no token.
  httplib::Client Bare() const;

  // GET of `path`, whose answer must be JSON.
  nlohmann::json Json(const std::string& path, int* status = nullptr);
  nlohmann::json PostJson(const std::string& path, const std::string& body, int* status = nullptr);

 private:
  std::unique_ptr<kxv::viewer::serve::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace kxv::test

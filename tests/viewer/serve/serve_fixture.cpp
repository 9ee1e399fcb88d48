/*
 * Runs a server on a thread of the test's own process and talks to it over HTTP. The constructor
 * makes the documents, binds a port, starts the thread and waits for a first answer; the
 * destructor stops the server and joins the thread. Json and PostJson share one client that
 * carries the token, and a request without an answer is a test failure.
 */
#include "tests/viewer/serve/serve_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kxv::test {

using kxv::viewer::serve::ServedDocument;

ServeFixture::ServeFixture(const std::vector<std::string>& paths,
                           const kxv::viewer::serve::ServerOptions& options,
                           const kxv::viewer::serve::ViewSettings& settings, bool scan_later) {
  std::vector<std::unique_ptr<ServedDocument>> docs;
  for (const std::string& p : paths) {
    docs.push_back(scan_later
                       ? std::make_unique<ServedDocument>(p, settings, ServedDocument::Later{})
                       : std::make_unique<ServedDocument>(p, settings));
  }
  server_ = std::make_unique<kxv::viewer::serve::Server>(std::move(docs), options);
  // Bound before the thread starts, so the port is known when the client is made.
  port_ = server_->Bind();
  thread_ = std::thread([this] { server_->Run(); });
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client_->set_default_headers({{"X-Kxview-Token", server_->token()}});
  client_->set_read_timeout(120, 0);
  // Answered once the server listens.
  for (int i = 0; i < 500; ++i) {
    // Any answer will do, whatever its status.
    if (client_->Get("/api/docs")) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the server did not answer";
}

ServeFixture::~ServeFixture() {
  // A stop is taken whether or not the server listens yet.
  server_->Stop();
  // A std::thread destroyed while still joinable ends the whole program.
  if (thread_.joinable()) thread_.join();
}

httplib::Client ServeFixture::Bare() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(60, 0);
  return c;
}

nlohmann::json ServeFixture::Json(const std::string& path, int* status) {
  auto res = client_->Get(path);
  if (!res) {
    ADD_FAILURE() << "no answer to " << path;
    return {};
  }
  if (status != nullptr) *status = res->status;
  EXPECT_EQ(res->get_header_value("Content-Type").rfind("application/json", 0), 0u) << path;
  // Without exceptions, a body that is not JSON gives a discarded value.
  return nlohmann::json::parse(res->body, nullptr, false);
}

nlohmann::json ServeFixture::PostJson(const std::string& path, const std::string& body,
                                      int* status) {
  auto res = client_->Post(path, body, "application/json");
  if (!res) {
    ADD_FAILURE() << "no answer to " << path;
    return {};
  }
  if (status != nullptr) *status = res->status;
  return nlohmann::json::parse(res->body, nullptr, false);
}

}  // namespace kxv::test

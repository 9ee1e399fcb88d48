// Stopping the server from another thread, whenever the stop comes: an
// interrupt that arrives before the server listens still ends its run.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "viewer/serve/server.h"

namespace kxv::test {
namespace {

using kxv::viewer::serve::ServedDocument;
using kxv::viewer::serve::Server;

std::unique_ptr<Server> BoundServer() {
  std::vector<std::unique_ptr<ServedDocument>> docs;
  docs.push_back(
      std::make_unique<ServedDocument>(Sample("report.prn"), kxv::viewer::serve::ViewSettings{}));
  auto server = std::make_unique<Server>(std::move(docs), kxv::viewer::serve::ServerOptions{});
  server->Bind();
  return server;
}

// Whether Run, on a thread of its own, ends after one Stop, given before
// Run begins or while it begins. A run that does not end is stopped again,
// so that the test itself ends.
bool RunEndsAfterOneStop(bool stop_first) {
  std::unique_ptr<Server> server = BoundServer();
  if (stop_first) server->Stop();
  std::future<void> run = std::async(std::launch::async, [&] { server->Run(); });
  if (!stop_first) server->Stop();
  const bool ended = run.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  while (run.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) server->Stop();
  return ended;
}

TEST(ServeStop, AStopBeforeRunEndsTheRun) { EXPECT_TRUE(RunEndsAfterOneStop(true)); }

TEST(ServeStop, AStopAsRunBeginsEndsTheRun) {
  // The stop lands anywhere from before the server listens to after.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(RunEndsAfterOneStop(false));
  }
}

}  // namespace
}  // namespace kxv::test

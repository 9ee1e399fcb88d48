// The server answers while the files it was started with are scanned:
// each document tells how far its scan has come, its pages are refused
// until it has ended, and a scan that fails says why in the answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/viewer/kxview_runner.h"
#include "tests/viewer/serve/serve_fixture.h"
#include "viewer/common/error.h"
#include "viewer/document/document.h"
#include "viewer/document/file_io.h"
#include "viewer/serve/served_document.h"

namespace kxv::test {
namespace {

using kxv::viewer::serve::ScanState;
using kxv::viewer::serve::ServedDocument;
using kxv::viewer::serve::ServerOptions;
using kxv::viewer::serve::ViewSettings;
using nlohmann::json;

// A file of `size` bytes that costs the disk almost nothing: a page of
// text and a form feed every 4 MiB, holes (NUL bytes) between them. The
// scan still reads and decodes every byte.
std::string SparseFile(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  std::string piece;
  for (int i = 0; i < 60; ++i) piece += "line " + std::to_string(i) + " of a page\n";
  piece += '\f';
  for (uint64_t at = 0; at < size; at += 4u << 20) {
    EXPECT_EQ(::pwrite(fd, piece.data(), piece.size(), static_cast<off_t>(at)),
              static_cast<ssize_t>(piece.size()));
  }
  ::close(fd);
  return path;
}

uint32_t PagesScannedAlone(const std::string& path, const ViewSettings& view) {
  kxv::viewer::InputFile file(path);
  return Document(file, view.layout, nullptr).page_count();
}

ViewSettings Cp1252() {
  ViewSettings v;
  v.layout.code_page = 1252;
  return v;
}

class ServeScanTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("KXV_FILTER", KXV_FILTER_PATH, 1); }

  // The document's entry of /api/docs.
  static json Entry(ServeFixture& serve, int id) {
    return serve.Json("/api/docs")["documents"][id - 1];
  }

  // Polls document `id` until its first scan has ended (a minute at
  // most), keeping what each answer said of its progress.
  static json WaitForScan(ServeFixture& serve, int id, std::vector<json>* seen = nullptr) {
    for (int i = 0; i < 6000; ++i) {
      const json j = serve.Json("/api/docs/" + std::to_string(id));
      if (j["state"] == "ready" || j["state"] == "failed") return j;
      if (seen != nullptr) seen->push_back(j["scan"]);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "document " << id << " was not scanned in a minute";
    return {};
  }

  TempDir dir_;
};

TEST_F(ServeScanTest, TheServerAnswersBeforeTheScansEndEachWithItsOwnProgress) {
  // Two large files scanned in turn on one thread, and a small one.
  const std::string big = SparseFile(dir_ / "big.txt", 512u << 20);
  const std::string next = SparseFile(dir_ / "next.txt", 256u << 20);
  WriteFile(dir_ / "small.txt", "one page\n");
  ServerOptions options;
  options.scan_threads = 1;
  ServeFixture serve({big, next, dir_ / "small.txt"}, options, Cp1252(), true);

  // Answered at once, the first file still being scanned and the others
  // waiting for it.
  const json first = Entry(serve, 1);
  EXPECT_TRUE(first["state"] == "scanning" || first["state"] == "waiting") << first.dump();
  EXPECT_LT(first["scan"]["bytes"].get<uint64_t>(), 512u << 20) << first.dump();
  EXPECT_EQ(first["scan"]["total"], 512u << 20);
  EXPECT_EQ(first["size"], 512u << 20);
  EXPECT_FALSE(first.contains("pages"));
  const json waiting = Entry(serve, 2);
  EXPECT_EQ(waiting["state"], "waiting") << waiting.dump();
  EXPECT_EQ(waiting["scan"]["bytes"], 0);
  EXPECT_EQ(waiting["scan"]["total"], 256u << 20);

  // What needs the pages is refused meanwhile, saying how far the scan is.
  for (const char* path : {"/api/docs/1/pages/1.svg", "/api/docs/1/index", "/api/docs/1/pdf",
                           "/api/docs/2/pages/1/text", "/api/docs/1/find?text=line"}) {
    SCOPED_TRACE(path);
    int status = 0;
    const json j = serve.Json(path, &status);
    EXPECT_EQ(status, 503);
    EXPECT_EQ(j["scanning"], true);
    EXPECT_NE(j["error"].get<std::string>().find("still being scanned"), std::string::npos);
    EXPECT_TRUE(j["scan"].contains("bytes"));
  }
  int status = 0;
  serve.PostJson("/api/docs/1/settings", R"({"lines_per_page": 30})", &status);
  EXPECT_EQ(status, 503);

  // The progress grows until the document is shown, with every page.
  std::vector<json> seen;
  const json done = WaitForScan(serve, 1, &seen);
  ASSERT_EQ(done["state"], "ready") << done.dump();
  EXPECT_EQ(done["pages"], PagesScannedAlone(big, Cp1252()));
  bool midway = false;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const uint64_t bytes = seen[i]["bytes"].get<uint64_t>();
    if (i > 0) {
      EXPECT_GE(bytes, seen[i - 1]["bytes"].get<uint64_t>());
      EXPECT_GE(seen[i]["pages"].get<uint32_t>(), seen[i - 1]["pages"].get<uint32_t>());
    }
    midway = midway || (bytes > 0 && bytes < (512u << 20) && seen[i]["pages"] > 1);
  }
  EXPECT_TRUE(midway) << "no answer showed the scan between its start and its end";
  const auto picture = serve.client().Get("/api/docs/1/pages/1.svg");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);

  EXPECT_EQ(WaitForScan(serve, 2)["state"], "ready");
  EXPECT_EQ(WaitForScan(serve, 3)["pages"], 1);
}

TEST_F(ServeScanTest, AScanThatFailsSaysWhyAndIsTriedAgainWithOtherSettings) {
  // A line a page: more records than a small budget holds.
  WriteFile(dir_ / "many.txt", std::string(200000, '\n'));
  ViewSettings tight = Cp1252();
  tight.layout.max_memory = 1u << 20;
  tight.layout.lines_per_page = 1;
  ServeFixture serve({dir_ / "many.txt"}, ServerOptions{}, tight, true);
  const json failed = WaitForScan(serve, 1);
  ASSERT_EQ(failed["state"], "failed") << failed.dump();
  const std::string why = failed["error"].get<std::string>();
  EXPECT_NE(why.find("memory"), std::string::npos) << why;
  int status = 0;
  const json refused = serve.Json("/api/docs/1/pages/1.svg", &status);
  EXPECT_EQ(status, 409);
  EXPECT_EQ(refused["failed"], true);
  EXPECT_NE(refused["error"].get<std::string>().find(why), std::string::npos) << refused.dump();
  // A reload fails as the scan did, and the document stays failed.
  serve.PostJson("/api/docs/1/reload", "{}", &status);
  EXPECT_EQ(status, 409);
  EXPECT_EQ(Entry(serve, 1)["state"], "failed");
  // With settings whose records fit, it is scanned and shown.
  const json fixed =
      serve.PostJson("/api/docs/1/settings", R"({"lines_per_page": 60000})", &status);
  EXPECT_EQ(status, 200) << fixed.dump();
  EXPECT_EQ(fixed["state"], "ready");
  ViewSettings fits = tight;
  fits.layout.lines_per_page = 60000;
  const uint32_t pages = PagesScannedAlone(dir_ / "many.txt", fits);
  EXPECT_EQ(fixed["pages"], pages);
  serve.Json("/api/docs/1/pages/" + std::to_string(pages) + "/text", &status);
  EXPECT_EQ(status, 200);
}

TEST_F(ServeScanTest, AFileThatCannotBeReadIsRefusedAtOnce) {
  struct Case {
    const char* name;
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {"missing", dir_ / "missing.txt", "check that it exists"},
      {"a folder", dir_.path(), "is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ServedDocument doc(c.path, ViewSettings{}, ServedDocument::Later{});
      ADD_FAILURE() << "taken";
    } catch (const kxv::viewer::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(ServeScanTest, AStoppedScanEndsAsFailedAndIsNotBegunAgain) {
  const std::string big = SparseFile(dir_ / "big.txt", 256u << 20);
  {
    ServedDocument doc(big, Cp1252(), ServedDocument::Later{});
    EXPECT_EQ(doc.status().state, ScanState::kWaiting);
    doc.StopScan();
    doc.ScanFirst();
    EXPECT_EQ(doc.status().state, ScanState::kFailed);
    EXPECT_EQ(doc.current(), nullptr);
  }
  ServedDocument doc(big, Cp1252(), ServedDocument::Later{});
  std::thread scan([&doc] { doc.ScanFirst(); });
  while (doc.status().state == ScanState::kWaiting) std::this_thread::yield();
  doc.StopScan();
  scan.join();
  const kxv::viewer::serve::ScanStatus s = doc.status();
  EXPECT_EQ(s.state, ScanState::kFailed);
  EXPECT_NE(s.error.find("stopped"), std::string::npos) << s.error;
  EXPECT_LT(s.bytes, s.total);
  // Only a reload scans it again.
  doc.ScanFirst();
  EXPECT_EQ(doc.status().state, ScanState::kFailed);
  EXPECT_EQ(doc.Rescan(Cp1252())->page_count(), PagesScannedAlone(big, Cp1252()));
  EXPECT_EQ(doc.status().state, ScanState::kReady);
}

}  // namespace
}  // namespace kxv::test

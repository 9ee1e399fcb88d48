#include "viewer/serve/serve_command.h"

#include <fmt/format.h>
#include <malloc.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

#include "viewer/archive/archive_layout.h"
#include "viewer/archive/archive_store.h"
#include "viewer/common/error.h"
#include "viewer/common/units.h"
#include "viewer/output/paper_settings.h"
#include "viewer/serve/server.h"

extern char** environ;

namespace kxv::viewer {

namespace {

// The desktop's browser, started without a shell so that nothing of the
// address is read as a command.
void OpenBrowser(const std::string& url) {
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) !=
      0) {
    std::fprintf(stderr, "kxview: cannot start xdg-open; open the address above yourself\n");
    return;
  }
  // Not waited for: xdg-open hands over to the browser and ends; the
  // watcher below reaps it with the other children.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

}  // namespace

int RunServe(const ServeOptions& o, const LayoutSettings& settings) {
  // Every connection's thread would otherwise get a heap of its own, each
  // holding on to the pages it once sent; and a drawn page (tens of
  // kilobytes) goes back to the system when the cache lets it go, instead
  // of leaving a hole in a heap.
  mallopt(M_ARENA_MAX, 4);
  mallopt(M_MMAP_THRESHOLD, 32 * 1024);
  serve::ViewSettings view;
  view.layout = settings;
  // The paper, the fit and the resolution render takes.
  const PaperSettings paper = ResolvePaperSettings(
      {.paper = o.paper, .landscape = o.landscape, .fit = o.fit, .dpi = o.dpi});
  view.paper = paper.paper_name;
  view.landscape = paper.landscape;
  view.fit = paper.fit;
  view.dpi = paper.dpi;
  std::vector<std::unique_ptr<serve::ServedDocument>> documents;
  for (const std::string& path : o.inputs) {
    // Scanned while the server answers: the page shows how far each has come.
    documents.push_back(
        std::make_unique<serve::ServedDocument>(path, view, serve::ServedDocument::Later{}));
  }
  const std::size_t count = documents.size();
  std::optional<serve::ArchiveView> archive;
  if (!o.db.empty()) {
    // Its files are read as the index read them.
    std::unique_ptr<ArchiveStore> store = OpenArchive(o.db, ArchiveAccess::kRead);
    const std::optional<std::string> layout = store->Setting("layout");
    serve::ViewSettings archive_view = view;
    if (layout) archive_view.layout = WithArchiveLayout(settings, *layout);
    archive = serve::ArchiveView{o.db, archive_view};
  }

  // Interrupts are taken by one thread that stops the server; every
  // thread started from here on inherits the mask.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  serve::ServerOptions options;
  options.bind = o.bind;
  options.port = o.port;
  options.cache_bytes = std::size_t{o.cache_mb} << 20;
  options.archive = archive;
  // The trace is one stream of the filter's steps: one thread draws.
  if (!settings.trace_path.empty()) options.threads = options.scan_threads = 1;
  serve::Server server(std::move(documents), options);
  server.Bind();
  if (o.bind != "127.0.0.1" && o.bind != "localhost" && o.bind != "::1") {
    std::fprintf(stderr,
                 "kxview: warning: listening on %s: whoever can reach this machine and learns "
                 "the address below can read the documents\n",
                 o.bind.c_str());
  }
  if (archive) {
    std::printf("kxview: serving the archive %s and %zu document%s at %s\n",
                ShownArchive(o.db).c_str(), count, count == 1 ? "" : "s", server.Url().c_str());
  } else {
    std::printf("kxview: serving %zu document%s at %s\n", count, count == 1 ? "" : "s",
                server.Url().c_str());
  }
  std::fflush(stdout);
  // Every user of the machine can read a command line: the browser's gets
  // an address that opens one session and is worthless after.
  if (o.open) OpenBrowser(server.OneTimeUrl());

  std::thread watcher([&server, stops] {
    int signal = 0;
    sigwait(&stops, &signal);
    server.Stop();
  });
  server.Run();
  // A stop from elsewhere than a signal still ends the watcher: SIGTERM is
  // one of the signals it waits for, so sigwait returns and nothing dies.
  pthread_kill(watcher.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  watcher.join();
  return kExitOk;
}

}  // namespace kxv::viewer

// kxview serve as a user runs it: the start line, the address it names,
// a warning when it listens beyond this machine, the end on Ctrl-C, and
// files it cannot serve.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/viewer/kxview_runner.h"

// The child gets this environment as it stands when it is spawned, so a test sets variables before
// it builds a ServeProcess and can put them back right after.
extern char** environ;

namespace kxv::test {
namespace {

// kxview serve with its standard output and error read as it goes.
class ServeProcess {
 public:
  // Starts the server with a pipe for each of its two outputs, so that the start line and the
  // warnings can be checked apart from each other. It returns once the process is spawned, not
  // once it listens; FirstLine is what waits for that.
  explicit ServeProcess(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> all = {KXVIEW_PATH, "serve"};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of `all`, which must not change or go away before the
    // spawn. The list ends with a null pointer, as an argv must.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, KXVIEW_PATH, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The write ends are closed here so that the child holds the only ones. Otherwise the read in
    // Errors would never reach the end of the pipe, even after the child has gone.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~ServeProcess() {
    // Wait and Errors set pid_ to -1 once they have collected the process, so a number the system
    // may have given to another process is not killed here. A test that stops early on an ASSERT
    // leaves no server behind.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  // The first line of standard output, waiting up to 30 s.
  std::string FirstLine() {
    std::string line;
    char c = 0;
    // One byte is read at a time, so nothing after the newline is taken from the pipe. The 30 s
    // start again with each byte. On a timeout or the end of the pipe, what has come so far is
    // returned, and the caller's match against kStartLine fails.
    pollfd p{out_, POLLIN, 0};
    while (poll(&p, 1, 30000) == 1 && read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Standard error to its end; a server still running is killed first,
  // so that a test that failed to end it fails rather than waits.
  std::string Errors() {
    if (pid_ > 0 && Wait(0) == -1) {
      // Ending the process closes its end of the pipe, which lets the read below finish.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;) text.append(buf, n);
    return text;
  }
  void Signal(int sig) { kill(pid_, sig); }
  // The exit status, waiting up to `seconds`; -1 when it has not ended.
  int Wait(int seconds) {
    // Looks every 10 ms, 100 times for each second asked: Wait(10) looks up to 1000 times.
    for (int i = 0; i < seconds * 100; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A death by signal is told as 128 plus its number, as shells do: SIGKILL gives 137. A
        // test that expects 0 after Signal thus shows that the server caught the signal and ended
        // by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// The groups are the number of documents, the port and the token, read by the tests as m[1], m[2]
// and m[3]. regex_match takes the whole line, so any text before or after fails too.
const std::regex kStartLine(
    R"(kxview: serving (\d+) documents? at http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))");

// Document 1 as the server tells it once its scan has ended (a few seconds
// at most): the server listens before its scans end.
nlohmann::json ShownDocument(httplib::Client& client, const std::string& token) {
  // Looks up to 1000 times, 10 ms apart. If the state is still not "ready" by then, the last
  // answer is returned and the caller checks its state.
  nlohmann::json info = nlohmann::json::object();
  for (int i = 0; i < 1000 && info.value("state", "") != "ready"; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto doc = client.Get("/api/docs/1?token=" + token);
    if (!doc || doc->status != 200) {
      ADD_FAILURE() << (doc ? doc->body : "no answer");
      return nlohmann::json::object();
    }
    info = nlohmann::json::parse(doc->body);
  }
  return info;
}

TEST(ServeCli, PrintsItsAddressServesThereAndEndsOnAnInterrupt) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    ServeProcess serve({Sample("report.prn"), Sample("utf16le.txt")});
    const std::string line = serve.FirstLine();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kStartLine)) << line;
    EXPECT_EQ(m[1], "2");
    httplib::Client client("127.0.0.1", std::stoi(m[2]));
    // The address opens a session of this server's own path.
    auto opened = client.Get("/?token=" + m[3].str());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->status, 303);
    const std::string session = opened->get_header_value("Location");
    // rfind with position 0 can match only at the start, so this asks whether the path begins with
    // /s/.
    ASSERT_EQ(session.rfind("/s/", 0), 0u) << session;
    const std::string cookie = opened->get_header_value("Set-Cookie");
    // Only the name and value before the first semicolon go back to the server; the attributes
    // after it are not part of a Cookie header.
    auto page = client.Get(session, {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("viewer.js"), std::string::npos);
    // The client keeps no cookies of its own, so this request carries neither token nor cookie and
    // must be refused.
    EXPECT_EQ(client.Get("/api/docs")->status, 403);
    serve.Signal(sig);
    EXPECT_EQ(serve.Wait(10), 0);
    EXPECT_EQ(serve.Errors(), "");
  }
}

// Without --paper, serve draws on the paper render draws on: the
// system's.
TEST(ServeCli, DrawsOnTheSystemsPaperAsRenderDoes) {
  const char* before = std::getenv("PAPERSIZE");
  // Copied before setenv, which may make the pointer from getenv invalid. Afterwards `before`
  // tells only whether the variable was set.
  const std::string saved = before != nullptr ? before : "";
  setenv("PAPERSIZE", "a4", 1);
  ServeProcess serve({Sample("report.prn")});
  if (before != nullptr) {
    setenv("PAPERSIZE", saved.c_str(), 1);
  } else {
    unsetenv("PAPERSIZE");
  }
  const std::string line = serve.FirstLine();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, kStartLine)) << line;
  httplib::Client client("127.0.0.1", std::stoi(m[2]));
  const nlohmann::json info = ShownDocument(client, m[3].str());
  ASSERT_EQ(info["state"], "ready") << info.dump();
  // A4 is 210 mm wide: 210 / 25.4 * 72 = 595.28 points.
  EXPECT_NEAR(info["page_width_pt"].get<double>(), 595.28, 0.01);
  EXPECT_EQ(info["settings"]["paper"], "a4");
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.Wait(10), 0);
}

// Environment variables set while it lives, then as they were.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
      const char* before = std::getenv(name.c_str());
      // Whether the variable was set is kept beside its value, because one set to nothing and one
      // not set both give an empty string here.
      saved_.push_back({name, before != nullptr, before != nullptr ? before : ""});
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    for (const Saved& s : saved_) {
      if (s.was_set) {
        setenv(s.name.c_str(), s.value.c_str(), 1);
      } else {
        unsetenv(s.name.c_str());
      }
    }
  }

 private:
  struct Saved {
    std::string name;
    bool was_set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// serve takes its paper, its fit and the resolution of its pictures as
// render takes them: the command line over the settings file over the
// system; a page it draws is then the picture render writes.
TEST(ServeCli, TakesThePaperFitAndResolutionAsRenderDoes) {
  // Each value differs from what the first case expects, so a settings file that was not read
  // would show in the second case.
  const std::string settings = "paper = letter\nfit = none\ndpi = 50\n";
  const struct {
    const char* name;
    std::string user;  // the user's settings file
    std::vector<std::string> args;
    const char* paper;
    const char* fit;
    double dpi;
  } cases[] = {
      {"nothing asked: the system's paper, render's defaults", "", {}, "a4", "auto", 150},
      {"the settings file's", settings, {}, "letter", "none", 50},
      {"the command line over the file",
       settings,
       {"--paper", "a5", "--fit", "auto", "--dpi", "40"},
       "a5",
       "auto",
       40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::create_directories(dir / "home/kxv");
    std::filesystem::create_directories(dir / "etc");
    if (!c.user.empty()) WriteFile(dir / "home/kxv/kxview.ini", c.user);
    // XDG_CONFIG_HOME leads to the settings file written above, and KXV_SYSCONFDIR to an empty
    // folder, so the result does not hang on the settings of the machine that runs the test.
    const std::map<std::string, std::string> env = {
        {"PAPERSIZE", "a4"}, {"XDG_CONFIG_HOME", dir / "home"}, {"KXV_SYSCONFDIR", dir / "etc"}};
    std::vector<std::string> args = {Sample("report.prn")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Optional, so that the process can be started inside the block where the environment is set
    // and live on after it.
    std::optional<ServeProcess> serve;
    {
      const ScopedEnv scoped(env);
      serve.emplace(args);
    }
    const std::string line = serve->FirstLine();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, kStartLine)) << line << serve->Errors();
    httplib::Client client("127.0.0.1", std::stoi(m[2]));
    const nlohmann::json shown = ShownDocument(client, m[3].str());
    ASSERT_EQ(shown["state"], "ready") << shown.dump();
    const nlohmann::json info = shown["settings"];
    EXPECT_EQ(info["paper"], c.paper);
    EXPECT_EQ(info["fit"], c.fit);
    EXPECT_EQ(info["dpi"], c.dpi);
    // Its picture of a page asked for without a resolution is render's.
    const auto png = client.Get("/api/docs/1/pages/2.png?token=" + m[3].str());
    ASSERT_TRUE(png);
    ASSERT_EQ(png->status, 200) << png->body;
    // render gets the same file, options and environment as the server, so the two pictures must
    // agree byte for byte. Page 2 is written as r-0002.png.
    std::vector<std::string> render = {"render", Sample("report.prn"), "--pages",
                                       "2",      "--format",           "png",
                                       "-o",     dir / "r.png",        "-q"};
    render.insert(render.end(), c.args.begin(), c.args.end());
    const RunResult drawn = RunKxview(render, env);
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both pictures' bytes on a failure.
    EXPECT_TRUE(png->body == ReadFile(dir / "r-0002.png")) << "serve's picture is not render's";
    serve->Signal(SIGTERM);
    EXPECT_EQ(serve->Wait(10), 0);
  }
}

TEST(ServeCli, WarnsWhenItListensBeyondThisMachine) {
  ServeProcess serve({Sample("report.prn"), "--bind", "0.0.0.0"});
  const std::string line = serve.FirstLine();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, kStartLine)) << line;
  EXPECT_EQ(m[1], "1");
  serve.Signal(SIGINT);
  EXPECT_EQ(serve.Wait(10), 0);
  EXPECT_NE(serve.Errors().find("kxview: warning: listening on 0.0.0.0"), std::string::npos);
}

// Empty standard output shows that no start line was printed. In the first case a good file comes
// before the missing one: one bad file is enough to refuse the whole run.
TEST(ServeCli, FilesItCannotServeAreRefusedBeforeItListens) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"missing file", {Sample("report.prn"), dir / "none.txt"}, "none.txt"},
      {"a folder", {dir.path()}, dir.path().c_str()},
      {"port 0", {Sample("report.prn"), "--port", "0"}, "is not a port from 1 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunKxview([&] {
      std::vector<std::string> a = {"serve"};
      a.insert(a.end(), c.args.begin(), c.args.end());
      return a;
    }());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// The first server holds its port until its destructor kills it at the end of the test, so the
// second finds the port taken.
TEST(ServeCli, APortInUseIsSaidSo) {
  ServeProcess first({Sample("report.prn")});
  std::smatch m;
  const std::string line = first.FirstLine();
  ASSERT_TRUE(std::regex_match(line, m, kStartLine)) << line;
  const RunResult run = RunKxview({"serve", Sample("report.prn"), "--port", m[2].str()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot listen on 127.0.0.1 port " + m[2].str() +
                         "; it may be in use: choose another with --port"),
            std::string::npos)
      << run.err;
}

TEST(ServeCli, OpensTheBrowserWithAnAddressThatIsWorthlessOnceOpened) {
  // A browser that writes down the address it was given, as a command
  // line every user of the machine can read.
  TempDir dir;
  const std::string seen = dir / "seen.txt";
  const std::string browser = dir / "xdg-open";
  // The script writes to a .part file and then renames it, so the loop below never sees seen.txt
  // half written.
  WriteFile(browser, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + seen + ".part\"\nmv \"" + seen +
                         ".part\" \"" + seen + "\"\n");
  ASSERT_EQ(::chmod(browser.c_str(), 0700), 0);
  // The folder goes first in PATH, so that this xdg-open is found before one the system has.
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path() + ":" + old_path).c_str(), 1);
  ServeProcess serve({Sample("report.prn"), "--open"});
  ::setenv("PATH", old_path.c_str(), 1);
  const std::string line = serve.FirstLine();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, kStartLine)) << line;
  std::string url;
  for (int i = 0; i < 1000 && url.empty(); ++i) {
    if (::access(seen.c_str(), R_OK) == 0) url = ReadFile(seen);
    if (url.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(url.empty());
  EXPECT_EQ(url.find(m[3].str()), std::string::npos) << url;
  const std::string prefix = "http://127.0.0.1:" + m[2].str() + "/";
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  httplib::Client client("127.0.0.1", std::stoi(m[2]));
  auto first = client.Get(url.substr(prefix.size() - 1));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 303);
  EXPECT_NE(first->get_header_value("Set-Cookie").find(m[3].str()), std::string::npos);
  // The same address a second time: it was used up by the first request, which got the token in
  // its cookie.
  auto again = client.Get(url.substr(prefix.size() - 1));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 403);
  serve.Signal(SIGINT);
  EXPECT_EQ(serve.Wait(10), 0);
}

}  // namespace
}  // namespace kxv::test

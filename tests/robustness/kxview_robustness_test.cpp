// kxview given inputs it cannot read as a document, or an output it cannot
// write: every command refuses with one clear message on standard error
// that says what is wrong and what to do, exits with status 2, prints
// nothing on standard output and leaves no output file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // exit status; 128 + n when killed by signal n
  std::string out;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "kxv-robust-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs kxview with `args` and the environment of the test plus `env`; its
// standard input is empty, its outputs go to files, so that nothing can
// block on a full pipe.
Result RunKxview(const Scratch& scratch, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {}) {
  const std::string out_path = scratch / ".stdout";
  const std::string err_path = scratch / ".stderr";
  std::vector<std::string> argv_s{KXVIEW_PATH};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (entry.rfind("KXV_FILTER=", 0) != 0) env_s.push_back(entry);
  }
  for (const auto& [name, value] : env) env_s.push_back(name + "=" + value);
  std::vector<char*> argv_p, env_p;
  for (auto& s : argv_s) argv_p.push_back(s.data());
  for (auto& s : env_s) env_p.push_back(s.data());
  argv_p.push_back(nullptr);
  env_p.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(argv_p[0], argv_p.data(), env_p.data());
    ::_exit(127);
  }
  Result r;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  r.out = Slurp(out_path);
  r.err = Slurp(err_path);
  fs::remove(out_path);
  fs::remove(err_path);
  return r;
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void ExpectRefusal(const Result& r, const std::string& what, const std::string& remedy) {
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("kxview: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(what), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(remedy), std::string::npos) << "no remedy in: " << r.err;
}

// Lines of text, `size` bytes in all.
std::string Lines(std::size_t size) {
  std::string s;
  while (s.size() < size) s += "a line of the document that someone cuts short\n";
  s.resize(size);
  return s;
}

// The three commands that read a document, each with what it needs.
std::vector<std::vector<std::string>> Commands(const Scratch& scratch, const std::string& input) {
  return {{"info", input}, {"render", input, "-o", scratch / "out.pdf"}, {"search", input, "line"}};
}

TEST(KxviewRobustness, InputsThatAreNoRegularFile) {
  Scratch scratch;
  ASSERT_EQ(::mkfifo((scratch / "pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string input;
    const char* what;
  } inputs[] = {
      {"a FIFO, that nothing writes to", scratch / "pipe", "is a FIFO"},
      {"the endless /dev/zero", "/dev/zero", "is a character device"},
  };
  for (const auto& in : inputs) {
    for (const auto& args : Commands(scratch, in.input)) {
      SCOPED_TRACE(std::string(in.name) + ", " + args[0]);
      ExpectRefusal(RunKxview(scratch, args), in.what, "regular file");
    }
  }
  EXPECT_EQ(Listing(scratch.path()), std::vector<std::string>{"pipe"});
}

TEST(KxviewRobustness, InputThatShrinksWhileItIsRead) {
  // 100000 bytes, cut to 20000 once the reads have passed `after` bytes:
  // during the scan (after the first block), or, for render, during the
  // drawing that follows the scan (after more than the whole file).
  struct Case {
    const char* name;
    std::vector<std::string> args;
    unsigned after;
  };
  Scratch scratch;
  const std::string doc = scratch / "doc.txt";
  const std::vector<Case> cases = {
      {"info, during the scan", {"info", doc}, 20000},
      {"search, during the scan", {"search", doc, "nowhere"}, 20000},
      {"render, during the scan", {"render", doc, "-o", scratch / "out.pdf"}, 20000},
      {"render, while drawing", {"render", doc, "-o", scratch / "out.pdf"}, 120000},
      {"render to text, while drawing",
       {"render", doc, "--format", "txt", "-o", scratch / "out.txt"},
       120000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(doc, std::ios::binary) << Lines(100000); }
    const Result r = RunKxview(scratch, c.args,
                               {{"LD_PRELOAD", KXV_SHRINK_LIB},
                                {"KXV_TEST_SHRINK_PATH", doc},
                                {"KXV_TEST_SHRINK_AFTER", std::to_string(c.after)},
                                {"KXV_TEST_SHRINK_TO", "20000"}});
    ASSERT_EQ(fs::file_size(doc), 20000u) << "the file was not cut; " << r.err;
    ExpectRefusal(r, "shrank while it was read", "run kxview again once nothing writes to it");
    EXPECT_EQ(Listing(scratch.path()), std::vector<std::string>{"doc.txt"});
  }
}

TEST(KxviewRobustness, AFileOverTheMemoryBudgetIsRefusedWithoutReadingItAll) {
  // 64 MiB of form feeds, a page each: their records need some 3 GiB. The
  // budget of 1 MiB is full after a few thousand pages; a reader that went
  // on past 8 MiB would cut the file (and be told that it shrank), so the
  // file's size tells how far kxview read. The line ends and the form are
  // given: the choice between CR and LF would look for a line feed through
  // the file, and the choice of the form for its longest page.
  Scratch scratch;
  const std::string doc = scratch / "feeds.txt";
  const std::size_t size = std::size_t{64} << 20;
  std::ofstream(doc, std::ios::binary) << std::string(size, '\f');
  // A search first reads the bytes for its text, through the whole file.
  const std::vector<std::vector<std::string>> commands = {
      {"info", doc}, {"render", doc, "-o", scratch / "out.pdf"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> with_budget = args;
    with_budget.insert(with_budget.end(),
                       {"--max-memory", "1M", "--cr-line-end", "off", "--lines-per-page", "60"});
    const Result r = RunKxview(scratch, with_budget,
                               {{"LD_PRELOAD", KXV_SHRINK_LIB},
                                {"KXV_TEST_SHRINK_PATH", doc},
                                {"KXV_TEST_SHRINK_AFTER", std::to_string(8 << 20)},
                                {"KXV_TEST_SHRINK_TO", "1000"}});
    ASSERT_EQ(fs::file_size(doc), size) << "more than 8 MiB was read: " << r.err;
    ExpectRefusal(r, "pages before the budget was full", "--max-memory");
  }
}

TEST(KxviewRobustness, OutputInAMissingFolderInEveryFormat) {
  Scratch scratch;
  const std::string doc = scratch / "doc.txt";
  std::ofstream(doc, std::ios::binary) << Lines(5000);
  // The names of the format table, as the build read them.
  std::istringstream names(KXV_OUTPUT_FORMATS);
  for (std::string format; std::getline(names, format, ',');) {
    SCOPED_TRACE(format);
    const std::string out = scratch / (std::string("missing/out.") + format);
    ExpectRefusal(RunKxview(scratch, {"render", doc, "--format", format, "-o", out}), "missing",
                  "check that its folder exists");
    EXPECT_EQ(Listing(scratch.path()), std::vector<std::string>{"doc.txt"});
  }
}

}  // namespace

// Preloaded into kxview by its robustness tests: once kxview has read
// KXV_TEST_SHRINK_AFTER bytes of the file KXV_TEST_SHRINK_PATH with pread,
// the file is cut to KXV_TEST_SHRINK_TO bytes, as when another program
// truncates a file while kxview reads it. The cut happens once, between
// two reads, so the test does not depend on timing.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using PreadFn = ssize_t (*)(int, void*, size_t, off_t);

struct Target {
  const char* path = std::getenv("KXV_TEST_SHRINK_PATH");
  unsigned long long after = Number("KXV_TEST_SHRINK_AFTER");
  off_t to = static_cast<off_t>(Number("KXV_TEST_SHRINK_TO"));
  unsigned long long seen = 0;
  bool done = false;

  static unsigned long long Number(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtoull(value, nullptr, 10) : 0;
  }
};

Target& TheTarget() {
  static Target target;
  return target;
}

bool IsTarget(int fd, const char* path) {
  struct stat by_fd {};
  struct stat by_path {};
  return ::fstat(fd, &by_fd) == 0 && ::stat(path, &by_path) == 0 &&
         by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

void AfterRead(int fd, ssize_t n) {
  Target& t = TheTarget();
  if (t.done || t.path == nullptr || n <= 0 || !IsTarget(fd, t.path)) return;
  t.seen += static_cast<unsigned long long>(n);
  if (t.seen < t.after) return;
  t.done = true;
  if (::truncate(t.path, t.to) != 0) std::abort();
}

PreadFn Next(const char* name) { return reinterpret_cast<PreadFn>(::dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static const PreadFn next = Next("pread");
  const ssize_t n = next(fd, buffer, count, offset);
  AfterRead(fd, n);
  return n;
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  static const PreadFn next = Next("pread64");
  const ssize_t n = next(fd, buffer, count, offset);
  AfterRead(fd, n);
  return n;
}

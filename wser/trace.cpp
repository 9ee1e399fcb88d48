// The trace: one switch that SLog tests before anything else, and one
// destination, a file or a callback.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "host/kxvwser.h"
#include "wser/trace_format.h"
#include "wser/wser_host.h"

namespace kxv::wser {
namespace {

// stdio's buffer makes each file write a copy; the file sees a write only
// when this much has gathered, at TraceOff or at exit.
constexpr std::size_t kFileBuffer = 64 * 1024;

// The switch is the host interface's SLogActive, which callers may test
// without a call.
std::atomic<bool>& g_on = SLogActive;

struct Destination {
  std::mutex lock;
  std::FILE* file = nullptr;
  std::string path;     // of `file`
  int write_error = 0;  // the first failed write to `file`
  // Shared so that a call in flight keeps its callback alive while
  // another thread switches the trace.
  std::shared_ptr<const TraceCallback> callback;
};

// Never destroyed: a trace call made while other static objects are torn
// down must still find it.
Destination& Dest() {
  static Destination* const dest = new Destination;
  return *dest;
}

void NoteWriteError(Destination& d) {
  if (d.write_error == 0) d.write_error = errno != 0 ? errno : EIO;
}

// Caller holds the lock.
void CloseFile(Destination& d) {
  if (d.file != nullptr) {
    errno = 0;
    if (std::fclose(d.file) != 0) NoteWriteError(d);
    d.file = nullptr;
  }
}

void FlushAtExit() {
  Destination& d = Dest();
  std::lock_guard<std::mutex> hold(d.lock);
  if (d.file != nullptr) std::fflush(d.file);
}

void RegisterExitFlush() {
  static const bool registered = [] {
    std::atexit(FlushAtExit);
    return true;
  }();
  (void)registered;
}

// One text per SLog or SLogData call. The scratch text keeps its capacity
// from call to call, so a warm trace formats without allocating.
std::string& Scratch() {
  thread_local std::string text;
  text.clear();
  return text;
}

void Emit(const std::string& text) {
  Destination& d = Dest();
  std::shared_ptr<const TraceCallback> callback;
  {
    std::lock_guard<std::mutex> hold(d.lock);
    if (d.file != nullptr) {
      errno = 0;
      if (std::fwrite(text.data(), 1, text.size(), d.file) != text.size()) NoteWriteError(d);
      return;
    }
    callback = d.callback;
  }
  // Called outside the lock: a callback may itself trace or switch the trace.
  if (callback != nullptr) (*callback)(text);
}

}  // namespace

bool TraceToFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return false;
  std::setvbuf(file, nullptr, _IOFBF, kFileBuffer);
  RegisterExitFlush();
  Destination& d = Dest();
  std::lock_guard<std::mutex> hold(d.lock);
  CloseFile(d);
  d.callback.reset();
  d.file = file;
  d.path = path;
  d.write_error = 0;
  g_on.store(true, std::memory_order_relaxed);
  return true;
}

void TraceToCallback(TraceCallback callback) {
  if (!callback) {
    TraceOff();
    return;
  }
  auto shared = std::make_shared<const TraceCallback>(std::move(callback));
  Destination& d = Dest();
  std::lock_guard<std::mutex> hold(d.lock);
  CloseFile(d);
  d.callback = std::move(shared);
  g_on.store(true, std::memory_order_relaxed);
}

bool TraceOff(std::string* failed_path, int* error) {
  Destination& d = Dest();
  std::lock_guard<std::mutex> hold(d.lock);
  g_on.store(false, std::memory_order_relaxed);
  CloseFile(d);
  d.callback.reset();
  const int failure = std::exchange(d.write_error, 0);
  if (failure == 0) return true;
  if (failed_path != nullptr) *failed_path = d.path;
  if (error != nullptr) *error = failure;
  return false;
}

bool TraceIsOn() { return g_on.load(std::memory_order_relaxed); }

}  // namespace kxv::wser

extern "C" {

std::atomic<bool> SLogActive{false};

void SLog(const char* format, ...) {
  if (!kxv::wser::g_on.load(std::memory_order_relaxed)) return;
  if (format == nullptr) return;
  std::string& text = kxv::wser::Scratch();
  bool formatted = true;
  va_list args;
  va_start(args, format);
  try {
    kxv::wser::AppendFormatted(text, format, args);
  } catch (...) {
    // The trace is best effort; a failure here must not reach the filter.
    formatted = false;
  }
  va_end(args);
  if (!formatted) return;
  try {
    kxv::wser::Emit(text);
  } catch (...) {
    // As above; a callback that throws loses its text only.
  }
}

void SLogData(const char16_t* units, uint32_t byte_count) {
  if (!kxv::wser::g_on.load(std::memory_order_relaxed)) return;
  if (units == nullptr) return;
  try {
    std::string& text = kxv::wser::Scratch();
    kxv::wser::AppendUtf8(text, units, byte_count / 2);
    kxv::wser::Emit(text);
  } catch (...) {
    // As in SLog.
  }
}

}  // extern "C"

// Host contexts and the messages shown to the user through them.
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "host/kxvwser.h"
#include "wser/session.h"
#include "wser/session_lists.h"
#include "wser/wser_host.h"

namespace kxv::wser {
namespace {

struct CatalogueEntry {
  uint32_t number;
  const char* text;
};

constexpr CatalogueEntry kCatalogue[] = {
    {1325,
     "There is not enough memory to open the document. Close other programs "
     "or documents and try again."},
};

void ToStandardError(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace

HSess CreateSession() { return new WserSession; }

void DestroySession(HSess session) {
  if (session == nullptr) return;
  {
    const std::lock_guard<std::mutex> lock(session->lists_mutex);
    for (HList list : session->lists) DetachFromSession(list);
  }
  delete session;
}

void SetMessageSink(HSess session, MessageSink sink) {
  if (session != nullptr) session->sink = std::move(sink);
}

std::string MessageText(uint32_t number) {
  for (const CatalogueEntry& entry : kCatalogue) {
    if (entry.number == number) return entry.text;
  }
  return "Message " + std::to_string(number) + " (no text for this number).";
}

}  // namespace kxv::wser

extern "C" {

// No detail is kept beyond the message number, so there is nothing to hand on.
int32_t SMapperGetException(HSess /*session*/) { return 0; }

void QvnErrorMessage(HSess session, int32_t /*exception*/, uint32_t number, int32_t /*reserved1*/,
                     int32_t /*reserved2*/) {
  try {
    const std::string text = kxv::wser::MessageText(number);
    if (session != nullptr && session->sink) {
      session->sink(number, text);
    } else {
      kxv::wser::ToStandardError(text);
    }
  } catch (...) {
    // Most likely the very shortage of memory being reported: a fixed line
    // still tells the user something, without allocating.
    std::fprintf(stderr,
                 "Message %u could not be shown; memory may be short. Close "
                 "other programs and try again.\n",
                 static_cast<unsigned>(number));
  }
}

}  // extern "C"

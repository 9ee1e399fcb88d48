// A host context of the host services: where the messages shown to the
// user go, and the record lists made for it.
#pragma once

#include <mutex>
#include <vector>

#include "host/handles.h"
#include "wser/wser_host.h"

struct WserSession {
  kxv::wser::MessageSink sink;
  // The lists GetSList made for this context that DeleteSList has not
  // freed yet, oldest first. The context only knows them: they belong to
  // whoever made them, and a context destroyed first leaves them usable.
  std::mutex lists_mutex;
  std::vector<HList> lists;
};

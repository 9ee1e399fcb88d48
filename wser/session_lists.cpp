/*
 * Keeps a context's lists in the order they were added, holding lists_mutex for every access to
 * the vector.
 */
#include "wser/session_lists.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "wser/session.h"
#include "wser/wser_host.h"

namespace kxv::wser {

bool AddSessionList(HSess session, HList list) {
  const std::lock_guard<std::mutex> lock(session->lists_mutex);
  try {
    session->lists.push_back(list);
  } catch (...) {
    // A push_back that throws leaves the vector as it was.
    return false;
  }
  return true;
}

void RemoveSessionList(HSess session, HList list) {
  const std::lock_guard<std::mutex> lock(session->lists_mutex);
  std::erase(session->lists, list);
}

std::vector<HList> SessionLists(HSess session) {
  if (session == nullptr) return {};
  const std::lock_guard<std::mutex> lock(session->lists_mutex);
  // The copy is made under the lock, so the caller can walk it while others add or remove lists.
  return session->lists;
}

HList NewestSessionList(HSess session) {
  if (session == nullptr) return nullptr;
  const std::lock_guard<std::mutex> lock(session->lists_mutex);
  return session->lists.empty() ? nullptr : session->lists.back();
}

}  // namespace kxv::wser

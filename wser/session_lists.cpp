#include "wser/session_lists.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "wser/wser_host.h"

namespace kxv::wser {

namespace {

std::mutex g_mutex;
std::vector<std::pair<HSess, HList>> g_lists;  // in the order made

}  // namespace

void RememberSessionList(HSess session, HList list) {
  if (session == nullptr || list == nullptr) return;
  const std::lock_guard<std::mutex> lock(g_mutex);
  // A list that cannot be remembered for want of memory stays usable; it
  // is only not listed.
  try {
    g_lists.emplace_back(session, list);
  } catch (...) {
  }
}

void ForgetSessionList(HList list) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  std::erase_if(g_lists, [list](const auto& entry) { return entry.second == list; });
}

std::vector<HList> SessionLists(HSess session) {
  const std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<HList> out;
  for (const auto& [s, l] : g_lists) {
    if (s == session) out.push_back(l);
  }
  return out;
}

}  // namespace kxv::wser

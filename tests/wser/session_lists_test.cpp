// The record lists a host context knows: those made for it, in the order
// made, until they are deleted; never another context's.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "host/kxvwser.h"
#include "wser/wser_host.h"

namespace kxv::wser {
namespace {

TEST(SessionLists, AContextKnowsItsOwnListsOldestFirst) {
  HSess a = CreateSession();
  HSess b = CreateSession();
  EXPECT_TRUE(SessionLists(a).empty());
  EXPECT_EQ(NewestSessionList(a), nullptr);

  HList a1 = GetSList(8, a);
  HList b1 = GetSList(8, b);
  HList a2 = GetSList(16, a);
  HList none = GetSList(8, nullptr);
  ASSERT_NE(a1, nullptr);
  ASSERT_NE(b1, nullptr);
  ASSERT_NE(a2, nullptr);
  ASSERT_NE(none, nullptr);

  EXPECT_EQ(SessionLists(a), (std::vector<HList>{a1, a2}));
  EXPECT_EQ(SessionLists(b), (std::vector<HList>{b1}));
  EXPECT_EQ(NewestSessionList(a), a2);
  EXPECT_EQ(NewestSessionList(b), b1);
  EXPECT_TRUE(SessionLists(nullptr).empty());

  // A deleted list is known no more; the one before it is the newest again.
  DeleteSList(a2);
  EXPECT_EQ(SessionLists(a), (std::vector<HList>{a1}));
  EXPECT_EQ(NewestSessionList(a), a1);
  DeleteSList(a1);
  EXPECT_EQ(NewestSessionList(a), nullptr);
  EXPECT_EQ(NewestSessionList(b), b1);

  DeleteSList(b1);
  DeleteSList(none);
  DestroySession(a);
  DestroySession(b);
}

TEST(SessionLists, AListOutlivesItsContext) {
  HSess session = CreateSession();
  HList list = GetSList(sizeof(uint32_t), session);
  ASSERT_NE(list, nullptr);
  DestroySession(session);
  // The list still works, and deleting it does not reach for the context
  // (AddressSanitizer would tell).
  const uint32_t value = 42;
  EXPECT_EQ(LISTUpdateEntry(list, 3, "", &value, sizeof value), 1);
  ASSERT_NE(LISTGet(list, 3), nullptr);
  EXPECT_EQ(*static_cast<const uint32_t*>(LISTGet(list, 3)), value);
  DeleteSList(list);
}

TEST(SessionLists, ContextsOnThreadsOfTheirOwnSeeOnlyTheirLists) {
  constexpr int kThreads = 4;
  constexpr int kLists = 200;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      HSess session = CreateSession();
      std::vector<HList> made;
      for (int i = 0; i < kLists; ++i) {
        made.push_back(GetSList(4, session));
        if (NewestSessionList(session) != made.back()) ++wrong[t];
      }
      if (SessionLists(session) != made) ++wrong[t];
      for (HList list : made) DeleteSList(list);
      if (!SessionLists(session).empty()) ++wrong[t];
      DestroySession(session);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace kxv::wser

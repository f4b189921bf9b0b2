/*
 * Checks that StartAndWaitReady hands back a running thread as soon as its ready test holds, and
 * that a starter which refuses gives false at once, with no pause, no run and no thread to join.
 */
#include "core/thread_start.h"

#include <gtest/gtest.h>

#include <atomic>

namespace ostrel {
namespace {

TEST(StartAndWaitReady, ReturnsOnceTheThreadSaysItIsReady) {
  std::atomic<bool> ready{false};
  std::atomic<bool> release{false};
  std::thread thread;
  ASSERT_TRUE(StartAndWaitReady(
      thread,
      [&] {
        ready.store(true);
        while (!release.load()) std::this_thread::yield();
      },
      [&] { return ready.load(); }, [] { std::this_thread::yield(); }));
  // The thread is ready and still runs: the wait did not wait for its end.
  EXPECT_TRUE(ready.load());
  EXPECT_TRUE(thread.joinable());
  // The thread spins until release is set, so this store must come before join, or join would
  // never return.
  release.store(true);
  thread.join();
}

TEST(StartAndWaitReady, AThreadThatCannotBeMadeIsFalseWithoutAWait) {
  int pauses = 0;
  bool ran = false;
  std::thread thread;
  const ThreadStarter refuse = [](std::function<void()>, std::thread&) { return false; };
  EXPECT_FALSE(StartAndWaitReady(
      thread, [&] { ran = true; }, [] { return false; }, [&] { ++pauses; }, refuse));
  EXPECT_EQ(pauses, 0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(thread.joinable());
}

}  // namespace
}  // namespace ostrel

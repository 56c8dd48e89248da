// Library-lifetime state on its own (a test program of its own: destroying the state would pull
// it from under any other test of the library): one object per type, destroyed newest first, and
// fresh objects for whoever asks after the destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "library_state.h"

namespace vexohw::test {
namespace {

std::vector<std::string> g_destroyed;

struct First {
  ~First() { g_destroyed.push_back("first"); }
};
struct Second {
  ~Second() { g_destroyed.push_back("second"); }
};
// Asks for First while it goes, after First was destroyed.
struct Late {
  ~Late() {
    g_destroyed.push_back("late");
    LibraryObject<First>();
  }
};

TEST(LibraryState, ObjectsGoNewestFirstAndComeBackFreshWhenAskedForAfterwards) {
  g_destroyed.clear();
  Late &late = LibraryObject<Late>();
  First &first = LibraryObject<First>();
  Second &second = LibraryObject<Second>();
  EXPECT_EQ(&first, &LibraryObject<First>());
  EXPECT_EQ(&late, &LibraryObject<Late>());
  EXPECT_NE(static_cast<void *>(&first), static_cast<void *>(&second));

  // Late's destructor asks for First again: the new First is destroyed too, nothing is left over
  // (the leak check at exit would say so).
  DestroyLibraryObjects();
  EXPECT_EQ((std::vector<std::string>{"second", "first", "late", "first"}), g_destroyed);

  // Asked for after the destruction: made again, and destroyed by the next destruction.
  g_destroyed.clear();
  LibraryObject<Second>();
  DestroyLibraryObjects();
  EXPECT_EQ((std::vector<std::string>{"second"}), g_destroyed);
}

struct Counted {
  static inline std::atomic<int> made{0};
  Counted() { ++made; }
};

TEST(LibraryState, ThreadsAskingAtOnceShareOneObject) {
  constexpr int kThreads = 8;
  std::vector<Counted *> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&seen, i] { seen[i] = &LibraryObject<Counted>(); });
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(1, Counted::made.load());
  for (Counted *object : seen) EXPECT_EQ(seen[0], object);
  DestroyLibraryObjects();
}

}  // namespace
}  // namespace vexohw::test

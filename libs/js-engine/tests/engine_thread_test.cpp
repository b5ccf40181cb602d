#include "fenk_js_engine/engine_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace fenk_js_engine {
namespace {

size_t stack_size_here() {
  pthread_attr_t attr;
  void* addr = nullptr;
  size_t size = 0;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

// Recurses until the guard trips; returns the depth reached. The frame stays live after
// the call, so the recursion cannot become a loop.
__attribute__((noinline)) size_t dive(size_t depth) {
  volatile char pad[256];
  pad[0] = static_cast<char>(depth);
  if (!native_stack_ok()) return depth;
  size_t reached = dive(depth + 1);
  asm volatile("" : : "r"(pad) : "memory");
  return reached + static_cast<size_t>(pad[0] & 0);
}

TEST(EngineThread, RunsJobsOnLargeStacks) {
  EXPECT_FALSE(on_engine_thread());
  size_t size = 0;
  bool inside = false;
  run_on_engine_thread([&] {
    inside = on_engine_thread();
    size = stack_size_here();
  });
  EXPECT_TRUE(inside);
  EXPECT_GE(size, kEngineStackBytes);
  EXPECT_GE(engine_thread_count(), 2u);
}

TEST(EngineThread, NestedRunIsInPlace) {
  int value = 0;
  run_on_engine_thread([&] { run_on_engine_thread([&] { value = 7; }); });
  EXPECT_EQ(value, 7);
  EXPECT_EQ(on_engine_thread_call([] { return 41 + 1; }), 42);
}

TEST(EngineThread, ParallelJobs) {
  std::atomic<int> sum{0};
  std::vector<std::future<void>> fs;
  for (int i = 1; i <= 100; ++i) fs.push_back(submit_to_engine_thread([&, i] { sum += i; }));
  for (auto& f : fs) f.get();
  EXPECT_EQ(sum.load(), 5050);
}

// As dive, with 64 KiB frames of which one byte is touched: the depth measures the stack's
// size without committing it.
__attribute__((noinline)) size_t dive_wide(size_t depth) {
  volatile char pad[64 * 1024];
  pad[0] = static_cast<char>(depth);
  if (!native_stack_ok()) return depth;
  size_t reached = dive_wide(depth + 1);
  asm volatile("" : : "r"(pad) : "memory");
  return reached + static_cast<size_t>(pad[0] & 0);
}

TEST(EngineThread, FreshStackRunsInPlaceWithTheEngineLimit) {
  pthread_t caller = pthread_self();
  bool inside = false;
  bool same_thread = false;
  size_t depth = 0;
  int nested = 0;
  run_on_fresh_engine_stack([&] {
    inside = on_engine_thread();
    same_thread = pthread_equal(pthread_self(), caller) != 0;
    run_on_engine_thread([&] { nested = 7; });  // in place: already an engine context
    depth = dive_wide(0);
  });
  EXPECT_TRUE(inside);
  EXPECT_TRUE(same_thread);
  EXPECT_EQ(nested, 7);
  EXPECT_FALSE(on_engine_thread());
  // The guard stops 2 MiB (8 MiB under sanitizers) above the end of a 512 MiB stack: far
  // beyond what the calling thread's own 8 MiB stack would allow, and never past the end.
  EXPECT_GT(depth, (kEngineStackBytes - 8u * 1024 * 1024) / (64 * 1024) - 64);
  EXPECT_LT(depth, kEngineStackBytes / (64 * 1024));
  // The calling thread's own limit is back in force.
  EXPECT_TRUE(native_stack_ok());
}

TEST(EngineThread, FreshStackPassesAnExceptionBack) {
  EXPECT_THROW(run_on_fresh_engine_stack([] { throw std::runtime_error("job failed"); }),
               std::runtime_error);
  EXPECT_FALSE(on_engine_thread());
}

TEST(NativeDepthGuard, TripsBeforeTheStackEnds) {
  // A plain thread with a 32 MiB stack: the guard knows its limit too, and trips within the
  // headroom instead of letting the recursion overflow.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 32u * 1024 * 1024);
  pthread_t tid;
  static size_t depth = 0;
  ASSERT_EQ(pthread_create(
                &tid, &attr,
                [](void*) -> void* {
                  depth = dive(0);
                  return nullptr;
                },
                nullptr),
            0);
  pthread_join(tid, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_GT(depth, 1000u);
}

}  // namespace
}  // namespace fenk_js_engine

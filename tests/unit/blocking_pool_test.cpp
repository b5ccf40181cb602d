#include "server/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

namespace tarv {
namespace {

using namespace std::chrono_literals;

TEST(BlockingPool, JobsThatWaitNeverHoldUpOthers) {
  BlockingPool pool;
  // Every job waits until all of them have started: a pool that let one job wait behind
  // another would never get there.
  constexpr int kJobs = 40;
  std::latch all_started(kJobs);
  std::vector<std::future<void>> done;
  for (int i = 0; i < kJobs; ++i) {
    auto p = std::make_shared<std::promise<void>>();
    done.push_back(p->get_future());
    pool.submit([&all_started, p] {
      all_started.arrive_and_wait();
      p->set_value();
    });
  }
  for (auto& f : done) ASSERT_EQ(f.wait_for(10s), std::future_status::ready);
  EXPECT_GE(pool.threads(), static_cast<std::size_t>(kJobs));
}

TEST(BlockingPool, ThreadsAreReusedAndEndWhenIdle) {
  BlockingPool pool(8, 100ms);
  for (int round = 0; round < 20; ++round) {
    std::promise<void> p;
    pool.submit([&p] { p.set_value(); });
    p.get_future().wait();
  }
  // One job at a time needs about one thread (a job handed in while the last one's
  // thread has not yet gone back to waiting may start another).
  EXPECT_LT(pool.threads(), 10u);
  auto until = std::chrono::steady_clock::now() + 5s;
  while (pool.threads() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(pool.threads(), 0u);
}

TEST(BlockingPool, AtTheCapJobsWaitForAThread) {
  BlockingPool pool(2);
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> started = 0;
  for (int i = 0; i < 3; ++i) {
    pool.submit([gate, &started] {
      ++started;
      gate.wait();
    });
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(started.load(), 2);
  EXPECT_EQ(pool.threads(), 2u);
  release.set_value();
  auto until = std::chrono::steady_clock::now() + 5s;
  while (started.load() != 3 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(started.load(), 3);
}

TEST(BlockingPool, RunBlockingResumesOnTheCallersStrand) {
  BlockingPool pool;
  boost::asio::io_context io;
  auto strand = boost::asio::make_strand(io);
  std::thread::id worker, io_thread;
  bool on_strand = false;
  int result = 0;
  boost::asio::co_spawn(
      strand,
      [&]() -> boost::asio::awaitable<void> {
        io_thread = std::this_thread::get_id();
        auto job = [&] {
          worker = std::this_thread::get_id();
          return 42;
        };
        result = co_await run_blocking(pool, std::move(job));
        on_strand = strand.running_in_this_thread();
      },
      boost::asio::detached);
  io.run();
  EXPECT_EQ(result, 42);
  EXPECT_NE(worker, io_thread);
  EXPECT_TRUE(on_strand);
}

}  // namespace
}  // namespace tarv

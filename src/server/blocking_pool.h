#pragma once
// Threads for work that blocks: a tool call may wait minutes for a shell command or an
// operator, and it must never hold one of the threads that serve connections meanwhile.

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tarv {

/// Runs each job on a thread of its own: an idle thread when there is one, else a new
/// one, up to `max_threads` (jobs beyond that wait for a thread). Threads left idle for
/// `keep_idle` end. Safe to use from any thread; the pool's threads outlive it only as
/// long as their jobs run.
class BlockingPool {
 public:
  explicit BlockingPool(std::size_t max_threads = 512,
                        std::chrono::milliseconds keep_idle = std::chrono::seconds(10));
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;
  ~BlockingPool();

  /// Starts `job` as soon as a thread is free.
  void submit(std::move_only_function<void()> job);

  /// The threads the pool has now, busy or idle.
  std::size_t threads() const;

  /// The most threads the pool starts.
  std::size_t max_threads() const;

 private:
  struct State;
  static void work(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

/// Runs `fn` on `pool` and resumes the awaiting coroutine on its own executor with
/// `fn`'s result. Pass a named function object: GCC 12 destroys a temporary handed to a
/// coroutine's by-value parameter twice.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F&>> run_blocking(BlockingPool& pool, F fn) {
  using R = std::invoke_result_t<F&>;
  // The initiation holds nothing that a destructor must release: Asio hands it to a
  // coroutine by value, which GCC 12 may destroy twice. The executor comes from the
  // handler: the awaiting coroutine's own.
  auto initiation = [pool = &pool](auto handler, F f) {
    pool->submit([handler = std::move(handler), f = std::move(f)]() mutable {
      R result = f();
      auto executor = boost::asio::get_associated_executor(handler);
      boost::asio::post(executor,
                        [handler = std::move(handler), result = std::move(result)]() mutable {
                          std::move(handler)(std::move(result));
                        });
    });
  };
  co_return co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void(R)>(
      initiation, boost::asio::use_awaitable, std::move(fn));
}

}  // namespace tarv

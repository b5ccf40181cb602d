#include "server/blocking_pool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tarv {

struct BlockingPool::State {
  std::size_t max_threads;
  std::chrono::milliseconds keep_idle;
  mutable std::mutex mu;
  std::condition_variable work;
  std::deque<std::move_only_function<void()>> jobs;
  std::size_t threads = 0;
  std::size_t idle = 0;  ///< threads waiting for a job
};

void BlockingPool::work(std::shared_ptr<State> s) {
  std::unique_lock lock(s->mu);
  for (;;) {
    ++s->idle;
    bool got = s->work.wait_for(lock, s->keep_idle, [&] { return !s->jobs.empty(); });
    --s->idle;
    if (!got) {
      --s->threads;
      return;
    }
    auto job = std::move(s->jobs.front());
    s->jobs.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // whatever the job holds goes before the thread waits again
    lock.lock();
  }
}

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_idle)
    : state_(std::make_shared<State>()) {
  state_->max_threads = max_threads == 0 ? 1 : max_threads;
  state_->keep_idle = keep_idle;
}

BlockingPool::~BlockingPool() = default;

void BlockingPool::submit(std::move_only_function<void()> job) {
  std::unique_lock lock(state_->mu);
  state_->jobs.push_back(std::move(job));
  // A waiting thread takes the job; but a job must never wait behind another that may
  // run for hours, so while more jobs wait than threads do, start another thread.
  if (state_->jobs.size() <= state_->idle || state_->threads >= state_->max_threads) {
    lock.unlock();
    state_->work.notify_one();
    return;
  }
  ++state_->threads;
  lock.unlock();
  try {
    std::thread(work, state_).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the job waits for one of the threads there are.
    std::lock_guard again(state_->mu);
    --state_->threads;
  }
}

std::size_t BlockingPool::threads() const {
  std::lock_guard lock(state_->mu);
  return state_->threads;
}

std::size_t BlockingPool::max_threads() const { return state_->max_threads; }

}  // namespace tarv

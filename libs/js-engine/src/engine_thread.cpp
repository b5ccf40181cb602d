#include "fenk_js_engine/engine_thread.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace fenk_js_engine {

namespace detail {
constinit thread_local uintptr_t t_stack_floor = 0;  // lowest address the guard lets code reach
}  // namespace detail

using detail::t_stack_floor;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kHeadroom = 8u * 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
constexpr size_t kHeadroom = 8u * 1024 * 1024;
#else
constexpr size_t kHeadroom = 2u * 1024 * 1024;
#endif
#else
constexpr size_t kHeadroom = 2u * 1024 * 1024;
#endif

thread_local bool t_engine_thread = false;

uintptr_t compute_floor() {
  pthread_attr_t attr;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
  }
  auto low = reinterpret_cast<uintptr_t>(addr);
  if (low == 0 || size <= kHeadroom) {
    // Unknown stack: assume the usual 8 MiB below the current frame.
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    size = 8u * 1024 * 1024;
    low = here > size ? here - size : 0;
  }
  return low + kHeadroom;
}

class Pool {
 public:
  Pool() {
    unsigned hc = std::thread::hardware_concurrency();
    max_threads_ = hc < 2 ? 2 : hc;
  }

  std::future<void> submit(std::function<void()> job) {
    auto fut = try_submit(std::move(job));
    if (!fut) {
      std::fprintf(stderr, "fenk_js_engine: cannot start an engine thread: %s\n",
                   fut.error().c_str());
      std::abort();
    }
    return std::move(*fut);
  }

  // Queues the job and starts a thread for it when none is idle. When no thread exists and
  // none can be started, nothing would ever run it: it is taken back and the system's
  // reason returned. A thread that cannot be started beside running ones leaves the job to
  // them.
  std::expected<std::future<void>, std::string> try_submit(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    auto fut = task.get_future();
    std::unique_lock lock(mu_);
    queue_.push_back(std::move(task));
    if (idle_ == 0 && threads_ < max_threads_) {
      if (int err = start_thread(); err != 0) {
        if (threads_ == 0) {
          queue_.pop_back();
          return std::unexpected(std::string(std::strerror(err)));
        }
      } else {
        ++threads_;
      }
    } else {
      cv_.notify_one();
    }
    return fut;
  }

  size_t max_threads() const { return max_threads_; }

 private:
  static void* thread_main(void* arg) {
    auto* self = static_cast<Pool*>(arg);
    t_engine_thread = true;
    t_stack_floor = compute_floor();
    self->loop();
    return nullptr;
  }

  // Starts one thread; 0, or the system's error number when it cannot.
  int start_thread() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kEngineStackBytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t tid;
    int err = pthread_create(&tid, &attr, &Pool::thread_main, this);
    pthread_attr_destroy(&attr);
    return err;
  }

  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      while (queue_.empty()) {
        ++idle_;
        cv_.wait(lock);
        --idle_;
      }
      auto task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::packaged_task<void()>> queue_;
  size_t threads_ = 0;
  size_t idle_ = 0;
  size_t max_threads_ = 2;
};

Pool& pool() {
  // Never destroyed: detached engine threads may still wait on it at exit.
  static Pool* p = new Pool();
  return *p;
}

// The job of run_on_fresh_engine_stack and what it threw, for the entry function of the
// context (makecontext passes no pointer portably).
struct StackJob {
  std::function<void()>* job;
  std::exception_ptr error;
};
thread_local StackJob* t_stack_job = nullptr;

void stack_job_entry() {
  StackJob* sj = t_stack_job;
  try {
    (*sj->job)();
  } catch (...) {
    sj->error = std::current_exception();
  }
}

}  // namespace

bool on_engine_thread() { return t_engine_thread; }

size_t engine_thread_count() { return pool().max_threads(); }

std::future<void> submit_to_engine_thread(std::function<void()> job) {
  return pool().submit(std::move(job));
}

void run_on_engine_thread(std::function<void()> job) {
  if (t_engine_thread) {
    job();
    return;
  }
  pool().submit(std::move(job)).get();
}

std::expected<void, std::string> try_run_on_engine_thread(std::function<void()> job) {
  if (t_engine_thread) {
    job();
    return {};
  }
  auto fut = pool().try_submit(std::move(job));
  if (!fut) return std::unexpected(std::move(fut.error()));
  fut->get();
  return {};
}

void run_on_fresh_engine_stack(std::function<void()> job) {
  if (t_engine_thread) {
    job();
    return;
  }
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // The stack as a thread's: kEngineStackBytes, committed as touched, a guard page below.
  const size_t total = kEngineStackBytes + page;
  void* mem = mmap(nullptr, total, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mem == MAP_FAILED) {
    run_on_engine_thread(std::move(job));
    return;
  }
  char* low = static_cast<char*>(mem) + page;
  ucontext_t caller;
  ucontext_t callee;
  if (mprotect(mem, page, PROT_NONE) != 0 || getcontext(&callee) != 0) {
    munmap(mem, total);
    run_on_engine_thread(std::move(job));
    return;
  }
  callee.uc_stack.ss_sp = low;
  callee.uc_stack.ss_size = kEngineStackBytes;
  callee.uc_link = &caller;
  makecontext(&callee, &stack_job_entry, 0);
  StackJob sj{&job, nullptr};
  StackJob* saved_job = t_stack_job;
  uintptr_t saved_floor = t_stack_floor;
  t_stack_job = &sj;
  t_engine_thread = true;
  // The same limit as an engine thread's: the headroom above the stack's low end.
  t_stack_floor = reinterpret_cast<uintptr_t>(low) + kHeadroom;
  int switched = swapcontext(&caller, &callee);
  t_engine_thread = false;
  t_stack_floor = saved_floor;
  t_stack_job = saved_job;
  munmap(mem, total);
  if (switched != 0) {
    run_on_engine_thread(std::move(job));
    return;
  }
  if (sj.error) std::rethrow_exception(sj.error);
}

uintptr_t detail::init_stack_floor() {
  t_stack_floor = compute_floor();
  return t_stack_floor;
}

}  // namespace fenk_js_engine

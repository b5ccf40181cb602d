#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace fenk_js_engine {

/// Stack size of every engine thread: reserved up front, committed as touched.
inline constexpr size_t kEngineStackBytes = 512u * 1024 * 1024;

/// Runs `job` on an engine thread from the shared pool and waits for it. Called from an
/// engine thread, it runs the job in place. Ends the process when no engine thread exists
/// and none can be started.
void run_on_engine_thread(std::function<void()> job);

/// As run_on_engine_thread, but when no engine thread exists and none can be started (the
/// system refuses the thread or its stack), the job is not run and the reason is returned.
std::expected<void, std::string> try_run_on_engine_thread(std::function<void()> job);

/// Runs `job` on the calling thread, switched onto a fresh stack of kEngineStackBytes (with
/// the engine threads' native-depth limit) that is unmapped afterwards; the calling thread
/// counts as an engine thread meanwhile. For a process that runs one job and nothing else
/// (the bench driver): no thread is started or woken. Called from an engine thread, it runs
/// the job in place; where no stack can be mapped, on the pool.
void run_on_fresh_engine_stack(std::function<void()> job);

/// Hands `job` to the shared pool without waiting; the future completes when it has run.
std::future<void> submit_to_engine_thread(std::function<void()> job);

/// Number of threads the shared pool may start (fixed at first use: the machine's cores,
/// at least 2).
size_t engine_thread_count();

/// Whether the calling thread is an engine thread.
bool on_engine_thread();

/// Runs `f` on an engine thread and returns its result.
template <class F>
auto on_engine_thread_call(F&& f) -> decltype(f()) {
  using R = decltype(f());
  if (on_engine_thread()) return f();
  std::optional<R> out;
  run_on_engine_thread([&] { out.emplace(f()); });
  return std::move(*out);
}

/// The native-depth guard: false when the stack pointer is within the headroom (2 MiB, 8 MiB
/// under sanitizers) of the calling thread's stack limit. Every recursive engine function
/// checks it, beside the engine's own counted limits. Inline: it runs on every evaluation
/// step.
namespace detail {
extern constinit thread_local uintptr_t t_stack_floor;
/// Computes the calling thread's limit on its first check.
uintptr_t init_stack_floor();
}  // namespace detail
inline bool native_stack_ok() {
  uintptr_t floor = detail::t_stack_floor;
  if (floor == 0) [[unlikely]]
    floor = detail::init_stack_floor();
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) > floor;
}
/// native_stack_ok with `spare` more bytes left above the headroom.
inline bool native_stack_ok(uintptr_t spare) {
  uintptr_t floor = detail::t_stack_floor;
  if (floor == 0) [[unlikely]]
    floor = detail::init_stack_floor();
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) > floor + spare;
}

}  // namespace fenk_js_engine

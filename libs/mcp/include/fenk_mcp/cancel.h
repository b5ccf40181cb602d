#pragma once
// The cancellation of work done for a peer: set once by whoever learns that the work is no
// longer wanted (the peer cancelled its request, its connection or session ended, the
// server is stopping) and seen by whoever does the work.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace fenk_mcp {

/// A flag that turns true once and stays so, with callbacks run when it does. Safe from
/// any thread. Work that polls reads `flag()`; work that waits registers `on_cancel`.
class CancelSignal : public std::enable_shared_from_this<CancelSignal> {
 public:
  /// Unregisters a callback when dropped. A callback that already started may still be
  /// running then (on the cancelling thread), so it must hold what it uses by shared or
  /// weak reference.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

   private:
    friend class CancelSignal;
    Subscription(std::weak_ptr<CancelSignal> signal, std::uint64_t id)
        : signal_(std::move(signal)), id_(id) {}
    void reset();
    std::weak_ptr<CancelSignal> signal_;
    std::uint64_t id_ = 0;
  };

  CancelSignal() = default;
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;

  /// A signal that is also cancelled as soon as any of `parents` is (at once when one of
  /// them already is). Null parents are skipped.
  static std::shared_ptr<CancelSignal> linked(
      std::initializer_list<std::shared_ptr<CancelSignal>> parents);

  /// Sets the flag and runs every registered callback once, on this thread. Later calls
  /// do nothing.
  void cancel();
  bool cancelled() const noexcept { return flag_.load(std::memory_order_acquire); }
  /// The flag itself, for work that reads it as it goes; valid while the signal lives.
  const std::atomic<bool>& flag() const noexcept { return flag_; }

  /// Runs `fn` once when the signal is cancelled; at once, on this thread, when it already
  /// is. The signal must be owned by a shared pointer.
  [[nodiscard]] Subscription on_cancel(std::function<void()> fn);

 private:
  void forget(std::uint64_t id);

  std::atomic<bool> flag_{false};
  std::mutex mu_;
  std::uint64_t next_id_ = 1;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks_;
  /// What links this signal to its parents.
  std::vector<Subscription> links_;
};

}  // namespace fenk_mcp

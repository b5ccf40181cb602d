#include "fenk_mcp/cancel.h"

#include <utility>

namespace fenk_mcp {

CancelSignal::Subscription::Subscription(Subscription&& other) noexcept
    : signal_(std::move(other.signal_)), id_(std::exchange(other.id_, 0)) {}

CancelSignal::Subscription& CancelSignal::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    signal_ = std::move(other.signal_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

CancelSignal::Subscription::~Subscription() { reset(); }

void CancelSignal::Subscription::reset() {
  if (id_ == 0) return;
  if (auto signal = signal_.lock()) signal->forget(id_);
  id_ = 0;
  signal_.reset();
}

std::shared_ptr<CancelSignal> CancelSignal::linked(
    std::initializer_list<std::shared_ptr<CancelSignal>> parents) {
  auto child = std::make_shared<CancelSignal>();
  std::weak_ptr<CancelSignal> weak = child;
  for (const auto& parent : parents) {
    if (!parent) continue;
    auto link = parent->on_cancel([weak] {
      if (auto c = weak.lock()) c->cancel();
    });
    std::lock_guard lock(child->mu_);
    child->links_.push_back(std::move(link));
  }
  return child;
}

void CancelSignal::cancel() {
  std::vector<std::pair<std::uint64_t, std::function<void()>>> run;
  {
    std::lock_guard lock(mu_);
    if (flag_.exchange(true, std::memory_order_acq_rel)) return;
    run.swap(callbacks_);
  }
  // Outside the lock: a callback may cancel, link or drop other signals.
  for (auto& [id, fn] : run) fn();
}

CancelSignal::Subscription CancelSignal::on_cancel(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (!flag_.load(std::memory_order_acquire)) {
      std::uint64_t id = next_id_++;
      callbacks_.emplace_back(id, std::move(fn));
      return Subscription(weak_from_this(), id);
    }
  }
  fn();
  return Subscription();
}

void CancelSignal::forget(std::uint64_t id) {
  std::function<void()> dropped;  // destroyed outside the lock
  std::lock_guard lock(mu_);
  for (auto it = callbacks_.begin(); it != callbacks_.end(); ++it) {
    if (it->first == id) {
      dropped = std::move(it->second);
      callbacks_.erase(it);
      break;
    }
  }
}

}  // namespace fenk_mcp

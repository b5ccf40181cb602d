#include "session_calls.h"

#include <vector>

namespace fenk_mcp::transport::streamable_http {

namespace asio = boost::asio;

SessionCalls::Call::Call(std::shared_ptr<SessionCalls> owner, RequestId id,
                         std::shared_ptr<CancelSignal> cancel)
    : owner_(std::move(owner)), id_(std::move(id)), cancel_(std::move(cancel)) {}

SessionCalls::Call::~Call() {
  std::lock_guard lock(owner_->mu_);
  for (auto [it, end] = owner_->open_.equal_range(id_); it != end; ++it) {
    if (it->second.lock() == cancel_) {
      owner_->open_.erase(it);
      break;
    }
  }
  // The running slot, if any, is given back after the lock, as the member goes.
}

std::unique_ptr<SessionCalls::Call> SessionCalls::open(const RequestId& id,
                                                       std::shared_ptr<CancelSignal> client_gone) {
  auto cancel = CancelSignal::linked({ended_, std::move(client_gone)});
  {
    std::lock_guard lock(mu_);
    open_.emplace(id, cancel);
  }
  return std::unique_ptr<Call>(new Call(shared_from_this(), id, std::move(cancel)));
}

asio::awaitable<bool> SessionCalls::admit(Call& call) {
  call.running_ = co_await slots_->acquire(call.cancel_);
  co_return call.running_.has_value();
}

void SessionCalls::cancel(const RequestId& id) {
  std::vector<std::shared_ptr<CancelSignal>> named;
  {
    std::lock_guard lock(mu_);
    for (auto [it, end] = open_.equal_range(id); it != end; ++it) {
      if (auto c = it->second.lock()) named.push_back(std::move(c));
    }
  }
  for (auto& c : named) c->cancel();
}

void SessionCalls::end() {
  // Every waiting call leaves the queue at once, before any running call can end and
  // hand its slot on; only then are the calls cancelled one by one.
  slots_->close();
  ended_->cancel();
}

bool SessionCalls::busy() const {
  std::lock_guard lock(mu_);
  return !open_.empty();
}

}  // namespace fenk_mcp::transport::streamable_http

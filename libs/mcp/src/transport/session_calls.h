#pragma once
// The tool calls of one Streamable HTTP session: how many run at once, the order in which
// the others wait, and the cancellation of each by its request id or by the session's end.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "fenk_mcp/cancel.h"
#include "fenk_mcp/fair_slots.h"
#include "fenk_mcp/frame.h"

namespace fenk_mcp::transport::streamable_http {

/// At most `kMaxRunning` admitted calls of one session run at once; later ones wait in
/// the session's own queue, first come first served, so that one session cannot take
/// every worker of the process. A call whose request is cancelled, whose client goes away
/// or whose session ends while it waits leaves the queue without running. Safe from any
/// thread; a call waits on the executor (a strand) of the task that admits it.
class SessionCalls : public std::enable_shared_from_this<SessionCalls> {
 public:
  static constexpr std::size_t kMaxRunning = 64;

  /// One request of the session, known by its id until it is dropped; dropping it gives
  /// back its running slot.
  class Call {
   public:
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call();
    /// Cancelled by the peer's "notifications/cancelled" for this id, by `client_gone`,
    /// or by the end of the session.
    const std::shared_ptr<CancelSignal>& cancel() const { return cancel_; }

   private:
    friend class SessionCalls;
    Call(std::shared_ptr<SessionCalls> owner, RequestId id, std::shared_ptr<CancelSignal> cancel);
    std::shared_ptr<SessionCalls> owner_;
    RequestId id_;
    std::shared_ptr<CancelSignal> cancel_;
    std::optional<FairSlots::Slot> running_;
  };

  /// Registers a request under its id. Its cancellation also follows `client_gone`.
  std::unique_ptr<Call> open(const RequestId& id, std::shared_ptr<CancelSignal> client_gone);
  /// Waits for a running slot for `call`; false (and no slot) when the call was cancelled
  /// first, or its waiting task was.
  boost::asio::awaitable<bool> admit(Call& call);
  /// Cancels every open request of the session with this id.
  void cancel(const RequestId& id);
  /// Ends the session: every open request is cancelled, and no call runs any more.
  void end();
  /// True while a request of the session is open.
  bool busy() const;
  /// Cancelled by `end`; the same object for the session's whole life.
  const std::shared_ptr<CancelSignal>& ended() const { return ended_; }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<CancelSignal> ended_ = std::make_shared<CancelSignal>();
  /// Closed by `end`: no call waits or starts any more.
  std::shared_ptr<FairSlots> slots_ = std::make_shared<FairSlots>(kMaxRunning);
  std::multimap<RequestId, std::weak_ptr<CancelSignal>> open_;
};

}  // namespace fenk_mcp::transport::streamable_http

#pragma once
// The Streamable HTTP session table: who owns each session, whether it finished its
// handshake, and the push buffer through which the tool server reaches it.

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fenk_mcp/method.h"

namespace fenk_mcp::transport::streamable_http {

class PushHub;
class SessionCalls;

/// A shared handle to one session table; copies are cheap and all see the same table.
/// Every operation is safe from any thread, takes the table's mutex only for a few map
/// operations and never suspends.
class StreamableSessions {
 public:
  /// The most sessions the table holds at once. At the cap `insert` ends the least
  /// recently used session without an open event stream to make room.
  static constexpr std::size_t kMaxSessions = 10'000;

  /// A handle to a new, empty table.
  StreamableSessions();

  /// Queues the notification `method` with `params` on the session's push buffer and
  /// wakes its event stream. True when the session exists (whether or not a stream is
  /// open), false when the table holds no such session.
  bool push_notification(const std::string& session_id, McpMethod method,
                         nlohmann::json params) const;

  /// Queues the compact JSON text of one notification frame on the session's push
  /// buffer and wakes its stream. False when the table holds no such session.
  bool push_frame_text(const std::string& session_id, std::string frame_text) const;

  /// What a request needs of a session it may use.
  struct View {
    std::shared_ptr<PushHub> hub;
    bool initialized = false;
    /// The session's open requests and running tool calls.
    std::shared_ptr<SessionCalls> calls;
  };

  /// Adds a session owned by `owner`, not yet initialized, with an empty push buffer.
  /// A full table first ends its least recently used session without an open stream or
  /// open request; false (and nothing added) when every session holds one.
  bool insert(const std::string& session_id, const std::string& owner) const;
  /// The session, when it exists and `owner` owns it; counts as a use of it.
  std::optional<View> find(const std::string& session_id, const std::string& owner) const;
  /// Marks the session initialized (a use of it); false when it does not exist or `owner`
  /// does not own it.
  bool mark_initialized(const std::string& session_id, const std::string& owner) const;
  /// Removes the session and cancels its open requests (calls waiting for a slot leave
  /// without running); false when it does not exist or `owner` does not own it.
  bool remove(const std::string& session_id, const std::string& owner) const;
  /// The number of sessions held.
  std::size_t size() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace fenk_mcp::transport::streamable_http

#pragma once
// Where the tool server hands its "tarv.gateway" notifications: the session table of the
// Streamable HTTP transport, seen through the one operation the server uses.

#include <nlohmann/json.hpp>
#include <string>

namespace tarv::server {

/// Delivers a notification to a caller's Streamable HTTP session. Shared by all request
/// tasks; implementations lock themselves and never block for long.
class SessionPush {
 public:
  virtual ~SessionPush() = default;
  /// Queues "notifications/message" with `params` on the session `session_id`. Whether the
  /// session exists or the frame reaches a stream is not reported.
  virtual void push_message(const std::string& session_id, nlohmann::json params) = 0;
};

}  // namespace tarv::server

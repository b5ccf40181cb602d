#pragma once
// The interface of a pluggable event I/O processor that carries BasicHTTP sends. None
// ships with the system: without one, BasicHTTP sends are delivered locally.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fenk_statecharts/data_model.h"

namespace fenk_statecharts::event_io {

/// What a BasicHTTP send hands to the processor: a non-empty target, the event name,
/// the parameters as (name, value) text pairs in send order, and an optional body.
struct HttpSendRequest {
  std::string target;
  std::string event;
  std::vector<std::pair<std::string, std::string>> params;
  std::optional<std::string> body;
};

/// A reply of the processor, which becomes an external event of the sending session.
struct HttpInboundEvent {
  std::string name;
  std::string raw;
  data_model::Value data;
};

/// A failure of the processor; the session only raises "error.communication".
struct EventIoError {
  std::string message;
};

/// Carries BasicHTTP sends and names where a session receives events. Shared by every
/// session of one tree, called one at a time, never re-entrantly.
class EventIo {
 public:
  virtual ~EventIo() = default;
  /// A short name of the processor, for diagnostics.
  virtual std::string processor_name() const = 0;
  /// The address at which session `session_id` receives events, when there is one.
  virtual std::optional<std::string> location(std::string_view session_id) = 0;
  /// Delivers one send: no reply, a reply event, or a failure.
  virtual std::expected<std::optional<HttpInboundEvent>, EventIoError> send(
      std::string_view session_id, const HttpSendRequest& request) = 0;
};

}  // namespace fenk_statecharts::event_io

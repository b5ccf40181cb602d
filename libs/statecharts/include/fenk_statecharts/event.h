#pragma once
// Run-time events and the two event queues of an interpreter session.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "fenk_statecharts/data_model.h"

namespace fenk_statecharts::event {

/// The origin class of an event; its text is what a script engine sees as the type.
enum class EventType : uint8_t { Internal, Platform, External };

/// "internal", "platform" or "external".
std::string_view event_type_text(EventType type);

/// One event.
struct Event {
  std::string name{};
  data_model::Value data{};  ///< null when there is no payload
  EventType type = EventType::External;
  std::string sendid{};              ///< for events produced by a send
  std::string invokeid{};            ///< for events from an invoked session
  std::optional<std::string> raw{};  ///< raw form received through an event I/O processor

  friend bool operator==(const Event&, const Event&) = default;
};

/// The internal and external first-in first-out queues. The queue owns its events; one
/// taken from the front belongs to the caller. Neither queue has a bound of its own.
struct EventQueue {
  std::deque<Event> internal{};
  std::deque<Event> external{};

  void push_internal(Event event) { internal.push_back(std::move(event)); }
  void push_external(Event event) { external.push_back(std::move(event)); }
};

}  // namespace fenk_statecharts::event

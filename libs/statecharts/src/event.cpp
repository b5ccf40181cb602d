/*
 * Maps each event type to its lowercase word; a value outside the enumerators also reads as
 * "external".
 */
#include "fenk_statecharts/event.h"

namespace fenk_statecharts::event {

std::string_view event_type_text(EventType type) {
  switch (type) {
    case EventType::Internal:
      return "internal";
    case EventType::Platform:
      return "platform";
    case EventType::External:
      return "external";
  }
  return "external";
}

}  // namespace fenk_statecharts::event

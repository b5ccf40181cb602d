/*
 * Turns failures into text, error values and events: debug_text prints an ExecutionError,
 * script_err wraps a ScriptError's display text, and platform_error_event makes a named Platform
 * event with null data.
 */
#include <fmt/format.h>

#include "fenk_common/quote.h"
#include "fenk_statecharts/execution.h"
#include "value_ops.h"

namespace fenk_statecharts::execution {

std::string ExecutionError::debug_text() const {
  // std::visit needs an overload for each alternative of form, so adding one without extending
  // Show fails to compile.
  struct Show {
    std::string operator()(const UnknownState& e) const {
      // Doubled braces print as single ones: id 7 gives UnknownState { id: StateId(7) }.
      return fmt::format("UnknownState {{ id: StateId({}) }}", e.id.value);
    }
    std::string operator()(const RunawayLoop& e) const {
      return fmt::format("RunawayLoop {{ macrosteps: {} }}", e.macrosteps);
    }
    std::string operator()(const Clock& e) const {
      return fmt::format("Clock {{ reason: {} }}", fenk_common::quoted(e.reason));
    }
    std::string operator()(const Snapshot& e) const {
      return fmt::format("Snapshot {{ reason: {} }}", fenk_common::quoted(e.reason));
    }
    std::string operator()(const Script& e) const {
      return fmt::format("Script {{ reason: {} }}", fenk_common::quoted(e.reason));
    }
    std::string operator()(const NoScriptEngine& e) const {
      return fmt::format("NoScriptEngine {{ datamodel: {} }}", fenk_common::quoted(e.datamodel));
    }
  };
  return std::visit(Show{}, form);
}

ExecutionError script_err(ScriptError error) {
  return ExecutionError{ExecutionError::Script{error.display()}};
}

Event platform_error_event(std::string name) {
  Event e;
  e.name = std::move(name);
  e.data = value_ops::null_value();
  e.type = event::EventType::Platform;
  return e;
}

}  // namespace fenk_statecharts::execution

#pragma once
// The interface of a pluggable evaluator for the "ecmascript" data model. No engine
// ships with the system: without one, a session runs the literal data models only.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fenk_statecharts/data_model.h"

namespace fenk_statecharts::script_engine {

using data_model::Value;

/// The failure of a script-engine operation, in one of four forms. `display()` is the
/// text that becomes the reason of the session's script error.
struct ScriptError {
  struct UnsupportedExpression {
    std::string expression;
    std::string detail;
  };
  struct UnboundVariable {
    std::string name;
  };
  struct EvalFailed {
    std::string message;
  };
  struct NotImplemented {
    std::string feature;
  };
  std::variant<UnsupportedExpression, UnboundVariable, EvalFailed, NotImplemented> form;

  /// "unsupported expression "x": detail", "unbound variable "x"", "eval failed: m" or
  /// "feature "f" is not implemented by this backend".
  std::string display() const;
};

template <class T>
using ScriptResult = std::expected<T, ScriptError>;

/// An expression and script evaluator bound to one session. Called from the thread
/// that drives the session, one operation at a time, never re-entrantly.
class ScriptEngine {
 public:
  virtual ~ScriptEngine() = default;
  /// A short name of the backend, for diagnostics.
  virtual std::string backend_name() const = 0;
  /// An independent copy of the engine and its variables, or null when the backend
  /// cannot copy itself (a session holding such an engine cannot be copied).
  virtual std::unique_ptr<ScriptEngine> clone() const { return nullptr; }

  /// Binds variable `name` to the value of `expr`, or to no value.
  virtual ScriptResult<void> bind_data(std::string_view name,
                                       std::optional<std::string_view> expr) = 0;
  /// Declares variable `name` from a content text (a document or a literal text).
  virtual ScriptResult<void> declare_from_content(std::string_view name,
                                                  std::string_view content) = 0;
  /// Prepares the session "session-<name>" of the chart `chart_name`.
  virtual ScriptResult<void> set_up_session(std::string_view session_id,
                                            std::string_view chart_name) = 0;
  /// Makes the event envelope (JSON text) the current event.
  virtual ScriptResult<void> set_current_event(std::string_view envelope_json) = 0;
  /// Tells the engine the document ids of the active states.
  virtual ScriptResult<void> set_active_names(const std::vector<std::string>& names) = 0;
  /// Registers an event I/O processor of `kind` reachable at `location`.
  virtual ScriptResult<void> register_io_processor(std::string_view kind,
                                                   std::string_view location) = 0;
  /// Evaluates a condition.
  virtual ScriptResult<bool> evaluate_condition(std::string_view expr) = 0;
  /// Evaluates an expression to a value.
  virtual ScriptResult<Value> evaluate_expression(std::string_view expr) = 0;
  /// Assigns the value of `expr` to `location`.
  virtual ScriptResult<void> assign(std::string_view location, std::string_view expr) = 0;
  /// Runs a script.
  virtual ScriptResult<void> run_script(std::string_view source) = 0;
};

}  // namespace fenk_statecharts::script_engine

#pragma once
// The workflow gate: a running SCXML statechart that sanctions a tool call only when
// the call's event moves the chart to another state.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fenk_statecharts/execution.h"
#include "workflow/workflow_gate.h"

namespace tarv::workflow {

/// One running session of a sanctioned-workflow chart. Single-threaded: the tool
/// server keeps it behind its own mutex. A refused or failed action leaves the session
/// exactly as it was before the action.
class Workflow final : public WorkflowGate {
 public:
  /// Parses, validates and starts the chart; "parse: ..." or "start: ..." on failure.
  static std::expected<Workflow, std::string> from_scxml(std::string_view text);

  /// The document id of the active leaf state with the lowest number that has one, or
  /// "unknown" when no active leaf state has an id.
  std::string current_state() const;

  /// Sends `action` to the chart as an external event and runs it to quiescence; the
  /// action is sanctioned only when the reported state changes.
  ActionOutcome try_action(std::string_view action) override;

 private:
  explicit Workflow(fenk_statecharts::execution::Interpreter session)
      : session_(std::move(session)) {}

  fenk_statecharts::execution::Interpreter session_;
  /// State number to (document id, true for leaf kinds: atomic, final, history).
  std::map<std::uint32_t, std::pair<std::optional<std::string>, bool>> names_;
};

}  // namespace tarv::workflow

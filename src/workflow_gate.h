#pragma once
// What the tool server needs of a sanctioned-action workflow: one operation that offers an
// action to the chart and says whether it moved it. The statechart-backed `Workflow`
// implements it; the server holds whichever gate is installed behind its own mutex.

#include <string>
#include <variant>

namespace tarv::workflow {

/// The action moved the chart; `state` is the new current state.
struct Advanced {
  std::string state;
};

/// The action was refused; `state` is the current state, unchanged.
struct Rejected {
  std::string state;
};

/// The answer to one offered action.
using ActionOutcome = std::variant<Advanced, Rejected>;

/// A running workflow that sanctions or refuses actions. Not thread-safe: the tool server
/// calls it under its own mutex, one action at a time.
class WorkflowGate {
 public:
  virtual ~WorkflowGate() = default;
  /// Offers `action` (a tool name) to the workflow; sanctioned only when it changes the
  /// reported state.
  virtual ActionOutcome try_action(const std::string& action) = 0;
};

}  // namespace tarv::workflow

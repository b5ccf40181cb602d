#pragma once
// What the tool server needs of a sanctioned-action workflow: one operation that offers an
// action to the chart and says whether it moved it. The statechart-backed `Workflow`
// implements it; the server holds whichever gate is installed behind its own mutex.

#include <string>
#include <string_view>

namespace tarv::workflow {

/// The answer to one action: `Advanced` to the new current state, or `Rejected` in the
/// current state, unchanged.
struct ActionOutcome {
  enum class Kind { Advanced, Rejected };
  Kind kind = Kind::Rejected;
  std::string state;

  bool advanced() const { return kind == Kind::Advanced; }
};

/// A running workflow that sanctions or refuses actions. Not thread-safe: the tool server
/// calls it under its own mutex, one action at a time.
class WorkflowGate {
 public:
  virtual ~WorkflowGate() = default;
  /// Offers `action` (a tool name) to the workflow; sanctioned only when it changes the
  /// reported state.
  virtual ActionOutcome try_action(std::string_view action) = 0;
};

}  // namespace tarv::workflow

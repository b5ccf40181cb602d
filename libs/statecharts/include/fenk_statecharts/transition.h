#pragma once
// Transitions between states.

#include <optional>
#include <string>
#include <vector>

#include "fenk_statecharts/action.h"
#include "fenk_statecharts/guard.h"
#include "fenk_statecharts/state_id.h"

namespace fenk_statecharts::chart {

/// One transition of a state.
struct Transition {
  /// The event attribute as written (descriptors separated by white space); absent for an
  /// eventless transition, which differs from an empty text.
  std::optional<std::string> event{};
  Guard cond{};                    ///< Guard::Always when the transition has none
  std::vector<StateId> targets{};  ///< document order; empty for a targetless transition
  bool internal = false;           ///< type "internal"
  std::vector<Action> actions;

  friend bool operator==(const Transition&, const Transition&) = default;
};

}  // namespace fenk_statecharts::chart

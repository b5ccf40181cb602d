#pragma once
// What a running session remembers about its states between microsteps.

#include <map>
#include <set>

#include "fenk_statecharts/chart.h"

namespace fenk_statecharts::configuration {

using chart::StateId;

/// The active states (ancestors included, ascending), the value last recorded for
/// each history pseudo-state, and the parallel states whose completion event has
/// been raised since they were last entered.
struct Configuration {
  std::set<StateId> active;
  std::map<StateId, std::set<StateId>> history;
  std::set<StateId> completed_parallels;
};

}  // namespace fenk_statecharts::configuration

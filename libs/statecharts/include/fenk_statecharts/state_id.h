#pragma once
// State numbers of a chart.

#include <compare>
#include <cstdint>
#include <string>

namespace fenk_statecharts::chart {

/// A state's number within its chart (documents number states 1, 2, 3 in reading
/// order). Orders by value; 0 is a valid number for charts built by other means.
struct StateId {
  uint32_t value = 0;

  friend auto operator<=>(StateId, StateId) = default;
};

/// The diagnostic form: `StateId(3)`.
std::string debug_text(StateId id);

}  // namespace fenk_statecharts::chart

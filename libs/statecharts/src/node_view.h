#pragma once
// The node kinds as an enumeration, so that the interpreter can switch over them, and
// the few queries on kinds that several algorithms share.

#include "fenk_statecharts/chart.h"

namespace fenk_statecharts::node_view {

using chart::StateNode;

/// The kind of a state node, in the model's tag order.
enum class Kind { Atomic, Compound, Parallel, Final, History };

/// The node's kind.
inline Kind kind(const StateNode& node) { return static_cast<Kind>(node.kind.index()); }

/// True for compound and parallel states.
inline bool is_container(const StateNode& node) { return node.is_compound() || node.is_parallel(); }

/// True for the states the microstep selects transitions for: atomic and final.
inline bool is_leaf(const StateNode& node) { return node.is_atomic() || node.is_final(); }

}  // namespace fenk_statecharts::node_view

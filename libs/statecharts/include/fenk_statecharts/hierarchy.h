#pragma once
// The shape of a chart's state tree as the interpreter walks it: parents, compound
// states, ancestors, descendants, and the states a transition exits and enters.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "fenk_statecharts/chart.h"

namespace fenk_statecharts::hierarchy {

using chart::StateId;

using chart::Chart;

/// Parent relation and compound-state set of one chart, built once per session. A state
/// without a parent is a child of the document root. Parallel states are parents but
/// never compound, so they are never a least common compound ancestor.
struct Hierarchy {
  std::map<StateId, StateId> parent;
  std::set<StateId> compound;

  /// Builds the table from the chart's container states; never fails.
  static Hierarchy build(const Chart& chart);

  /// Proper ancestors of `id`, nearest first; empty for a top-level or unknown state.
  static std::vector<StateId> ancestors(const Hierarchy& hierarchy, StateId id);

  /// The least common compound proper ancestor of every state of the list; nothing for
  /// the document root and for an empty list.
  static std::optional<StateId> lcca(const Hierarchy& hierarchy, std::span<const StateId> states);

  /// Appends every descendant of `id` to `out` in pre-order (children order, each
  /// child followed by its own descendants); nothing for other kinds or unknown numbers.
  static void walk_descendants(const Chart& chart, StateId id, std::vector<StateId>& out);
};

/// The active states that a transition from `source` to `targets` exits, in exit order
/// (descending state number). A targetless transition exits nothing.
std::vector<StateId> compute_exit_set(const Chart& chart, const Hierarchy& hierarchy,
                                      const std::set<StateId>& active, StateId source,
                                      std::span<const StateId> targets, bool internal);

/// The states from the transition's domain down to each target, targets included, in
/// entry order; each state listed once, at its first appearance.
std::vector<StateId> compute_entry_set(const Hierarchy& hierarchy, std::span<const StateId> targets,
                                       StateId source);

/// The states put in depth order: more proper ancestors first, ties keep their order.
std::vector<StateId> depth_order(const Hierarchy& hierarchy, std::vector<StateId> states);

}  // namespace fenk_statecharts::hierarchy

/*
 * Collects the parts of a chart and releases them as a `Chart` once its checks pass. The setters
 * store their argument unchecked and return the builder for chaining, so a state may refer to one
 * that is added later. `build()` then tests the initial state, duplicate numbers, transition
 * targets and the state tree in that order, stopping at the first failure. A failure is a
 * `ChartError` holding the state numbers involved, which `text()` and `debug_text()` turn into
 * messages.
 */
#include "fenk_statecharts/chart_builder.h"

#include <fmt/core.h>

#include <algorithm>
#include <set>

// GCC 12 takes the copy of an error variant whose active member is empty for a read of
// uninitialized bytes.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace fenk_statecharts::chart {
namespace {

std::string d(StateId id) { return debug_text(id); }

bool has(const Chart& chart, StateId id) { return chart.states.contains(id); }

// Whether `target` is a descendant of the compound with these children. Walks an explicit
// stack so that deep or cyclic child lists (charts built by other means) cannot recurse
// without bound.
bool is_descendant(const Chart& chart, const std::vector<StateId>& children, StateId target) {
  // With children {2}, where 2 is a compound holding {3}, a search for 3 pops 2, pushes 3, then
  // pops 3 and succeeds. The search starts from the children, so the compound itself does not
  // count as its own descendant unless a cycle leads back to it.
  std::vector<StateId> stack = children;
  std::set<StateId> taken;
  while (!stack.empty()) {
    // Copied by value, because `pop_back` ends the life of the element that `back()` refers to.
    StateId next = stack.back();
    stack.pop_back();
    // A number already taken is not expanded again, so a cycle such as 2, 3, 2 still empties the
    // stack.
    if (!taken.insert(next).second) continue;
    if (next == target) return true;
    // A child number may have no node yet at this point: `check_structure` tests the children
    // after the initial states. Such a number can match the target but leads no further.
    const StateNode* node = chart.state(next);
    if (node != nullptr && (node->is_compound() || node->is_parallel())) {
      const auto& more = node->children();
      stack.insert(stack.end(), more.begin(), more.end());
    }
  }
  return false;
}

// Reports the first target that has no node, going through the states by number and each state's
// transitions in their stored order. Default targets of histories are tested in `check_structure`
// instead.
std::expected<void, ChartError> check_targets(const Chart& chart) {
  for (const auto& [id, node] : chart.states) {
    if (!(node.is_atomic() || node.is_compound() || node.is_parallel())) continue;
    for (const auto& transition : node.transitions()) {
      for (StateId target : transition.targets) {
        if (!has(chart, target))
          return std::unexpected(ChartError{ChartError::MissingTarget{id, target}});
      }
    }
  }
  return {};
}

// Checks the references that hold the tree together: initial states and children of compounds,
// regions of parallels, and default targets of histories. Within a compound the initial states
// come first, so when both an initial state and a child are wrong, the error names the initial
// state.
std::expected<void, ChartError> check_structure(const Chart& chart) {
  for (const auto& [id, node] : chart.states) {
    if (const auto* compound = std::get_if<StateNode::Compound>(&node.kind)) {
      if (!has(chart, compound->initial)) {
        return std::unexpected(ChartError{ChartError::InitialMissing{id, compound->initial}});
      }
      // Joins the compound's own initial state with the further ones recorded in
      // `initial_targets`, dropping repeats: initial 4 with targets {4, 6} gives {4, 6}. The
      // compound's own initial stays first and is therefore tested first.
      std::vector<StateId> initial_set{compound->initial};
      if (auto it = chart.initial_targets.find(id); it != chart.initial_targets.end()) {
        for (StateId extra : it->second) {
          if (std::find(initial_set.begin(), initial_set.end(), extra) == initial_set.end()) {
            initial_set.push_back(extra);
          }
        }
      }
      for (StateId member : initial_set) {
        // An initial state may lie deeper than a direct child, for instance inside a region of a
        // parallel child, so the whole subtree is searched and not just `children`.
        if (!is_descendant(chart, compound->children, member)) {
          return std::unexpected(ChartError{ChartError::InitialNotChild{id, member}});
        }
      }
      for (StateId child : compound->children) {
        if (!has(chart, child))
          return std::unexpected(ChartError{ChartError::ChildMissing{id, child}});
      }
    } else if (const auto* parallel = std::get_if<StateNode::Parallel>(&node.kind)) {
      for (StateId region : parallel->children) {
        if (!has(chart, region))
          return std::unexpected(ChartError{ChartError::RegionMissing{id, region}});
      }
    } else if (const auto* history = std::get_if<StateNode::History>(&node.kind)) {
      // A history entered for the first time goes to its default target; without one the
      // parent would be left with no active child.
      if (!has(chart, history->default_target)) {
        return std::unexpected(ChartError{ChartError::HistoryWithoutDefault{id}});
      }
    }
  }
  return {};
}

}  // namespace

std::string default_datamodel() { return "fenk-typed"; }
std::string default_binding() { return "early"; }

// The last branch has no type test and serves `HistoryWithoutDefault`. A form added to the variant
// without its own branch would land there, and fails to compile unless it has a `history` member.
std::string ChartError::text() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoInitial>) {
          return "no top-level initial state declared";
        } else if constexpr (std::is_same_v<T, InitialNotInStates>) {
          return fmt::format("initial state {} not in states map", d(e.initial));
        } else if constexpr (std::is_same_v<T, MissingTarget>) {
          return fmt::format("transition from {} targets missing state {}", d(e.source),
                             d(e.target));
        } else if constexpr (std::is_same_v<T, InitialMissing>) {
          return fmt::format("compound {} initial {} not in states", d(e.compound), d(e.initial));
        } else if constexpr (std::is_same_v<T, InitialNotChild>) {
          return fmt::format("compound {} initial {} is not one of its children", d(e.compound),
                             d(e.initial));
        } else if constexpr (std::is_same_v<T, ChildMissing>) {
          return fmt::format("compound {} child {} not in states", d(e.compound), d(e.child));
        } else if constexpr (std::is_same_v<T, RegionMissing>) {
          return fmt::format("parallel {} region {} not in states", d(e.parallel), d(e.region));
        } else if constexpr (std::is_same_v<T, DuplicateStateId>) {
          return fmt::format("state id {} declared more than once", d(e.id));
        } else {
          return fmt::format("history {} has no default transition target", d(e.history));
        }
      },
      kind);
}

std::string ChartError::debug_text() const {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, NoInitial>) {
          return "NoInitial";
        } else if constexpr (std::is_same_v<T, InitialNotInStates>) {
          // Doubled braces print as single ones, giving for example `InitialNotInStates { initial:
          // StateId(3) }`.
          return fmt::format("InitialNotInStates {{ initial: {} }}", d(e.initial));
        } else if constexpr (std::is_same_v<T, MissingTarget>) {
          return fmt::format("MissingTarget {{ source: {}, target: {} }}", d(e.source),
                             d(e.target));
        } else if constexpr (std::is_same_v<T, InitialMissing>) {
          return fmt::format("InitialMissing {{ compound: {}, initial: {} }}", d(e.compound),
                             d(e.initial));
        } else if constexpr (std::is_same_v<T, InitialNotChild>) {
          return fmt::format("InitialNotChild {{ compound: {}, initial: {} }}", d(e.compound),
                             d(e.initial));
        } else if constexpr (std::is_same_v<T, ChildMissing>) {
          return fmt::format("ChildMissing {{ compound: {}, child: {} }}", d(e.compound),
                             d(e.child));
        } else if constexpr (std::is_same_v<T, RegionMissing>) {
          return fmt::format("RegionMissing {{ parallel: {}, region: {} }}", d(e.parallel),
                             d(e.region));
        } else if constexpr (std::is_same_v<T, DuplicateStateId>) {
          return fmt::format("DuplicateStateId {{ id: {} }}", d(e.id));
        } else {
          return fmt::format("HistoryWithoutDefault {{ history: {} }}", d(e.history));
        }
      },
      kind);
}

ChartBuilder::ChartBuilder(std::string name) {
  chart_.name = std::move(name);
  // Preset here so that callers may overwrite them before `build()`; a value they leave empty
  // falls back to the same default there.
  datamodel = default_datamodel();
  binding = default_binding();
}

// Adds a node under its own number. A repeated number replaces the earlier node and is also
// recorded, since the map alone would no longer show the repeat when `build()` runs.
ChartBuilder& ChartBuilder::state(StateNode node) {
  StateId id = node.id();
  auto [it, inserted] = chart_.states.try_emplace(id, std::move(node));
  if (!inserted) {
    // The node is still intact here: `try_emplace` does not move from its arguments when the key
    // already exists.
    it->second = std::move(node);
    duplicate_ids_.push_back(id);
  }
  return *this;
}

ChartBuilder& ChartBuilder::data_decls(std::vector<DataDecl> list) {
  chart_.data_decls = std::move(list);
  return *this;
}

ChartBuilder& ChartBuilder::data_model(data_model::DataModel model) {
  chart_.data_model = std::move(model);
  return *this;
}

ChartBuilder& ChartBuilder::init_scripts(std::vector<std::string> list) {
  chart_.init_scripts = std::move(list);
  return *this;
}

ChartBuilder& ChartBuilder::initial_content(std::map<StateId, std::vector<Action>> map) {
  chart_.initial_content = std::move(map);
  return *this;
}

ChartBuilder& ChartBuilder::initial_targets(std::map<StateId, std::vector<StateId>> map) {
  chart_.initial_targets = std::move(map);
  return *this;
}

ChartBuilder& ChartBuilder::state_data_decls(std::map<StateId, std::vector<DataDecl>> map) {
  chart_.state_data_decls = std::move(map);
  return *this;
}

// Callable only on an rvalue, because success moves the contents out of the builder. All checks
// run before the first move.
std::expected<Chart, ChartError> ChartBuilder::build() && {
  if (!initial) return std::unexpected(ChartError{ChartError::NoInitial{}});
  if (!duplicate_ids_.empty()) {
    // Only the first repeat is reported: adding 3, 5, 5, 3 records 5 and then 3, and the error
    // names 5.
    return std::unexpected(ChartError{ChartError::DuplicateStateId{duplicate_ids_.front()}});
  }
  if (!has(chart_, *initial)) {
    return std::unexpected(ChartError{ChartError::InitialNotInStates{*initial}});
  }
  // Runs before the structure check, so a chart with both a missing transition target and a broken
  // tree reports the target.
  if (auto ok = check_targets(chart_); !ok) return std::unexpected(ok.error());
  if (auto ok = check_structure(chart_); !ok) return std::unexpected(ok.error());

  Chart chart = std::move(chart_);
  chart.initial = *initial;
  chart.datamodel = datamodel.empty() ? default_datamodel() : std::move(datamodel);
  chart.binding = binding.empty() ? default_binding() : std::move(binding);
  chart.initial_states = std::move(initial_states);
  return chart;
}

}  // namespace fenk_statecharts::chart

/*
 * Answers questions about the states of a chart: how a number prints, which number is free next,
 * which node a number stands for, and what a node holds whatever its kind. The node accessors
 * visit the `kind` variant, and kinds that lack a list give a shared empty one, so callers can
 * loop over any node without testing its kind.
 */
#include "fenk_statecharts/chart.h"

#include <fmt/core.h>

namespace fenk_statecharts::chart {

std::string debug_text(StateId id) { return fmt::format("StateId({})", id.value); }

StateId Chart::next_state_id() const {
  if (states.empty()) return StateId{1};
  // The last key is the largest: states 1, 2 and 7 give 8, and gaps are not refilled.
  return StateId{states.rbegin()->first.value + 1u};
}

const StateNode* Chart::state(StateId id) const {
  auto it = states.find(id);
  return it == states.end() ? nullptr : &it->second;
}

namespace {
// These live at namespace scope because the accessors return references, which must outlive the
// call.
const std::vector<Action> kNoActions;
const std::vector<Transition> kNoTransitions;
const std::vector<InvokeSpec> kNoInvokes;
const std::vector<StateId> kNoChildren;
}  // namespace

StateId StateNode::id() const {
  return std::visit([](const auto& n) { return n.id; }, kind);
}

const std::optional<std::string>& StateNode::name() const {
  return std::visit([](const auto& n) -> const std::optional<std::string>& { return n.name; },
                    kind);
}

const std::vector<Action>& StateNode::on_entry() const {
  return std::visit(
      [](const auto& n) -> const std::vector<Action>& {
        // Chosen at compile time for each kind. Renaming the field in one kind would still compile
        // and silently give the empty list.
        if constexpr (requires { n.on_entry; }) {
          return n.on_entry;
        } else {
          return kNoActions;
        }
      },
      kind);
}

const std::vector<Action>& StateNode::on_exit() const {
  return std::visit(
      [](const auto& n) -> const std::vector<Action>& {
        if constexpr (requires { n.on_exit; }) {
          return n.on_exit;
        } else {
          return kNoActions;
        }
      },
      kind);
}

const std::vector<Transition>& StateNode::transitions() const {
  return std::visit(
      [](const auto& n) -> const std::vector<Transition>& {
        if constexpr (requires { n.transitions; }) {
          return n.transitions;
        } else {
          return kNoTransitions;
        }
      },
      kind);
}

const std::vector<InvokeSpec>& StateNode::invokes() const {
  return std::visit(
      [](const auto& n) -> const std::vector<InvokeSpec>& {
        if constexpr (requires { n.invokes; }) {
          return n.invokes;
        } else {
          return kNoInvokes;
        }
      },
      kind);
}

const std::vector<StateId>& StateNode::children() const {
  return std::visit(
      [](const auto& n) -> const std::vector<StateId>& {
        if constexpr (requires { n.children; }) {
          return n.children;
        } else {
          return kNoChildren;
        }
      },
      kind);
}

}  // namespace fenk_statecharts::chart

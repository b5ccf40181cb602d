// Entering and exiting states, history expansion and completion events.

#include <algorithm>

#include "fenk_statecharts/execution.h"
#include "node_view.h"
#include "value_ops.h"

namespace fenk_statecharts::execution {

namespace nv = node_view;

namespace {

ExecutionError unknown(StateId id) { return ExecutionError{ExecutionError::UnknownState{id}}; }

// The entry list for `targets` below `domain` (the document root when absent): each
// target's ancestors from the outermost down, then the target, without the domain;
// every state once, at its first appearance.
std::vector<StateId> entry_list_below(const Hierarchy& h, std::optional<StateId> domain,
                                      std::span<const StateId> targets) {
  std::vector<StateId> out;
  auto add = [&](StateId s) {
    // Only the domain itself is dropped. Ancestors above it stay in the list, and enter_target_set
    // passes over those that are already active.
    if (domain && s == *domain) return;
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  for (StateId t : targets) {
    // The ancestors are walked in reverse so that parents come before children. With target a1
    // inside a, and a inside the domain, the list is a, a1.
    const auto anc = Hierarchy::ancestors(h, t);
    for (auto it = anc.rbegin(); it != anc.rend(); ++it) add(*it);
    add(t);
  }
  return out;
}

// Uses the state's name, or its number when it has none: an unnamed state 7 gives done.state.7.
std::string done_name(const chart::StateNode& node, StateId id) {
  const auto& n = node.name();
  return "done.state." + (n ? *n : std::to_string(id.value));
}

}  // namespace

// Exit actions run while the state is still active, so they can observe it as such. If they fail,
// the error is returned and the state stays in the configuration.
ExecResult<> Interpreter::exit_state(StateId id) {
  const auto* node = chart_->state(id);
  if (node == nullptr) return std::unexpected(unknown(id));
  if (auto r = run_action_block(node->on_exit()); !r) return r;
  // Forgetting the completion lets check_parallel_completion report this state again after it is
  // re-entered.
  if (nv::kind(*node) == nv::Kind::Parallel) configuration_.completed_parallels.erase(id);
  invoked_.erase(id);
  configuration_.active.erase(id);
  return {};
}

// Enters a state together with its default descendants: a compound state goes on to its initial
// content and a parallel one to each region. The state is marked active before its own actions
// run, and the first failing action block ends the entry with the states entered so far left
// active.
ExecResult<> Interpreter::enter_state(StateId id) {
  const auto* node = chart_->state(id);
  if (node == nullptr) return std::unexpected(unknown(id));
  configuration_.active.insert(id);
  // A binding problem is raised as an error for the chart to handle and does not stop the entry.
  if (bind_late(id)) raise_error_execution();
  switch (nv::kind(*node)) {
    case nv::Kind::Atomic:
      if (auto r = run_action_block(node->on_entry()); !r) return r;
      return start_invokes(id, node->invokes());
    case nv::Kind::Compound: {
      if (auto r = run_action_block(node->on_entry()); !r) return r;
      if (auto r = start_invokes(id, node->invokes()); !r) return r;
      // Initial content runs after the state's own entry actions and before any child is entered.
      if (auto it = chart_->initial_content.find(id); it != chart_->initial_content.end()) {
        if (auto r = run_action_block(it->second); !r) return r;
      }
      // Explicit initial targets may be several or lie deeper than direct children, so they go
      // through the list that fills in the states between. They replace the single initial child
      // used below.
      if (auto it = chart_->initial_targets.find(id); it != chart_->initial_targets.end()) {
        const std::vector<StateId> targets = it->second;
        return enter_target_set(entry_list_below(hierarchy_, id, targets), targets);
      }
      const StateId initial = std::get<chart::StateNode::Compound>(node->kind).initial;
      const auto* inode = chart_->state(initial);
      if (inode == nullptr) return std::unexpected(unknown(initial));
      if (const auto* h = std::get_if<chart::StateNode::History>(&inode->kind)) {
        auto rec = configuration_.history.find(initial);
        // The history's default actions belong to its default path, so they are skipped when a
        // non-empty record will be restored instead.
        const bool recorded = rec != configuration_.history.end() && !rec->second.empty();
        if (!recorded && !h->default_actions.empty()) {
          if (auto r = run_action_block(h->default_actions); !r) return r;
        }
      }
      const StateId one[] = {initial};
      // A history state stands for other states, so it is replaced by the recorded states or its
      // default target before entry.
      auto targets = expand_history_targets(one);
      if (!targets) return std::unexpected(std::move(targets.error()));
      return enter_target_set(entry_list_below(hierarchy_, id, *targets), *targets);
    }
    case nv::Kind::Parallel: {
      if (auto r = run_action_block(node->on_entry()); !r) return r;
      if (auto r = start_invokes(id, node->invokes()); !r) return r;
      const auto kids = node->children();
      const std::vector<StateId> regions(kids.begin(), kids.end());
      for (StateId region : regions) {
        if (auto r = enter_state(region); !r) return r;
      }
      return {};
    }
    case nv::Kind::Final: {
      if (auto r = run_action_block(node->on_entry()); !r) return r;
      const auto& f = std::get<chart::StateNode::Final>(node->kind);
      // Runs after the final state's entry actions, so expressions in its done data see what those
      // actions changed.
      emit_done_state_event(id, f.done_content, f.done_content_expr, f.done_params);
      return {};
    }
    case nv::Kind::History:
      return {};
  }
  return {};
}

// With no domain, the list starts from the outermost ancestors.
ExecResult<> Interpreter::enter_initial_target_set(std::span<const StateId> targets) {
  return enter_target_set(entry_list_below(hierarchy_, std::nullopt, targets), targets);
}

// Works in two passes. The first activates the states leading to the targets, without following
// their initial children; the second enters each target in full. For target b2 in region b of
// parallel p, with sibling region a, the list is p, b, b2: p is activated, a is entered by
// default, b is activated, then b2 is entered.
ExecResult<> Interpreter::enter_target_set(std::span<const StateId> entry_list,
                                           std::span<const StateId> targets) {
  auto is_target = [&](StateId s) {
    return std::find(targets.begin(), targets.end(), s) != targets.end();
  };
  for (StateId s : entry_list) {
    // Targets wait for the second pass; marking one active here would make that pass skip it, and
    // its default children would never be entered.
    if (is_target(s) || configuration_.active.contains(s)) continue;
    const auto* node = chart_->state(s);
    if (node == nullptr) return std::unexpected(unknown(s));
    configuration_.active.insert(s);
    if (auto r = run_entry_actions(s); !r) return r;
    if (nv::kind(*node) == nv::Kind::Parallel) {
      for (StateId region : node->children()) {
        // A region in the list lies on the way to a target or is one. Entering it by default here
        // would also activate its initial child, which may not be the requested one.
        const bool listed =
            std::find(entry_list.begin(), entry_list.end(), region) != entry_list.end();
        if (listed || configuration_.active.contains(region)) continue;
        if (auto r = enter_state(region); !r) return r;
      }
    }
  }
  for (StateId t : targets) {
    // Entering an earlier target may already have reached this one as a default descendant.
    if (configuration_.active.contains(t)) continue;
    if (auto r = enter_state(t); !r) return r;
  }
  return {};
}

// Ordinary targets pass through unchanged. A history target with a non-empty record may become
// several states, and without one it becomes its single default target, which is not expanded
// again.
ExecResult<std::vector<StateId>> Interpreter::expand_history_targets(
    std::span<const StateId> targets) const {
  std::vector<StateId> out;
  for (StateId t : targets) {
    const auto* node = chart_->state(t);
    if (node == nullptr) return std::unexpected(unknown(t));
    const auto* h = std::get_if<chart::StateNode::History>(&node->kind);
    if (h == nullptr) {
      out.push_back(t);
      continue;
    }
    auto rec = configuration_.history.find(t);
    if (rec != configuration_.history.end() && !rec->second.empty()) {
      out.insert(out.end(), rec->second.begin(), rec->second.end());
    } else {
      out.push_back(h->default_target);
    }
  }
  return out;
}

// Queues the completion event of the parent, not of the final state itself, and only when that
// parent is compound; regions of a parallel state are handled by check_parallel_completion.
// Parameters take precedence over the content expression, and that over literal content.
void Interpreter::emit_done_state_event(StateId id, const std::optional<Value>& content,
                                        const std::optional<std::string>& content_expr,
                                        std::span<const chart::SendParam> params) {
  auto p = hierarchy_.parent.find(id);
  if (p == hierarchy_.parent.end()) return;
  const StateId parent = p->second;
  if (!hierarchy_.compound.contains(parent)) return;
  const auto* pnode = chart_->state(parent);
  if (pnode == nullptr) return;
  Event done;
  done.name = done_name(*pnode, parent);
  done.type = event::EventType::Internal;
  done.data = value_ops::null_value();
  if (!params.empty() && engine_) {
    std::map<std::string, Value> entries;
    bool failed = false;
    // The first failing parameter discards all entries, but the event is still queued, with null
    // data. A repeated name keeps its last value.
    for (const auto& param : params) {
      auto v = engine_->evaluate_expression(param.expr);
      if (!v) {
        raise_error_execution();
        failed = true;
        break;
      }
      entries.insert_or_assign(param.name, std::move(*v));
    }
    if (!failed) done.data = value_ops::object_value(std::move(entries));
  } else if (!params.empty()) {
    done.data = value_ops::object_value({});
  } else if (content_expr) {
    if (engine_) {
      auto v = engine_->evaluate_expression(*content_expr);
      if (v) {
        done.data = std::move(*v);
      } else {
        raise_error_execution();
      }
    }
  } else if (content) {
    done.data = *content;
  }
  queue_.push_internal(std::move(done));
}

// A parallel state is complete when each child is an active final state or has one among its
// descendants. Completion is queued once, then suppressed until exit_state clears the marker. A
// parallel state without children counts as complete at the first check.
void Interpreter::check_parallel_completion() {
  std::vector<StateId> complete;
  for (StateId id : configuration_.active) {
    if (configuration_.completed_parallels.contains(id)) continue;
    const auto* node = chart_->state(id);
    if (node == nullptr || nv::kind(*node) != nv::Kind::Parallel) continue;
    bool all_done = true;
    for (StateId child : node->children()) {
      const auto* cnode = chart_->state(child);
      bool done = false;
      if (cnode != nullptr && nv::kind(*cnode) != nv::Kind::History) {
        auto final_active = [&](StateId s) {
          const auto* n = chart_->state(s);
          return n != nullptr && nv::kind(*n) == nv::Kind::Final &&
                 configuration_.active.contains(s);
        };
        done = final_active(child);
        if (!done) {
          std::vector<StateId> desc;
          Hierarchy::walk_descendants(*chart_, child, desc);
          done = std::any_of(desc.begin(), desc.end(), final_active);
        }
      }
      if (!done) {
        all_done = false;
        break;
      }
    }
    if (all_done) complete.push_back(id);
  }
  // Events are queued after the scan, so every parallel state is judged against the same
  // configuration.
  for (StateId id : complete) {
    configuration_.completed_parallels.insert(id);
    Event done;
    done.name = done_name(*chart_->state(id), id);
    done.type = event::EventType::Internal;
    done.data = value_ops::null_value();
    queue_.push_internal(std::move(done));
  }
}

}  // namespace fenk_statecharts::execution

// One microstep: select the enabled transitions, drop conflicting ones, record history,
// exit, run the transitions' content, enter, and check parallel completion.

#include <algorithm>

#include "fenk_statecharts/execution.h"
#include "fenk_statecharts/matching.h"
#include "node_view.h"

namespace fenk_statecharts::execution {

namespace nv = node_view;

// An absent event asks for an eventless step. The result is false when no transition is enabled,
// in which case nothing is exited or entered, and true once a step has been taken.
ExecResult<bool> Interpreter::process_event(std::optional<Event> event) {
  auto selected = select_transitions(event);
  if (!selected) return std::unexpected(std::move(selected.error()));
  if (selected->empty()) return false;
  return take_transitions(std::move(*selected));
}

// The exit set is empty for a transition without targets, so it never conflicts with another. A
// failed history expansion also gives an empty set here; take_transitions repeats the expansion
// and returns the error.
std::vector<StateId> Interpreter::conflict_exit_set(const Selected& t) const {
  if (t.transition.targets.empty()) return {};
  auto expanded = expand_history_targets(t.transition.targets);
  if (!expanded) return {};
  return hierarchy::compute_exit_set(*chart_, hierarchy_, configuration_.active, t.source,
                                     *expanded, t.transition.internal);
}

ExecResult<std::vector<Interpreter::Selected>> Interpreter::select_transitions(
    const std::optional<Event>& event) {
  std::optional<std::string_view> name;
  if (event) name = event->name;
  std::vector<StateId> atomic;
  for (StateId id : configuration_.active) {
    const auto* node = chart_->state(id);
    if (node == nullptr) continue;
    const nv::Kind k = nv::kind(*node);
    if (k == nv::Kind::Atomic || k == nv::Kind::Final) atomic.push_back(id);
  }
  // Taken once, so that all guards of this selection are judged against the same configuration.
  const std::vector<std::string> names = active_names();
  if (engine_) {
    // In an eventless pass the engine keeps the event it was given before.
    if (event) {
      if (auto r = engine_->set_current_event(event_envelope_json(*event)); !r) {
        return std::unexpected(script_err(std::move(r.error())));
      }
    }
    if (auto r = engine_->set_active_names(names); !r) {
      return std::unexpected(script_err(std::move(r.error())));
    }
  }

  bool condition_failed = false;
  std::vector<Selected> selected;
  // Each active leaf looks for one transition, trying its own list before those of its ancestors.
  // The first match whose guard holds wins, so list order decides within a state.
  for (StateId a : atomic) {
    std::vector<StateId> chain{a};
    const auto anc = Hierarchy::ancestors(hierarchy_, a);
    chain.insert(chain.end(), anc.begin(), anc.end());
    bool found = false;
    for (StateId s : chain) {
      const auto* node = chart_->state(s);
      if (node == nullptr) {
        return std::unexpected(ExecutionError{ExecutionError::UnknownState{s}});
      }
      const auto list = node->transitions();
      for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& t = list[i];
        if (!matches_event(t, name)) continue;
        auto holds =
            eval_guard_dispatch(engine_.get(), data_model_, chart_->datamodel, names, t.cond);
        if (!holds) {
          // A script failure counts as a false guard and the search goes on to the next
          // transition; other errors abort the selection.
          if (!std::holds_alternative<ExecutionError::Script>(holds.error().form)) {
            return std::unexpected(std::move(holds.error()));
          }
          condition_failed = true;
          continue;
        }
        if (!*holds) continue;
        // Leaves in different regions of a parallel state can reach the same ancestor's
        // transition. Source and index identify it, so it is taken once, yet each of those leaves
        // still stops searching.
        const bool duplicate =
            std::any_of(selected.begin(), selected.end(),
                        [&](const Selected& x) { return x.source == s && x.index == i; });
        if (!duplicate) selected.push_back(Selected{s, i, t});
        found = true;
        break;
      }
      if (found) break;
    }
  }
  // Queued once after the search, however many conditions failed.
  if (condition_failed) raise_error_execution();

  // Conflict removal: a transition whose exits overlap one already kept is dropped,
  // unless the kept one's source is a proper ancestor of its own source.
  std::vector<Selected> filtered;
  for (Selected& t1 : selected) {
    const auto exits1 = conflict_exit_set(t1);
    const auto anc1 = Hierarchy::ancestors(hierarchy_, t1.source);
    std::vector<std::size_t> remove;
    bool preempted = false;
    for (std::size_t j = 0; j < filtered.size(); ++j) {
      const auto exits2 = conflict_exit_set(filtered[j]);
      const bool overlap = std::any_of(exits1.begin(), exits1.end(), [&](StateId s) {
        return std::find(exits2.begin(), exits2.end(), s) != exits2.end();
      });
      if (!overlap) continue;
      if (std::find(anc1.begin(), anc1.end(), filtered[j].source) != anc1.end()) {
        // Only noted for now: a later overlap may still preempt t1, and then the kept transitions
        // must all stay.
        remove.push_back(j);
      } else {
        preempted = true;
        break;
      }
    }
    if (preempted) continue;
    // Erased from the back so that the remaining indexes stay valid: for 1 and 3, position 3 goes
    // first.
    for (auto it = remove.rbegin(); it != remove.rend(); ++it) {
      filtered.erase(filtered.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    filtered.push_back(std::move(t1));
  }
  return filtered;
}

// All targets are expanded before anything changes, so a failing expansion leaves the
// configuration as it was. After that the order is fixed: history, exits, transition content,
// entries.
ExecResult<bool> Interpreter::take_transitions(std::vector<Selected> filtered) {
  std::vector<std::vector<StateId>> expanded;
  expanded.reserve(filtered.size());
  for (const Selected& t : filtered) {
    auto e = expand_history_targets(t.transition.targets);
    if (!e) return std::unexpected(std::move(e.error()));
    expanded.push_back(std::move(*e));
  }

  std::vector<StateId> exit_set;
  for (std::size_t i = 0; i < filtered.size(); ++i) {
    // A transition without targets exits and enters nothing; only its actions run.
    if (expanded[i].empty()) continue;
    auto part =
        hierarchy::compute_exit_set(*chart_, hierarchy_, configuration_.active, filtered[i].source,
                                    expanded[i], filtered[i].transition.internal);
    exit_set.insert(exit_set.end(), part.begin(), part.end());
  }
  // States are exited in descending order of id. The sort also puts equal ids side by side, which
  // std::unique needs to drop a state that two transitions exit.
  std::sort(exit_set.begin(), exit_set.end(), [](StateId a, StateId b) { return b < a; });
  exit_set.erase(std::unique(exit_set.begin(), exit_set.end()), exit_set.end());

  // History values describe the configuration before anything is exited.
  std::vector<std::pair<StateId, std::set<StateId>>> recorded;
  for (StateId s : exit_set) {
    const auto* node = chart_->state(s);
    if (node == nullptr) return std::unexpected(ExecutionError{ExecutionError::UnknownState{s}});
    if (!nv::is_container(*node)) continue;
    for (StateId child : node->children()) {
      const auto* cnode = chart_->state(child);
      if (cnode == nullptr) {
        return std::unexpected(ExecutionError{ExecutionError::UnknownState{child}});
      }
      const auto* h = std::get_if<chart::StateNode::History>(&cnode->kind);
      if (h == nullptr) continue;
      std::set<StateId> value;
      // Shallow history keeps the active direct children, deep history the active atomic and final
      // descendants. If s has an active child A with an active leaf A1, shallow records A and deep
      // records A1.
      if (h->history_kind == chart::HistoryKind::Shallow) {
        for (StateId a : configuration_.active) {
          auto p = hierarchy_.parent.find(a);
          if (p == hierarchy_.parent.end() || p->second != s) continue;
          const auto* anode = chart_->state(a);
          if (anode != nullptr && nv::kind(*anode) == nv::Kind::History) continue;
          value.insert(a);
        }
      } else {
        std::vector<StateId> desc;
        Hierarchy::walk_descendants(*chart_, s, desc);
        for (StateId d : desc) {
          if (!configuration_.active.contains(d)) continue;
          const auto* dnode = chart_->state(d);
          if (dnode == nullptr) continue;
          const nv::Kind k = nv::kind(*dnode);
          if (k == nv::Kind::Atomic || k == nv::Kind::Final) value.insert(d);
        }
      }
      recorded.emplace_back(child, std::move(value));
    }
  }
  // Stored only after every value has been collected, so an UnknownState error above leaves the
  // old history in place. A new value replaces the earlier one.
  for (auto& [h, value] : recorded) configuration_.history.insert_or_assign(h, std::move(value));

  for (StateId s : exit_set) {
    if (auto r = exit_state(s); !r) return std::unexpected(std::move(r.error()));
  }
  // Content runs after all exits and before the first entry. A script error ends only the block of
  // its own transition; the next transition's actions still run.
  for (const Selected& t : filtered) {
    if (auto r = run_action_block(t.transition.actions); !r) {
      return std::unexpected(std::move(r.error()));
    }
  }
  for (std::size_t i = 0; i < filtered.size(); ++i) {
    if (expanded[i].empty()) continue;
    const auto entry = hierarchy::compute_entry_set(hierarchy_, expanded[i], filtered[i].source);
    if (auto r = enter_target_set(entry, expanded[i]); !r) {
      return std::unexpected(std::move(r.error()));
    }
  }
  // Checked after the last entry, when the states entered by all the transitions are in place.
  check_parallel_completion();
  return true;
}

}  // namespace fenk_statecharts::execution

/*
 * Examines a chart without running it and lists what could make it run away or get stuck: long
 * send delays, deep invoke nesting, empty containers, and events raised in loops or by a state at
 * itself. admit_loaded_resource visits the states, lets each check append to one findings list and
 * then decides from the severities. No guard is evaluated, so a finding tells what the structure
 * allows, not what will happen. The action pointers passed between the helpers point into the
 * chart.
 */
#include "fenk_statecharts/generative.h"

#include <fmt/format.h>

#include <algorithm>

#include "fenk_common/quote.h"
#include "node_view.h"

namespace fenk_statecharts::generative {

namespace nv = node_view;

// Only blocks are dissolved, at whatever depth; an If or Foreach stays one entry, and its body is
// left to the caller. The pointers are valid only as long as the action tree.
void push_unwrapping_blocks(const Action& action, std::vector<const Action*>& list) {
  if (const auto* b = std::get_if<chart::Action::Block>(&action.kind)) {
    for (const Action& inner : b->actions) push_unwrapping_blocks(inner, list);
  } else {
    list.push_back(&action);
  }
}

std::vector<const Action*> state_actions(const StateNode& node) {
  std::vector<const Action*> out;
  if (nv::kind(node) == nv::Kind::History) return out;
  for (const Action& a : node.on_entry()) push_unwrapping_blocks(a, out);
  for (const Action& a : node.on_exit()) push_unwrapping_blocks(a, out);
  for (const auto& t : node.transitions()) {
    for (const Action& a : t.actions) push_unwrapping_blocks(a, out);
  }
  return out;
}

// Gathers names from every If branch, whether or not its guard could hold, and keeps duplicates.
void collect_raised(const Action& action, std::vector<std::string>& names) {
  if (const auto* r = std::get_if<chart::Action::Raise>(&action.kind)) {
    names.push_back(r->event);
  } else if (const auto* i = std::get_if<chart::Action::If>(&action.kind)) {
    for (const auto& branch : i->branches) {
      for (const Action& a : branch.actions) collect_raised(a, names);
    }
  } else if (const auto* f = std::get_if<chart::Action::Foreach>(&action.kind)) {
    for (const Action& a : f->actions) collect_raised(a, names);
  } else if (const auto* b = std::get_if<chart::Action::Block>(&action.kind)) {
    for (const Action& a : b->actions) collect_raised(a, names);
  }
}

void check_send_recursive(StateId state, const Action& action, const GenerativeLimits& limits,
                          std::vector<GenerativeFinding>& out) {
  if (const auto* s = std::get_if<chart::Action::Send>(&action.kind)) {
    // A delay equal to the limit passes.
    if (s->delay_ms > limits.max_send_delay_ms) {
      out.push_back(
          {fmt::format("Send {} delay {}ms exceeds max {}ms", fenk_common::quoted(s->event),
                       s->delay_ms, limits.max_send_delay_ms),
           state, 2, 1});
    }
  } else if (const auto* i = std::get_if<chart::Action::If>(&action.kind)) {
    for (const auto& branch : i->branches) {
      for (const Action& a : branch.actions) check_send_recursive(state, a, limits, out);
    }
  } else if (const auto* f = std::get_if<chart::Action::Foreach>(&action.kind)) {
    for (const Action& a : f->actions) check_send_recursive(state, a, limits, out);
  } else if (const auto* b = std::get_if<chart::Action::Block>(&action.kind)) {
    for (const Action& a : b->actions) check_send_recursive(state, a, limits, out);
  }
}

namespace {

bool runs_invokes(const StateNode& node) {
  const nv::Kind k = nv::kind(node);
  return k == nv::Kind::Atomic || k == nv::Kind::Compound || k == nv::Kind::Parallel;
}

}  // namespace

// Counts levels of inline content below this chart. With A invoking B inline and B invoking C
// inline, C gives 0, B 1 and A 2. Invokes without inline content add nothing.
std::uint64_t invoke_depth(const Chart& chart) {
  std::uint64_t deepest = 0;
  for (const auto& [id, node] : chart.states) {
    if (!runs_invokes(node)) continue;
    for (const auto& inv : node.invokes()) {
      if (inv.content) deepest = std::max(deepest, invoke_depth(**inv.content) + 1);
    }
  }
  return deepest;
}

void check_invoke_depth(const Chart& chart, const GenerativeLimits& limits,
                        std::vector<GenerativeFinding>& out) {
  for (const auto& [id, node] : chart.states) {
    if (!runs_invokes(node)) continue;
    for (const auto& inv : node.invokes()) {
      if (!inv.content) continue;
      // The extra 1 is the invoked chart itself, so a child with no invokes has depth 1. A chain
      // that is too deep is reported at the invoke in this chart where it starts.
      const std::uint64_t depth = invoke_depth(**inv.content) + 1;
      if (depth > limits.max_invoke_depth) {
        out.push_back({fmt::format("invoke {} reaches depth {} > max {}",
                                   fenk_common::quoted(inv.id), depth, limits.max_invoke_depth),
                       id, 2, 2});
      }
    }
  }
}

void check_empty_container(StateId state, const StateNode& node,
                           std::vector<GenerativeFinding>& out) {
  if (nv::is_container(node) && node.children().empty()) {
    out.push_back({"compound/parallel state has no children", state, 2, 3});
  }
}

// A self-transition counts when the state is among its own targets and its event equals, as a
// string, one that on_entry can raise. Re-entering the state could then raise the same event
// again, without end.
void check_self_raise_loop(StateId state, const StateNode& node,
                           std::vector<GenerativeFinding>& out) {
  if (!runs_invokes(node)) return;
  std::vector<std::string> raised;
  for (const Action& a : node.on_entry()) collect_raised(a, raised);
  for (const auto& t : node.transitions()) {
    if (std::find(t.targets.begin(), t.targets.end(), state) == t.targets.end()) continue;
    if (!t.event) continue;
    if (std::find(raised.begin(), raised.end(), *t.event) != raised.end()) {
      out.push_back({fmt::format("on_entry raises {} which the state's self-transition listens for",
                                 fenk_common::quoted(*t.event)),
                     state, 2, 4});
    }
  }
}

void check_foreach_raise_amplification(StateId state, const StateNode& node,
                                       std::vector<GenerativeFinding>& out) {
  // state_actions has already dissolved outer blocks, so a Foreach wrapped in one is still seen
  // here as an entry of its own.
  for (const Action* a : state_actions(node)) {
    const auto* f = std::get_if<chart::Action::Foreach>(&a->kind);
    if (f == nullptr) continue;
    for (const Action& inner : f->actions) {
      if (const auto* r = std::get_if<chart::Action::Raise>(&inner.kind)) {
        out.push_back(
            {fmt::format("Foreach body raises {} \u2014 N-fold amplification per iteration",
                         fenk_common::quoted(r->event)),
             state, 1, 5});
      }
    }
  }
}

GenerativeAdmissionResult admit_loaded_resource(const Chart& chart,
                                                const GenerativeLimits& limits) {
  GenerativeAdmissionResult result;
  auto& out = result.findings;
  for (const auto& [id, node] : chart.states) {
    check_empty_container(id, node, out);
    check_self_raise_loop(id, node, out);
    check_foreach_raise_amplification(id, node, out);
    for (const Action* a : state_actions(node)) check_send_recursive(id, *a, limits, out);
  }
  check_invoke_depth(chart, limits, out);
  // Severity 2 refuses the chart; findings of another severity are returned too but do not block
  // it. An empty list admits it.
  result.admitted =
      std::none_of(out.begin(), out.end(), [](const auto& f) { return f.severity == 2; });
  return result;
}

}  // namespace fenk_statecharts::generative

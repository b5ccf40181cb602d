/*
 * Answers where states sit in the chart's tree and which of them a transition leaves and enters.
 * Hierarchy::build turns the child lists into a parent table and a set of compound states;
 * ancestors and lcca then climb that table, while walk_descendants reads the chart itself. Table
 * and chart must therefore belong together. The exit and entry sets both look for the nearest
 * compound state shared by source and targets, and that state is left out of both.
 */
#include "fenk_statecharts/hierarchy.h"

#include <algorithm>

#include "node_view.h"

namespace fenk_statecharts::hierarchy {

namespace nv = node_view;

Hierarchy Hierarchy::build(const Chart& chart) {
  Hierarchy h;
  for (const auto& [id, node] : chart.states) {
    const nv::Kind k = nv::kind(node);
    // Parallel states get into parent but not into compound, so lcca passes over them when it
    // picks a domain.
    if (k == nv::Kind::Compound) h.compound.insert(id);
    if (k == nv::Kind::Compound || k == nv::Kind::Parallel) {
      // A child listed by two containers belongs to the one visited later.
      for (StateId child : node.children()) h.parent.insert_or_assign(child, id);
    }
  }
  return h;
}

std::vector<StateId> Hierarchy::ancestors(const Hierarchy& hierarchy, StateId id) {
  std::vector<StateId> out;
  auto it = hierarchy.parent.find(id);
  // The reader never builds cycles; the size guard only keeps a hand-built bad table
  // from looping forever.
  while (it != hierarchy.parent.end() && out.size() <= hierarchy.parent.size()) {
    // Parents are added nearest first and id itself is left out; lcca depends on both.
    out.push_back(it->second);
    it = hierarchy.parent.find(it->second);
  }
  return out;
}

std::optional<StateId> Hierarchy::lcca(const Hierarchy& hierarchy,
                                       std::span<const StateId> states) {
  if (states.empty()) return std::nullopt;
  // Erasing keeps the nearest-first order, so the first compound state left is the deepest one
  // shared by all. A state is not its own ancestor, so for a parent and its child the search
  // begins above the parent.
  std::vector<StateId> candidates = ancestors(hierarchy, states.front());
  for (StateId s : states.subspan(1)) {
    const std::vector<StateId> other = ancestors(hierarchy, s);
    std::erase_if(candidates, [&](StateId c) {
      return std::find(other.begin(), other.end(), c) == other.end();
    });
  }
  for (StateId c : candidates) {
    if (hierarchy.compound.contains(c)) return c;
  }
  return std::nullopt;
}

void Hierarchy::walk_descendants(const Chart& chart, StateId id, std::vector<StateId>& out) {
  // Iterative pre-order walk, so that a deep chart cannot exhaust the stack.
  std::vector<StateId> stack{id};
  const std::size_t limit = chart.states.size() + 1;
  bool first = true;
  while (!stack.empty()) {
    const StateId cur = stack.back();
    stack.pop_back();
    if (!first) out.push_back(cur);
    first = false;
    if (out.size() > limit * limit) return;  // only a cyclic hand-built chart gets here
    const auto* node = chart.state(cur);
    if (node == nullptr || !nv::is_container(*node)) continue;
    auto kids = node->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

namespace {

bool is_proper_descendant(const Hierarchy& h, StateId state, StateId ancestor) {
  const auto anc = Hierarchy::ancestors(h, state);
  return std::find(anc.begin(), anc.end(), ancestor) != anc.end();
}

}  // namespace

// Say compound state 1 at the top holds 2 and 3, with 1 and 2 active. Going from 2 to 3 has domain
// 1 and exits 2. From 1 to 3, an internal transition also exits only 2, but an external one finds
// no domain above 1 and exits 2 and then 1.
std::vector<StateId> compute_exit_set(const Chart& chart, const Hierarchy& hierarchy,
                                      const std::set<StateId>& active, StateId source,
                                      std::span<const StateId> targets, bool internal) {
  if (targets.empty()) return {};
  std::optional<StateId> domain;
  const bool source_is_domain = internal && hierarchy.compound.contains(source) &&
                                std::all_of(targets.begin(), targets.end(), [&](StateId t) {
                                  return is_proper_descendant(hierarchy, t, source);
                                });
  if (source_is_domain) {
    domain = source;
  } else {
    std::vector<StateId> list{source};
    list.insert(list.end(), targets.begin(), targets.end());
    domain = Hierarchy::lcca(hierarchy, list);
  }
  std::vector<StateId> out;
  if (domain) {
    std::vector<StateId> desc;
    Hierarchy::walk_descendants(chart, *domain, desc);
    for (StateId d : desc) {
      if (active.contains(d)) out.push_back(d);
    }
  } else {
    out.assign(active.begin(), active.end());
  }
  // Higher ids leave first, which puts children before parents as long as ids grow down the tree.
  // The sort also brings duplicates together for unique.
  std::sort(out.begin(), out.end(), [](StateId a, StateId b) { return b < a; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<StateId> compute_entry_set(const Hierarchy& hierarchy, std::span<const StateId> targets,
                                       StateId source) {
  std::vector<StateId> list{source};
  list.insert(list.end(), targets.begin(), targets.end());
  const std::optional<StateId> domain = Hierarchy::lcca(hierarchy, list);
  std::vector<StateId> out;
  auto add = [&](StateId s) {
    if (domain && s == *domain) return;
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  for (StateId t : targets) {
    std::vector<StateId> anc = Hierarchy::ancestors(hierarchy, t);
    // The reversed walk puts outer states before inner ones, and an ancestor shared by several
    // targets keeps its first place.
    for (auto it = anc.rbegin(); it != anc.rend(); ++it) add(*it);
    add(t);
  }
  return out;
}

std::vector<StateId> depth_order(const Hierarchy& hierarchy, std::vector<StateId> states) {
  std::vector<std::pair<std::size_t, StateId>> keyed;
  keyed.reserve(states.size());
  for (StateId s : states) keyed.emplace_back(Hierarchy::ancestors(hierarchy, s).size(), s);
  // Deepest states come first, and the stable sort keeps the given order among states of equal
  // depth.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < keyed.size(); ++i) states[i] = keyed[i].second;
  return states;
}

}  // namespace fenk_statecharts::hierarchy

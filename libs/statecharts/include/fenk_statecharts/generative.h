#pragma once
// Admission checks of charts loaded at run time: a static look at a chart's structure
// and literal values, before a child session may run it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fenk_statecharts/chart.h"

namespace fenk_statecharts::generative {

using chart::StateId;

using chart::Action;
using chart::Chart;
using chart::StateNode;

/// The limits a loaded chart is held to.
struct GenerativeLimits {
  std::uint64_t max_send_delay_ms = 0;
  std::uint64_t max_invoke_depth = 0;
};

/// The limits the invoke path uses: one day of send delay, four levels of inline charts.
inline constexpr GenerativeLimits kInvokeLimits{86'400'000, 4};

/// One finding: its message, the state it is about, severity (1 warning, 2 refuse) and
/// the rule (1 to 5) that produced it.
struct GenerativeFinding {
  std::string message;
  std::optional<StateId> state;
  std::uint8_t severity = 0;
  std::uint8_t rule = 0;
};

/// Every finding in check order, and whether the chart is admitted (no severity 2).
struct GenerativeAdmissionResult {
  std::vector<GenerativeFinding> findings;
  bool admitted = true;
};

/// Runs every check over the chart. Pure; never fails.
GenerativeAdmissionResult admit_loaded_resource(const Chart& chart, const GenerativeLimits& limits);

/// Rule 1: sends (searched through if, foreach and block bodies) delayed past the limit.
void check_send_recursive(StateId state, const Action& action, const GenerativeLimits& limits,
                          std::vector<GenerativeFinding>& out);
/// Rule 2: invokes whose inline charts nest deeper than the limit.
void check_invoke_depth(const Chart& chart, const GenerativeLimits& limits,
                        std::vector<GenerativeFinding>& out);
/// Rule 3: compound or parallel states without children.
void check_empty_container(StateId state, const StateNode& node,
                           std::vector<GenerativeFinding>& out);
/// Rule 4: onentry raising an event that one of the state's self-transitions listens for.
void check_self_raise_loop(StateId state, const StateNode& node,
                           std::vector<GenerativeFinding>& out);
/// Rule 5 (warning): a raise directly in a foreach body.
void check_foreach_raise_amplification(StateId state, const StateNode& node,
                                       std::vector<GenerativeFinding>& out);

/// 0 for a chart without inline invoke content, else one more than the deepest content.
std::uint64_t invoke_depth(const Chart& chart);
/// The node's onentry, onexit and transition actions, with blocks unwrapped.
std::vector<const Action*> state_actions(const StateNode& node);
/// Appends the event names raised by the action (through if, foreach and block bodies).
void collect_raised(const Action& action, std::vector<std::string>& names);
/// Appends the action, or for a block, recursively the actions it contains.
void push_unwrapping_blocks(const Action& action, std::vector<const Action*>& list);

}  // namespace fenk_statecharts::generative

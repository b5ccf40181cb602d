// Default construction and equality of the recursive model types, defaulted here where
// every member type is complete.

#include "fenk_statecharts/action.h"
#include "fenk_statecharts/chart.h"
#include "fenk_statecharts/guard.h"
#include "fenk_statecharts/state_node.h"

namespace fenk_statecharts::chart {

// A default action is a Raise and not a no-op: running it would queue an event with Raise's
// default name.
Action::Action() : kind(Raise{}) {}
StateNode::StateNode() : kind(Atomic{}) {}

bool operator==(const Guard::And&, const Guard::And&) = default;
bool operator==(const Guard::Or&, const Guard::Or&) = default;
bool operator==(const Guard::Not&, const Guard::Not&) = default;
// Variants are equal only if they hold the same alternative, so an Eq and a Ne with the same name
// and value differ.
bool operator==(const Guard& a, const Guard& b) { return a.form == b.form; }

bool operator==(const IfBranch&, const IfBranch&) = default;
bool operator==(const Action::If&, const Action::If&) = default;
bool operator==(const Action::Foreach&, const Action::Foreach&) = default;
bool operator==(const Action::Block&, const Action::Block&) = default;
// The kind decides first, then the members of that kind.
bool operator==(const Action& a, const Action& b) { return a.kind == b.kind; }

bool operator==(const InvokeSpec&, const InvokeSpec&) = default;

}  // namespace fenk_statecharts::chart

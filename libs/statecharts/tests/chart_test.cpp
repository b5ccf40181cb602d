/*
 * Checks the chart as a plain value: how the next state id is chosen, how lookups answer, and that
 * copies share nothing with their source. Equality is used to show both that a copy matches and
 * that a later change to it is noticed. The last test covers the event queue and the defaults of
 * an event.
 */
#include "fenk_statecharts/chart.h"

#include <gtest/gtest.h>

#include "fenk_statecharts/event.h"

namespace fenk_statecharts::chart {
namespace {

Chart with_states(std::vector<uint32_t> ids) {
  Chart chart;
  for (auto n : ids) chart.states.emplace(StateId{n}, StateNode::Atomic{.id = StateId{n}});
  return chart;
}

// The next id is the highest one plus 1, and gaps are not filled: {0, 2, 7} gives 8. At the top of
// the 32-bit range the sum wraps, so 0xFFFFFFFF gives 0.
TEST(Chart, NextStateId) {
  EXPECT_EQ(with_states({}).next_state_id(), StateId{1});
  EXPECT_EQ(with_states({0}).next_state_id(), StateId{1});
  Chart gaps = with_states({0, 2, 7});
  EXPECT_EQ(gaps.next_state_id(), StateId{8});
  EXPECT_EQ(gaps.state(StateId{1}), nullptr);
  ASSERT_NE(gaps.state(StateId{2}), nullptr);
  EXPECT_EQ(gaps.state(StateId{2})->id(), StateId{2});
  EXPECT_EQ(with_states({0xFFFFFFFFu}).next_state_id(), StateId{0});
  EXPECT_EQ(debug_text(StateId{3}), "StateId(3)");
}

// An invoke's inline chart and the guard inside a Not are both reached through an indirection, so
// a shallow copy would share them. Changing each through the copy must leave the original as it
// was.
TEST(Chart, DeepCopiesAreIndependent) {
  Chart inner = with_states({1});
  InvokeSpec invoke;
  invoke.content = inner;
  Guard g = Guard::Not{Guard::Eq{"x", data_model::Value::number(1)}};
  Transition t{.cond = g, .actions = {Action::If{{IfBranch{g, {Action::Log{"a"}}}}}}};
  Chart outer;
  outer.states.emplace(
      StateId{1}, StateNode::Atomic{.id = StateId{1}, .transitions = {t}, .invokes = {invoke}});
  Chart copy = outer;
  EXPECT_EQ(copy, outer);
  auto& atomic = std::get<StateNode::Atomic>(copy.states.at(StateId{1}).kind);
  (*atomic.invokes[0].content)->name = "changed";
  std::get<Guard::Not>(atomic.transitions[0].cond.form).inner->form = Guard::Always{};
  EXPECT_NE(copy, outer);
  const auto& original = std::get<StateNode::Atomic>(outer.states.at(StateId{1}).kind);
  EXPECT_EQ((*original.invokes[0].content)->name, "");
  EXPECT_EQ(debug_text(original.transitions[0].cond),
            "Not { inner: Eq { name: \"x\", value: Number(1.0) } }");
}

// A transition whose event was left unset must not equal one whose event was set.
TEST(Chart, AbsentEventDiffersFromEmpty) {
  Transition eventless;
  Transition empty{.event = ""};
  EXPECT_NE(eventless, empty);
}

// External and internal events are kept in separate queues, so pushing "i" last does not affect
// either front. An event built from a name alone is external, with null data and no raw value.
TEST(EventQueue, IsFirstInFirstOut) {
  event::EventQueue queue;
  queue.push_external(event::Event{.name = "a"});
  queue.push_external(event::Event{.name = "b"});
  queue.push_internal(event::Event{.name = "i", .type = event::EventType::Internal});
  EXPECT_EQ(queue.external.front().name, "a");
  EXPECT_EQ(queue.internal.front().name, "i");
  EXPECT_EQ(event::event_type_text(event::EventType::Platform), "platform");
  event::Event gate{.name = "act"};
  EXPECT_EQ(gate.type, event::EventType::External);
  EXPECT_TRUE(gate.data.is_null());
  EXPECT_FALSE(gate.raw.has_value());
}

}  // namespace
}  // namespace fenk_statecharts::chart

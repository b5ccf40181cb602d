/*
 * Fills a chart builder, calls build() on it and checks either the one error that comes back or
 * the chart. Small helpers turn bare numbers into state nodes, whose children and targets are only
 * ids, so each referenced state needs its own state() call to exist. The table test pins which
 * fault is reported when a builder has several: a missing initial first, then duplicate ids, an
 * initial that is not stored, transition targets, and compounds after that. The remaining tests
 * look at the finished chart and at the debug text of errors.
 */
#include "fenk_statecharts/chart_builder.h"

#include <gtest/gtest.h>

namespace fenk_statecharts::chart {
namespace {

StateId id(uint32_t n) { return StateId{n}; }

// All targets go into a single transition, and no targets means no transition at all: atomic(1,
// {9}) has one transition to 9, atomic(1) has none.
StateNode atomic(uint32_t n, std::vector<uint32_t> targets = {}) {
  StateNode::Atomic a{.id = id(n), .name = "s" + std::to_string(n)};
  if (!targets.empty()) {
    Transition t;
    for (auto target : targets) t.targets.push_back(id(target));
    a.transitions.push_back(t);
  }
  return a;
}

// `initial` is not compared with `children` here, so a case can build a broken node such as
// compound(1, {2}, 5).
StateNode compound(uint32_t n, std::vector<uint32_t> children, uint32_t initial) {
  StateNode::Compound c{.id = id(n), .name = "c" + std::to_string(n)};
  for (auto child : children) c.children.push_back(id(child));
  c.initial = id(initial);
  return c;
}

StateNode parallel(uint32_t n, std::vector<uint32_t> regions) {
  StateNode::Parallel p{.id = id(n)};
  for (auto r : regions) p.children.push_back(id(r));
  return p;
}

// A target of 0 is stored like any other id; the table expects build() to report it as no default
// target.
StateNode history(uint32_t n, uint32_t target) {
  return StateNode::History{.id = id(n), .default_target = id(target)};
}

// Success becomes "ok", so one string comparison serves passing and failing cases alike. The
// builder is taken by value because build() is called on an rvalue and may use it up.
std::string error_of(ChartBuilder builder) {
  auto chart = std::move(builder).build();
  if (chart) return "ok";
  return chart.error().text();
}

TEST(ChartBuilder, ChecksInTheirOrder) {
  struct Case {
    const char* what;
    // A factory instead of a ready builder: the table is const, and build() needs a builder it can
    // consume.
    std::function<ChartBuilder()> make;
    const char* error;
  };
  const Case cases[] = {
      {"no initial, whatever else is wrong",
       [] {
         ChartBuilder b("c");
         // Three faults at once: no initial, id 1 declared twice and a target 9 that is not
         // stored. Only the first is reported.
         b.state(atomic(1, {9})).state(atomic(1));
         return b;
       },
       "no top-level initial state declared"},
      {"duplicate before a missing initial",
       [] {
         ChartBuilder b("c");
         b.initial = id(7);
         // Both ids are repeated, and initial 7 is not stored either. The error names 2, whose
         // repeat comes before that of 1, so the lowest id is not what decides.
         b.state(atomic(2)).state(atomic(1)).state(atomic(2)).state(atomic(1));
         return b;
       },
       "state id StateId(2) declared more than once"},
      {"initial not stored",
       [] {
         ChartBuilder b("c");
         b.initial = id(7);
         // The target 9 is missing too, but the initial is looked up before any transition.
         b.state(atomic(1, {9}));
         return b;
       },
       "initial state StateId(7) not in states map"},
      {"every target before any compound",
       [] {
         ChartBuilder b("c");
         b.initial = id(1);
         // Compound 1 has a missing initial 5 and was added first, yet the target of state 3 is
         // reported. A single pass that checked each state completely would report the compound
         // instead.
         b.state(compound(1, {2}, 5)).state(atomic(2)).state(atomic(3, {9}));
         return b;
       },
       "transition from StateId(3) targets missing state StateId(9)"},
      {"targets of final states are not examined",
       [] {
         ChartBuilder b("c");
         b.initial = id(1);
         StateNode::Final f{.id = id(1)};
         b.state(f);
         return b;
       },
       "ok"},
      {"compound initial missing",
       [] {
         ChartBuilder b("c");
         b.initial = id(1);
         // The same compound as in the ordering case above, now without the bad target, so its
         // initial 5 is the fault that shows.
         b.state(compound(1, {2}, 5)).state(atomic(2));
         return b;
       },
       "compound StateId(1) initial StateId(5) not in states"},
      {"initial of another compound",
       [] {
         ChartBuilder b("c");
         b.initial = id(1);
         // State 2 is stored, so the lookup succeeds; it fails for compound 3 because 2 belongs to
         // compound 1. The two faults have different texts.
         b.state(compound(1, {2}, 2)).state(atomic(2)).state(compound(3, {4}, 2)).state(atomic(4));
         return b;
       },
       "compound StateId(3) initial StateId(2) is not one of its children"},
      {"compound without children",
       [] {
         ChartBuilder b("c");
         b.initial = id(1);
         // The initial names the compound itself, which is stored but does not count as its own
         // child.
         b.state(compound(1, {}, 1));
         return b;
       },
       "compound StateId(1) initial StateId(1) is not one of its children"},
      {"extra initial target outside",
       [] {
         ChartBuilder b("c");
         b.initial = id(1);
         b.state(compound(1, {2}, 2)).state(atomic(2)).state(atomic(3));
         // The single `initial` of compound 1 is valid. The separate list is checked as well, and
         // its second entry, 3, is stored but lies outside the compound.
         b.initial_targets({{id(1), {id(2), id(3)}}});
         return b;
       },
       "compound StateId(1) initial StateId(3) is not one of its children"},
      {"child missing",
       [] {
         ChartBuilder b("c");
         b.initial = id(1);
         b.state(compound(1, {2, 8}, 2)).state(atomic(2));
         return b;
       },
       "compound StateId(1) child StateId(8) not in states"},
      {"region missing",
       [] {
         ChartBuilder b("c");
         b.initial = id(1);
         b.state(parallel(1, {2, 6})).state(atomic(2));
         return b;
       },
       "parallel StateId(1) region StateId(6) not in states"},
      {"parallel without regions passes",
       [] {
         ChartBuilder b("c");
         b.initial = id(1);
         // build() accepts an empty region list, unlike a compound without children. The admission
         // check in generative_test.cpp is what refuses an empty parallel state.
         b.state(parallel(1, {}));
         return b;
       },
       "ok"},
      {"history without a default target",
       [] {
         ChartBuilder b("c");
         b.initial = id(1);
         b.state(compound(1, {2, 3}, 2)).state(atomic(2)).state(history(3, 0));
         return b;
       },
       "history StateId(3) has no default transition target"},
      {"history with a default target",
       [] {
         ChartBuilder b("c");
         b.initial = id(1);
         b.state(compound(1, {2, 3}, 2)).state(atomic(2)).state(history(3, 2));
         return b;
       },
       "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.make()), c.error) << c.what;
}

// Extra initial targets may lie deeper than direct children: 3 and 4 are regions of parallel 2,
// which is the child of compound 1.
TEST(ChartBuilder, GrandchildInitialTargetsPass) {
  ChartBuilder b("c");
  b.initial = id(1);
  b.state(compound(1, {2}, 2)).state(parallel(2, {3, 4})).state(atomic(3)).state(atomic(4));
  b.initial_targets({{id(1), {id(3), id(4)}}});
  auto chart = std::move(b).build();
  ASSERT_TRUE(chart.has_value()) << chart.error().text();
  EXPECT_EQ(chart->initial_targets.at(id(1)).size(), 2u);
}

// state() does not fail on a repeated id. It notes the id in duplicate_ids(), and build() turns
// that into the error.
TEST(ChartBuilder, DuplicateKeepsTheSecondNode) {
  ChartBuilder b("c");
  b.state(atomic(1)).state(StateNode::Final{.id = id(1)});
  EXPECT_TRUE(b.duplicate_ids() == std::vector<StateId>{id(1)});
  // Needed to reach the duplicate check, since a missing initial would be reported before it.
  b.initial = id(1);
  auto chart = std::move(b).build();
  ASSERT_FALSE(chart.has_value());
  EXPECT_EQ(chart.error(), ChartError{ChartError::DuplicateStateId{id(1)}});
  EXPECT_EQ(chart.error().debug_text(), "DuplicateStateId { id: StateId(1) }");
}

TEST(ChartBuilder, AssemblesDefaultsAndFields) {
  ChartBuilder b("flow");
  EXPECT_EQ(b.datamodel, "fenk-typed");
  EXPECT_EQ(b.binding, "early");
  b.initial = id(1);
  b.initial_states = {id(1)};
  b.datamodel = "";
  b.binding = "";
  data_model::DataModel model;
  model.set("x", data_model::Value::number(1));
  b.state(atomic(1)).data_model(model).init_scripts({"a"});
  auto chart = std::move(b).build();
  ASSERT_TRUE(chart.has_value());
  EXPECT_EQ(chart->name, "flow");
  EXPECT_EQ(chart->datamodel, "fenk-typed");
  EXPECT_EQ(chart->binding, "early");
  EXPECT_EQ(chart->initial, id(1));
  EXPECT_EQ(chart->data_model, model);
  EXPECT_EQ(chart->init_scripts, std::vector<std::string>{"a"});
}

TEST(ChartError, DebugForms) {
  EXPECT_EQ(ChartError{ChartError::NoInitial{}}.debug_text(), "NoInitial");
  // The extra parentheses keep the comma between the two ids from splitting the macro's arguments,
  // as braces do not group for the preprocessor.
  EXPECT_EQ((ChartError{ChartError::MissingTarget{id(1), id(9)}}.debug_text()),
            "MissingTarget { source: StateId(1), target: StateId(9) }");
}

}  // namespace
}  // namespace fenk_statecharts::chart

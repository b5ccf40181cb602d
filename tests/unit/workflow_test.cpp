// The workflow gate's contract: which actions it sanctions, the state it reports after
// each, and that a refused or failed action leaves the chart as it was.

#include "workflow/workflow.h"

#include <gtest/gtest.h>

namespace tarv::workflow {
namespace {

constexpr const char* kTwoStates = R"(<scxml initial="a">
  <state id="a"><transition event="write_file" target="b"/></state>
  <state id="b"/>
</scxml>)";

Workflow make(std::string_view scxml) {
  auto wf = Workflow::from_scxml(scxml);
  EXPECT_TRUE(wf.has_value()) << (wf ? "" : wf.error());
  return std::move(*wf);
}

TEST(Workflow, SanctionsOnlyActionsThatMoveTheChart) {
  Workflow wf = make(kTwoStates);
  EXPECT_EQ(wf.current_state(), "a");
  auto first = wf.try_action("write_file");
  EXPECT_TRUE(first.advanced());
  EXPECT_EQ(first.state, "b");
  auto again = wf.try_action("write_file");
  EXPECT_FALSE(again.advanced());
  EXPECT_EQ(again.state, "b");
  auto other = wf.try_action("run_command");
  EXPECT_FALSE(other.advanced());
  EXPECT_EQ(other.state, "b");
  EXPECT_EQ(wf.current_state(), "b");
}

TEST(Workflow, PaymentApprovalFlow) {
  Workflow wf = make(R"(<scxml initial="draft">
    <state id="draft"><transition event="read_file" target="reviewed"/></state>
    <state id="reviewed"><transition event="write_file" target="approved"/></state>
    <state id="approved"><transition event="http_fetch" target="released"/></state>
    <final id="released"/>
  </scxml>)");
  struct Step {
    const char* action;
    bool advanced;
    const char* state;
  };
  const Step steps[] = {
      {"http_fetch", false, "draft"},   {"read_file", true, "reviewed"},
      {"read_file", false, "reviewed"}, {"write_file", true, "approved"},
      {"http_fetch", true, "released"}, {"write_file", false, "released"},
  };
  for (const Step& s : steps) {
    auto out = wf.try_action(s.action);
    EXPECT_EQ(out.advanced(), s.advanced) << s.action;
    EXPECT_EQ(out.state, s.state) << s.action;
  }
}

TEST(Workflow, SelfTransitionIsRefusedAndLeavesNoTrace) {
  Workflow wf = make(R"(<scxml initial="a"><datamodel><data id="n" expr="0"/></datamodel>
    <state id="a"><transition event="poke" target="a"><assign location="n" expr="1"/></transition>
      <transition event="go" cond="n == 0" target="b"/></state><state id="b"/></scxml>)");
  EXPECT_FALSE(wf.try_action("poke").advanced());
  // Had the refused action's assignment stayed, n would be 1 and "go" would be refused.
  EXPECT_TRUE(wf.try_action("go").advanced());
}

TEST(Workflow, FailedRunIsRolledBack) {
  // "spin" starts an eventless loop that never settles; the run fails and the chart
  // must come back in "a" with nothing queued, so "go" still works afterwards.
  Workflow wf = make(R"(<scxml initial="a">
    <state id="a"><transition event="spin" target="loop"/><transition event="go" target="b"/></state>
    <state id="loop"><onentry><raise event="late"/></onentry><transition target="loop"/></state>
    <state id="b"><transition event="late" target="c"/></state><state id="c"/></scxml>)");
  auto spun = wf.try_action("spin");
  EXPECT_FALSE(spun.advanced());
  EXPECT_EQ(spun.state, "a");
  EXPECT_EQ(wf.current_state(), "a");
  auto go = wf.try_action("go");
  EXPECT_TRUE(go.advanced());
  EXPECT_EQ(go.state, "b");
  EXPECT_EQ(wf.current_state(), "b");
}

TEST(Workflow, ParallelReportsLowestNumberedLeaf) {
  Workflow wf = make(R"(<scxml initial="p"><parallel id="p">
    <state id="r1"><state id="left"/></state><state id="r2"><state id="right"/></state></parallel></scxml>)");
  EXPECT_EQ(wf.current_state(), "left");
}

TEST(Workflow, ConstructionErrors) {
  auto bad = Workflow::from_scxml("this is not scxml");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("parse: ")) << bad.error();
  auto loops = Workflow::from_scxml(
      R"(<scxml initial="a"><state id="a"><transition target="a"/></state></scxml>)");
  ASSERT_FALSE(loops);
  EXPECT_EQ(loops.error(), "start: RunawayLoop { macrosteps: 10000 }");
}

}  // namespace
}  // namespace tarv::workflow

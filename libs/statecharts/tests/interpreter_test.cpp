// Sessions run on small charts: entry and exit order, parallel regions and their
// completion, history, done and error events, the step limits.

#include <gtest/gtest.h>

#include "chart_fixture.h"

namespace fenk_statecharts::testing {
namespace {

// An id from the chart and 99, which no state here has, both read as inactive before start().
// Afterwards only 1, the first state in document order, turns active, and asking about 99 still
// answers false instead of failing.
TEST(Interpreter, NothingIsActiveBeforeStart) {
  Interpreter session(parse(R"(<scxml initial="a"><state id="a"/></scxml>)"));
  EXPECT_FALSE(session.is_active(StateId{1}));
  EXPECT_FALSE(session.is_active(StateId{99}));
  ASSERT_TRUE(session.start());
  EXPECT_TRUE(session.is_active(StateId{1}));
  EXPECT_FALSE(session.is_active(StateId{99}));
}

// Entry follows the initial attributes down to a leaf. c names b although a comes first in the
// document, and b names b2 although b1 comes first, so a fallback to the first child would show up
// at either level.
TEST(Interpreter, CompoundInitialStateEntersItsInitialDescendants) {
  auto s = started(R"(<scxml initial="c"><state id="c" initial="b"><state id="a"/>
      <state id="b" initial="b2"><state id="b1"/><state id="b2"/></state></state></scxml>)");
  EXPECT_EQ(active(s), (Names{"c", "b", "b2"}));
  // The result counts the steps taken by this call alone. Nothing is queued and no eventless
  // transition exists, so a run on a settled session succeeds with 0.
  auto r = s.run_to_quiescence();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 0u);
}

// Regions run in document order: exits in reverse, content and entries forward.
TEST(Interpreter, ParallelRegionsFollowDocumentOrder) {
  auto s = started(R"(<scxml initial="p"><parallel id="p">
      <onentry><log label="enter p"/></onentry>
      <state id="r1"><onentry><log label="enter r1"/></onentry>
        <state id="a1"><onentry><log label="enter a1"/></onentry><onexit><log label="exit a1"/></onexit>
          <transition event="go" target="b1"><log label="t1"/></transition></state>
        <state id="b1"><onentry><log label="enter b1"/></onentry></state></state>
      <state id="r2"><onentry><log label="enter r2"/></onentry>
        <state id="a2"><onexit><log label="exit a2"/></onexit>
          <transition event="go" target="b2"><log label="t2"/></transition></state>
        <state id="b2"><onentry><log label="enter b2"/></onentry></state></state>
    </parallel></scxml>)");
  // Parents are entered before children, and the whole of r1 before r2. a2 has no onentry, so it
  // shows up only in the active list below.
  EXPECT_EQ(s.log_lines(), (Names{"enter p", "enter r1", "enter a1", "enter r2"}));
  EXPECT_EQ(active(s), (Names{"p", "r1", "a1", "r2", "a2"}));
  // One event moves both regions in a single step, in three phases: all exits (a2 before a1), then
  // all transition content (t1, t2), then all entries (b1, b2). Each transition stays inside its
  // own region, so r1 and r2 are not left and "enter r1" is not logged again.
  send(s, "go");
  EXPECT_EQ(s.log_lines(), (Names{"enter p", "enter r1", "enter a1", "enter r2", "exit a2",
                                  "exit a1", "t1", "t2", "enter b1", "enter b2"}));
  EXPECT_EQ(active(s), (Names{"p", "r1", "b1", "r2", "b2"}));
}

// Neither a nor b handles "leave", so the search from each of these leaves climbs to the same
// transition on p. It has to be counted as one: taken per leaf, its content would log "leaving"
// twice.
TEST(Interpreter, AncestorTransitionSelectedByTwoRegionsIsTakenOnce) {
  auto s = started(R"(<scxml initial="p"><parallel id="p">
      <state id="r1"><state id="a"/></state><state id="r2"><state id="b"/></state>
      <transition event="leave" target="out"><log label="leaving"/></transition>
    </parallel><state id="out"/></scxml>)");
  send(s, "leave");
  EXPECT_EQ(s.log_lines(), (Names{"leaving"}));
  EXPECT_EQ(active(s), (Names{"out"}));
}

// From a the search finds a's own transition, while from b it climbs to the one on p. Taking p's
// would exit the whole parallel state, a included, so the two cannot run together. The one whose
// source lies deeper wins: r1 moves to a2, while p, r2 and b stay as they were.
TEST(Interpreter, DescendantTransitionPreemptsConflictingAncestorTransition) {
  auto s = started(R"(<scxml initial="p"><parallel id="p">
      <state id="r1"><state id="a"><transition event="e" target="a2"/></state><state id="a2"/></state>
      <state id="r2"><state id="b"/></state>
      <transition event="e" target="out"/>
    </parallel><state id="out"/></scxml>)");
  send(s, "e");
  EXPECT_EQ(active(s), (Names{"p", "r1", "a2", "r2", "b"}));
}

// In document order the states are p=1, r1=2, a=3, r2=4, b=5, and exiting runs 5, 4, 3, 2, 1.
// Children therefore leave before their parents, and the second region is gone completely before
// the first begins.
TEST(Interpreter, ExitOrderOfAParallelStateIsReverseDocumentOrder) {
  auto s = started(R"(<scxml initial="p"><parallel id="p"><onexit><log label="P"/></onexit>
      <state id="r1"><onexit><log label="R1"/></onexit><state id="a"><onexit><log label="A"/></onexit></state></state>
      <state id="r2"><onexit><log label="R2"/></onexit><state id="b"><onexit><log label="B"/></onexit></state></state>
      <transition event="x" target="q"/></parallel><state id="q"/></scxml>)");
  send(s, "x");
  EXPECT_EQ(s.log_lines(), (Names{"B", "R2", "A", "R1", "P"}));
}

// Both transitions start at p and target a child of p, so only the type attribute decides whether
// p itself is exited and entered again.
TEST(Interpreter, InternalTransitionKeepsItsSourceExternalOneReentersIt) {
  auto s = started(R"(<scxml initial="p"><state id="p" initial="c1">
      <onentry><log label="enter p"/></onentry><onexit><log label="exit p"/></onexit>
      <state id="c1"/><state id="c2"/>
      <transition event="in" type="internal" target="c2"/>
      <transition event="ext" target="c1"/></state></scxml>)");
  // The internal transition swaps c1 for c2 below p, so p's onexit and onentry stay silent and the
  // log does not grow.
  send(s, "in");
  EXPECT_EQ(s.log_lines(), (Names{"enter p"}));
  EXPECT_EQ(active(s), (Names{"p", "c2"}));
  // The external transition leaves p and enters it again, which adds one "exit p" and one "enter
  // p" even though the target is p's own child.
  send(s, "ext");
  EXPECT_EQ(s.log_lines(), (Names{"enter p", "exit p", "enter p"}));
  EXPECT_EQ(active(s), (Names{"p", "c1"}));
}

// Without a target there is nothing to exit or enter. The onexit handler is there to catch a
// transition wrongly treated as a self-transition, which would log "exit" before "ran".
TEST(Interpreter, TargetlessTransitionRunsContentAndExitsNothing) {
  auto s = started(R"(<scxml initial="a"><state id="a"><onexit><log label="exit"/></onexit>
      <transition event="t"><log label="ran"/></transition></state></scxml>)");
  send(s, "t");
  EXPECT_EQ(s.log_lines(), (Names{"ran"}));
  EXPECT_EQ(active(s), (Names{"a"}));
}

// The only transition listens for "t", so "other" selects nothing and the session stays in a.
TEST(Interpreter, UnmatchedEventChangesNothing) {
  auto s = started(R"(<scxml initial="a"><state id="a"><transition event="t" target="b"/></state>
      <state id="b"/></scxml>)");
  send(s, "other");
  EXPECT_EQ(active(s), (Names{"a"}));
}

TEST(Interpreter, ExternalEventsRunInOrderSent) {
  auto s = started(R"(<scxml initial="a">
      <state id="a"><transition event="1" target="b"/></state>
      <state id="b"><transition event="2" target="c"/></state>
      <state id="c"><transition event="3" target="d"/></state><state id="d"/></scxml>)");
  // All three events are queued before anything runs. Each state accepts only the next event in
  // line, so d can be reached only if they are handled as 1, 2, 3; any other order would strand
  // the session earlier.
  for (const char* e : {"1", "2", "3"}) s.send_external(external(e));
  auto r = s.run_to_quiescence();
  ASSERT_TRUE(r);
  // Each external event that fires one transition counts as one step, giving 3.
  EXPECT_EQ(*r, 3u);
  EXPECT_EQ(active(s), (Names{"d"}));
}

// "go" and "next" are both waiting when the run begins. Taking "go" enters b and raises "inner",
// which has to be handled first: b goes to c, and "next" then leads from c to d. Had "next" been
// taken straight after "go", b would have gone to x instead.
TEST(Interpreter, RaisedEventsRunBeforeTheNextExternalEvent) {
  auto s = started(R"(<scxml initial="a">
      <state id="a"><transition event="go" target="b"><raise event="inner"/></transition></state>
      <state id="b"><transition event="inner" target="c"/><transition event="next" target="x"/></state>
      <state id="c"><transition event="next" target="d"/></state><state id="d"/><state id="x"/></scxml>)");
  s.send_external(external("go"));
  s.send_external(external("next"));
  ASSERT_TRUE(s.run_to_quiescence());
  EXPECT_EQ(active(s), (Names{"d"}));
}

TEST(Interpreter, EventlessTransitionsSettleAfterEachEvent) {
  auto s = started(R"(<scxml initial="a"><state id="a"><transition target="b"/></state>
      <state id="b"><transition event="go" target="c"/></state>
      <state id="c"><transition target="d"/></state><state id="d"/></scxml>)");
  // The eventless transition out of a is taken during start, so the session first comes to rest in
  // b.
  EXPECT_EQ(active(s), (Names{"b"}));
  // "go" leads to c, and the eventless transition from there is followed in the same run, so the
  // caller never finds the session resting in c.
  send(s, "go");
  EXPECT_EQ(active(s), (Names{"d"}));
}

// Completion: a final child raises its parent's done event; when every region of a
// parallel state is done, the parallel state raises its own, once per entry.
TEST(Interpreter, DoneEventsOfCompoundAndParallelStates) {
  // The handlers for the regions' done events sit on w and have no target, so they log without
  // disturbing p. The handler for p's own event leaves w altogether, which makes the order of the
  // events visible.
  auto s = started(R"(<scxml initial="w"><state id="w" initial="p">
      <parallel id="p">
        <state id="r1"><state id="x1"><transition event="f1" target="d1"/></state><final id="d1"/></state>
        <state id="r2"><state id="x2"><transition event="f2" target="d2"/></state><final id="d2"/></state>
        <transition event="done.state.p" target="end"><log label="p done"/></transition>
      </parallel>
      <transition event="done.state.r1"><log label="r1 done"/></transition>
      <transition event="done.state.r2"><log label="r2 done"/></transition>
    </state><final id="end"/></scxml>)");
  // Entering d1 finishes r1 only. r2 is still in x2, so p is not complete and raises nothing yet.
  send(s, "f1");
  EXPECT_EQ(s.log_lines(), (Names{"r1 done"}));
  EXPECT_EQ(active(s), (Names{"w", "p", "r1", "d1", "r2", "x2"}));
  // Entering d2 finishes r2 and with it p. The region's event must come first: if done.state.p
  // were handled before it, w would already be left and "r2 done" would never be logged.
  send(s, "f2");
  EXPECT_EQ(s.log_lines(), (Names{"r1 done", "r2 done", "p done"}));
  // A final state at the top of the document raises nothing and ends nothing.
  EXPECT_EQ(active(s), (Names{"end"}));
  EXPECT_TRUE(s.queue().internal.empty());
}

TEST(Interpreter, DoneEventCarriesDonedataContent) {
  auto s = started(
      R"(<scxml initial="c"><state id="c"><state id="a"><transition event="t" target="f"/></state>
      <final id="f"><donedata><content>[1, 2]</content></donedata></final>
      <transition event="done.state.c" target="next"/></state><state id="next"/></scxml>)");
  // Step one microstep by hand to look at the event before it is processed.
  ASSERT_TRUE(s.process_event(external("t")));
  // process_event handles the given event and leaves what it raised in the internal queue. A full
  // run would consume done.state.c and move on to next.
  ASSERT_EQ(internal_names(s), (Names{"done.state.c"}));
  // The content text arrives as an array value, not as the string it was written as.
  EXPECT_EQ(s.queue().internal.front().data, value_of("[1, 2]"));
}

TEST(Interpreter, ParallelWithoutRegionsCompletesAtOnce) {
  Interpreter s(parse(R"(<scxml initial="p"><parallel id="p"/></scxml>)"));
  // The initial states are entered directly instead of through start(), so that the done event can
  // be inspected in the queue.
  ASSERT_TRUE(s.enter_initial_target_set(std::vector<StateId>{s.chart().initial}));
  s.check_parallel_completion();
  // With no regions, the condition that every region is done holds from the outset, so the event
  // is raised although no final state exists.
  EXPECT_EQ(internal_names(s), (Names{"done.state.p"}));
  s.check_parallel_completion();  // once per entry
  EXPECT_EQ(internal_names(s), (Names{"done.state.p"}));
}

// Both history states default to b, and b is never entered otherwise. Finding a active after a
// return therefore shows that the recorded states were used, not the default.
TEST(Interpreter, ShallowAndDeepHistoryRestoreWhatWasActive) {
  auto s = started(R"(<scxml initial="c">
      <state id="c" initial="a">
        <history id="hs" type="shallow"><transition target="b"/></history>
        <history id="hd" type="deep"><transition target="b"/></history>
        <state id="a" initial="a1"><state id="a1"><transition event="next" target="a2"/></state><state id="a2"/></state>
        <state id="b"/>
        <transition event="out" target="o"/>
      </state>
      <state id="o"><transition event="shallow" target="hs"/><transition event="deep" target="hd"/></state>
    </scxml>)");
  // Moving to a2 first matters: a's initial child is a1, so only a2 can tell deep history from
  // shallow.
  send(s, "next");
  send(s, "out");
  EXPECT_EQ(active(s), (Names{"o"}));
  // Deep history brings back the recorded leaf, a2, along with its ancestors.
  send(s, "deep");
  EXPECT_EQ(active(s), (Names{"c", "a", "a2"}));
  send(s, "out");
  // Leaving from a2 again gives shallow history the same starting point. It remembers only c's
  // direct child a, which is then entered in the normal way through its initial child a1.
  send(s, "shallow");
  EXPECT_EQ(active(s), (Names{"c", "a", "a1"}));
}

TEST(Interpreter, UnrecordedHistoryTakesItsDefault) {
  // As the compound's initial child, the default transition's content runs; as a
  // transition target it does not.
  auto s = started(R"(<scxml initial="c">
      <state id="c" initial="h"><history id="h"><transition target="y"><log label="default"/></transition></history>
        <state id="x"/><state id="y"/><transition event="leave" target="o"/></state>
      <state id="o"><transition event="back" target="h2"/></state>
      <state id="k"><history id="h2"><transition target="z"><log label="never"/></transition></history>
        <state id="z"/></state></scxml>)");
  // h has nothing recorded on the first entry of c, so its default leads to y, passing over x, the
  // first ordinary child.
  EXPECT_EQ(s.log_lines(), (Names{"default"}));
  EXPECT_EQ(active(s), (Names{"c", "y"}));
  send(s, "leave");
  // k has never been active, so h2 has no record either and its default z is entered, with k as
  // z's ancestor. The log must not gain "never".
  send(s, "back");
  EXPECT_EQ(s.log_lines(), (Names{"default"}));
  EXPECT_EQ(active(s), (Names{"k", "z"}));
}

// Each state reacts to one specific error name, so u is reached only if the unknown send type
// gives error.execution and then the unknown child target gives error.communication. Both errors
// are queued and handled within start, with no external event sent.
TEST(Interpreter, PlatformErrorsBecomeEvents) {
  auto s = started(R"(<scxml initial="s">
      <state id="s"><onentry><send event="x" type="foo"/></onentry>
        <transition event="error.execution" target="t"/></state>
      <state id="t"><onentry><send event="y" target="#_nochild"/></onentry>
        <transition event="error.communication" target="u"/></state>
      <state id="u"/></scxml>)");
  EXPECT_EQ(active(s), (Names{"u"}));
}

// The unusable target raises an error event with a name of its own, and the bare descriptor
// "error" is enough to catch it.
TEST(Interpreter, ErrorDescriptorMatchesEveryErrorEvent) {
  auto s = started(R"(<scxml initial="s">
      <state id="s"><onentry><send event="y" target="inbox"/></onentry>
        <transition event="error" target="t"/></state><state id="t"/></scxml>)");
  EXPECT_EQ(active(s), (Names{"t"}));
}

// The condition needs a script engine and none was given. This failure is returned to the caller
// of start() and does not become an error event that the chart could handle.
TEST(Interpreter, ScriptWithoutEngineEndsStart) {
  Interpreter s(parse(R"(<scxml datamodel="ecmascript" initial="a">
      <state id="a"><transition cond="x &gt; 1" target="b"/></state><state id="b"/></scxml>)"));
  auto r = s.start();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().debug_text(), "NoScriptEngine { datamodel: \"ecmascript\" }");
}

// Both transitions listen for "inc", and the value of n picks one. The first "inc" finds n at 0,
// re-enters a and sets n to 1; the second fails the first condition, passes the other and goes to
// b. The assignment must therefore survive the re-entry of a.
TEST(Interpreter, LiteralConditionsAndAssignments) {
  auto s = started(R"(<scxml initial="a"><datamodel><data id="n" expr="0"/></datamodel>
      <state id="a"><transition event="inc" cond="n == 0" target="a"><assign location="n" expr="1"/></transition>
        <transition event="inc" cond="n == 1" target="b"><assign location="n" expr="2"/></transition></state>
      <state id="b"/></scxml>)");
  send(s, "inc");
  EXPECT_EQ(active(s), (Names{"a"}));
  send(s, "inc");
  EXPECT_EQ(active(s), (Names{"b"}));
}

TEST(Interpreter, InConditionSeesOtherRegions) {
  // The raw string needs its own delimiter, because the chart contains a closing parenthesis
  // followed by a quote in In('y')", which would end a plain R"( literal.
  auto s = started(R"xml(<scxml initial="p"><parallel id="p">
      <state id="r1"><state id="a"><transition event="t" cond="In('y')" target="a2"/></state><state id="a2"/></state>
      <state id="r2"><state id="x"><transition event="u" target="y"/></state><state id="y"/></state>
    </parallel></scxml>)xml");
  // y is not active yet, so the condition fails and r1 stays in a. Once "u" has moved the other
  // region to y, the same event succeeds.
  send(s, "t");
  EXPECT_EQ(active(s), (Names{"p", "r1", "a", "r2", "x"}));
  send(s, "u");
  send(s, "t");
  EXPECT_EQ(active(s), (Names{"p", "r1", "a2", "r2", "y"}));
}

// The limits stop a run before the step that would pass them.
TEST(Interpreter, EventlessLoopStopsAtTheStepLimit) {
  // The transition has no event and no condition, so it is enabled again after every re-entry and
  // the chart can never settle. The onentry log counts how often a was entered.
  Interpreter s(parse(R"(<scxml initial="a"><state id="a"><onentry><log label="in"/></onentry>
      <transition target="a"/></state></scxml>)"));
  auto r = s.start();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().debug_text(), "RunawayLoop { macrosteps: 10000 }");
  EXPECT_EQ(s.log_lines().size(), 10'001u);  // the initial entry and 10,000 re-entries
}

TEST(Interpreter, RaisedEventCascadeCountsOneStepPerEvent) {
  // Every entry of a raises the event that causes the next entry, so the internal queue never runs
  // dry. The first entry and 10,000 re-entries raise 10,001 events; 10,000 are handled, which
  // leaves one.
  Interpreter s(parse(R"(<scxml initial="a"><state id="a"><onentry><raise event="again"/></onentry>
      <transition event="again" target="a"/></state></scxml>)"));
  auto r = s.start();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().debug_text(), "RunawayLoop { macrosteps: 10000 }");
  EXPECT_EQ(internal_names(s), (Names{"again"}));  // the unprocessed event stays queued
}

TEST(Interpreter, ExternalEventsStopAtTheLimitAndStayQueued) {
  auto s = started(R"(<scxml initial="a"><state id="a"/></scxml>)");
  // One event more than the limit. None of them matches a transition, yet each still counts as a
  // step, so the run stops after 10,000 with one left.
  for (int i = 0; i < 10'001; ++i) s.send_external(external("e"));
  auto r = s.run_to_quiescence();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().debug_text(), "RunawayLoop { macrosteps: 10000 }");
  EXPECT_EQ(s.queue().external.size(), 1u);
  // The session stays usable: the next run takes the rest.
  auto again = s.run_to_quiescence();
  // The count starts afresh with each run, so the leftover event is taken as step 1 and not
  // refused as step 10,001.
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, 1u);
}

}  // namespace
}  // namespace fenk_statecharts::testing

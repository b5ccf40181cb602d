// Sends: delivery paths, delays on the manual clock, cancel, and the errors of sends
// that cannot be delivered.

#include <gtest/gtest.h>

#include "chart_fixture.h"
#include "fake_engine.h"
#include "fenk_statecharts/clock.h"

namespace fenk_statecharts::testing {
namespace {

// The clock may be set back, here from 10 to 3, so its time is not monotonic. Advancing stops at
// the largest value: UINT64_MAX - 1 plus 5 would otherwise wrap round to 3.
TEST(ManualClock, MovesOnlyWhenTold) {
  clock::ManualClock c;
  EXPECT_EQ(c.debug_text(), "ManualClock { now_ms: 0 }");
  ASSERT_TRUE(c.advance(10));
  ASSERT_TRUE(c.set_to(3));
  EXPECT_EQ(c.now_ms(), 3u);
  ASSERT_TRUE(c.set_to(UINT64_MAX - 1));
  ASSERT_TRUE(c.advance(5));
  EXPECT_EQ(c.now_ms(), UINT64_MAX);
}

// A single "go" is enough to reach b, so the event x that the transition sends to its own chart is
// taken up in the same run.
TEST(Sends, LiteralSendWithoutDelayGoesToOwnExternalQueue) {
  auto s = started(
      R"(<scxml initial="a"><state id="a"><transition event="go"><send event="x"/></transition>
      <transition event="x" target="b"/></state><state id="b"/></scxml>)");
  send(s, "go");
  EXPECT_EQ(active(s), (Names{"b"}));
}

// The limit is inclusive: at 499 the event is still pending and the chart stays in a, at 500 it is
// delivered. The clock has to be moved first, and the run that follows delivers what is due.
TEST(Sends, DelayedSendIsDeliveredOnceTheClockReachesItsDueTime) {
  auto s = started(R"(<scxml initial="a"><state id="a">
      <onentry><send event="tick" delay="500ms" id="t1"/></onentry>
      <transition event="tick" target="b"/></state><state id="b"/></scxml>)");
  ASSERT_EQ(s.pending_sends().size(), 1u);
  EXPECT_EQ(s.pending_sends()[0].due_ms, 500u);
  EXPECT_EQ(s.pending_sends()[0].sendid, "t1");
  EXPECT_FALSE(s.pending_sends()[0].to_parent);
  ASSERT_TRUE(s.clock().advance(499));
  ASSERT_TRUE(s.run_to_quiescence());
  EXPECT_EQ(active(s), (Names{"a"}));
  ASSERT_TRUE(s.clock().advance(1));
  auto r = s.run_to_quiescence();
  ASSERT_TRUE(r);
  // The run that delivers tick reports 1.
  EXPECT_EQ(*r, 1u);
  EXPECT_EQ(active(s), (Names{"b"}));
  EXPECT_TRUE(s.pending_sends().empty());
}

// The later event is written first in the chart. At 1000 both are overdue, so a single run must
// order them by due time, 0.1s or 100 before 300, and not by their place in the document.
TEST(Sends, DueSendsArriveInDueTimeOrder) {
  auto s = started(R"(<scxml initial="a"><state id="a">
      <onentry><send event="late" delay="300ms"/><send event="early" delay="0.1s"/></onentry>
      <transition event="late"><log label="late"/></transition>
      <transition event="early"><log label="early"/></transition></state></scxml>)");
  ASSERT_TRUE(s.clock().set_to(1000));
  ASSERT_TRUE(s.run_to_quiescence());
  EXPECT_EQ(s.log_lines(), (Names{"early", "late"}));
}

// Both sends are due at the same time, so only the id can decide which one is removed.
TEST(Sends, CancelRemovesThePendingSend) {
  auto s = started(R"(<scxml initial="a"><state id="a">
      <onentry><send event="tick" delay="1s" id="s1"/><send event="tock" delay="1s" id="s2"/></onentry>
      <transition event="stop"><cancel sendid="s1"/></transition></state></scxml>)");
  send(s, "stop");
  ASSERT_EQ(s.pending_sends().size(), 1u);
  EXPECT_EQ(s.pending_sends()[0].sendid, "s2");
}

// The pending send has no id either. An empty sendid must not be taken as a match for it, or a
// bare cancel would remove unnamed sends.
TEST(Sends, CancelWithEmptySendIdCancelsNothing) {
  auto s = started(R"(<scxml initial="a"><state id="a">
      <onentry><send event="tick" delay="1s"/></onentry>
      <transition event="stop"><cancel/></transition></state></scxml>)");
  send(s, "stop");
  EXPECT_EQ(s.pending_sends().size(), 1u);
}

// The chart is in b without the clock having moved, and nothing was left pending: for the internal
// target the delay of 500ms has no effect.
TEST(Sends, InternalTargetIsRaisedAtOnceWhateverTheDelay) {
  auto s = started(R"(<scxml initial="a"><state id="a">
      <onentry><send event="now" target="#_internal" delay="500ms"/></onentry>
      <transition event="now" target="b"/></state><state id="b"/></scxml>)");
  EXPECT_EQ(active(s), (Names{"b"}));
  EXPECT_TRUE(s.pending_sends().empty());
}

// A send to the parent without a delay goes straight to the outbox. A delayed one waits among the
// pending sends, marked to_parent so that its destination is known once it is due.
TEST(Sends, ParentTargetUsesTheOutboxOrWaits) {
  auto s = started(R"(<scxml initial="a"><state id="a">
      <onentry><send event="up" target="#_parent"/><send event="later" target="#_parent" delay="100ms"/></onentry>
      </state></scxml>)");
  ASSERT_EQ(s.parent_outbox().size(), 1u);
  EXPECT_EQ(s.parent_outbox()[0].name, "up");
  ASSERT_EQ(s.pending_sends().size(), 1u);
  EXPECT_TRUE(s.pending_sends()[0].to_parent);
  EXPECT_EQ(s.pending_sends()[0].due_ms, 100u);
}

// What each undeliverable send raises; the chart moves to the state named after it.
TEST(Sends, UndeliverableSendsRaiseErrors) {
  // The attributes are spliced into the send element, and the outcome is the name of the state the
  // chart should end in.
  struct Case {
    const char* attributes;
    const char* outcome;
  };
  // A plain word as type or target that is not recognized counts as an execution error. A type
  // shaped like a URI, an http target and a child that does not exist count as communication
  // errors.
  const Case cases[] = {
      {R"(type="foo")", "execution"},
      {R"(target="inbox")", "execution"},
      {R"(type="x://y")", "communication"},
      {R"(target="http://example.invalid/hook")", "communication"},
      {R"(type="basichttp" target="http://example.invalid/")", "communication"},
      {R"(target="#_nochild")", "communication"},
  };
  for (const Case& c : cases) {
    // The chart also has a state for successful delivery, so a send that wrongly gets through
    // shows up as "delivered" and not merely as a missing error.
    auto s = started(std::string(R"(<scxml initial="a"><state id="a"><onentry><send event="e" )") +
                     c.attributes + R"(/></onentry>
        <transition event="e" target="delivered"/>
        <transition event="error.execution" target="execution"/>
        <transition event="error.communication" target="communication"/></state>
        <state id="delivered"/><state id="execution"/><state id="communication"/></scxml>)");
    EXPECT_EQ(active(s), (Names{c.outcome})) << c.attributes;
  }
}

// This type is a URI too, but it names the SCXML processor itself, so the event is delivered to
// the chart and raises no communication error.
TEST(Sends, ScxmlProcessorTypeIsDeliveredLocally) {
  auto s = started(R"(<scxml initial="a"><state id="a"><onentry>
      <send event="e" type="http://www.w3.org/TR/scxml/#SCXMLEventProcessor"/></onentry>
      <transition event="e" target="b"/></state><state id="b"/></scxml>)");
  EXPECT_EQ(active(s), (Names{"b"}));
}

// The delay comes from the variable d, which each test sets in its engine. The log action after
// the send shows whether the block went on past it.
chart::Chart delayexpr_chart() {
  return parse(R"(<scxml datamodel="ecmascript" initial="a"><state id="a">
      <onentry><send event="tick" delayexpr="d"/><log label="after"/></onentry>
      <transition event="tick" target="ticked"/>
      <transition event="error.execution" target="refused"/></state>
      <state id="ticked"/><state id="refused"/></scxml>)");
}

TEST(Sends, DelayexprIsEvaluatedByTheEngine) {
  auto engine = std::make_unique<FakeEngine>();
  // Set before the engine is moved into the interpreter, because the pointer is empty afterwards.
  // The inner quotes make the value a JSON string, 2s, which gives a due time of 2000.
  engine->values["d"] = value_of(R"("2s")");
  auto s = Interpreter::with_engine(delayexpr_chart(), std::move(engine));
  ASSERT_TRUE(s.start());
  ASSERT_EQ(s.pending_sends().size(), 1u);
  EXPECT_EQ(s.pending_sends()[0].due_ms, 2000u);
}

// The string "soon" is no delay, so nothing is queued, not even with a delay of zero, and
// error.execution takes the chart to refused.
TEST(Sends, DelayexprThatIsNotADelayRaisesErrorInsteadOfSending) {
  auto engine = std::make_unique<FakeEngine>();
  engine->values["d"] = value_of(R"("soon")");
  auto s = Interpreter::with_engine(delayexpr_chart(), std::move(engine));
  ASSERT_TRUE(s.start());
  EXPECT_TRUE(s.pending_sends().empty());
  EXPECT_EQ(active(s), (Names{"refused"}));
  EXPECT_TRUE(s.log_lines().empty());  // the error ended the onentry block
}

// The first two sends have no id, so sendid_1 and sendid_2 are generated and written to v. The
// third writes its own id, s9, and leaves the counter at 2.
TEST(Sends, IdlocationGeneratesSendIds) {
  // Declared before the engine and the interpreter so that it is destroyed after them; the engine
  // writes to it through a plain pointer.
  std::vector<std::string> assigned;
  auto engine = std::make_unique<FakeEngine>();
  engine->assignments = &assigned;
  auto s =
      Interpreter::with_engine(parse(R"(<scxml datamodel="ecmascript" initial="a"><state id="a">
      <onentry><send event="x" idlocation="v" delay="1s"/><send event="y" idlocation="v" delay="1s"/>
      <send event="z" id="s9" idlocation="v" delay="1s"/></onentry></state></scxml>)"),
                               std::move(engine));
  ASSERT_TRUE(s.start());
  EXPECT_EQ(assigned, (Names{R"(v="sendid_1")", R"(v="sendid_2")", R"(v="s9")"}));
  EXPECT_EQ(s.send_counter(), 2u);
}

class ReplyingIo : public event_io::EventIo {
 public:
  bool fail = false;
  std::vector<event_io::HttpSendRequest> seen;
  std::string processor_name() const override { return "test"; }
  std::optional<std::string> location(std::string_view) override { return std::nullopt; }
  std::expected<std::optional<event_io::HttpInboundEvent>, event_io::EventIoError> send(
      std::string_view, const event_io::HttpSendRequest& request) override {
    // Recorded before the failure check, so the test can inspect the request in both passes.
    seen.push_back(request);
    if (fail) return std::unexpected(event_io::EventIoError{"down"});
    return event_io::HttpInboundEvent{"reply", "raw text", value_of("7")};
  }
};

// Runs the same chart against a processor that answers and one that fails. The answer comes back
// as an event the chart can react to, and the failure as error.communication.
TEST(Sends, BasicHttpGoesThroughTheEventIoProcessor) {
  for (bool fail : {false, true}) {
    // Shared ownership lets the test read the recorded requests while the interpreter holds the
    // processor as well. A new one per pass keeps the count of requests at 1.
    auto io = std::make_shared<ReplyingIo>();
    io->fail = fail;
    Interpreter s(parse(R"(<scxml initial="a"><state id="a"><onentry>
        <send event="ping" type="basichttp" target="http://127.0.0.1:9/"><content>hello</content></send></onentry>
        <transition event="reply" target="replied"/>
        <transition event="error.communication" target="failed"/></state>
        <state id="replied"/><state id="failed"/></scxml>)"));
    // Must come before start(), because the send sits in the onentry of the initial state and runs
    // during the start.
    s.set_event_io(io);
    ASSERT_TRUE(s.start());
    ASSERT_EQ(io->seen.size(), 1u);
    EXPECT_EQ(io->seen[0].event, "ping");
    EXPECT_EQ(io->seen[0].body, "hello");
    EXPECT_EQ(active(s), (Names{fail ? "failed" : "replied"}));
  }
}

}  // namespace
}  // namespace fenk_statecharts::testing

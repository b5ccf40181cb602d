// Child sessions: start, ids, messages both ways, completion, and the budget and
// depth limits of a session tree.

#include <gtest/gtest.h>

#include "chart_fixture.h"

namespace fenk_statecharts::testing {
namespace {

// This child rests in c until it receives "stop", so by itself it neither finishes nor sends
// anything. It suits tests that only need a child to exist.
constexpr const char* kIdleChild =
    R"(<scxml initial="c"><state id="c"><transition event="stop" target="cf"/></state><final id="cf"/></scxml>)";

// Places the invokes in the initial state s1, so children start during start(). The second
// argument also lands inside s1 and normally holds transitions reacting to the children. s2 is an
// empty place to go: reaching it shows that an event arrived, and leaving s1 drops its children.
std::string with_invokes(const std::string& invokes, const std::string& more = "") {
  return R"(<scxml initial="s1"><state id="s1">)" + invokes + more +
         R"(</state><state id="s2"/></scxml>)";
}

// The attributes are pasted into the tag as written, and the child must be a complete scxml
// element, since it becomes the inline content.
std::string inline_invoke(const std::string& attributes = "",
                          const std::string& child = kIdleChild) {
  return "<invoke " + attributes + "><content>" + child + "</content></invoke>";
}

TEST(Invoke, ChildrenWithoutIdsAreNamedAfterTheirState) {
  auto s = started(with_invokes(inline_invoke() + inline_invoke()));
  const auto& children = s.invoked().at(id_of(s, "s1"));
  ASSERT_EQ(children.size(), 2u);
  // The id is the state's id, a dot and the position among that state's invokes, counted from 0.
  EXPECT_EQ(children[0].invokeid, "s1.0");
  EXPECT_EQ(children[1].invokeid, "s1.1");
  EXPECT_EQ(children[0].child->depth(), 1u);
  // A tree starts with 1024 sessions to spend and each child takes one: 1024 - 2 = 1022.
  EXPECT_EQ(s.session_budget()->load(), 1022u);
}

// In document order s1 is 1, outer is 2 and the unnamed state is 3, which gives the generated id
// __gen_state_3 and, for its first invoke, the suffix ".0".
TEST(Invoke, StateWithoutIdIsNamedByItsGeneratedId) {
  auto s = started(
      std::string(
          R"(<scxml initial="s1"><state id="s1"><transition event="go" target="outer"/></state>
      <state id="outer"><state>)") +
      inline_invoke() + "</state></state></scxml>");
  // The invoking state is not active yet, and children start only once their state has been
  // entered.
  EXPECT_TRUE(s.invoked().empty());
  send(s, "go");
  ASSERT_EQ(s.invoked().size(), 1u);
  EXPECT_EQ(s.invoked().begin()->second[0].invokeid, "__gen_state_3.0");
}

// The child sends "hello" on entry and then runs straight into its final state, so both events
// come out of the parent's start. The log fixes their order: a child's messages reach the parent
// ahead of its done event.
TEST(Invoke, ChildMessagesThenDoneInvoke) {
  auto s = started(with_invokes(
      inline_invoke(
          "",
          R"(<scxml initial="c"><state id="c"><onentry><send target="#_parent" event="hello"/></onentry>
          <transition target="cf"/></state><final id="cf"/></scxml>)"),
      R"(<transition event="hello"><log label="hello"/></transition>
         <transition event="done.invoke.s1.0" target="s2"><log label="done"/></transition>)"));
  EXPECT_EQ(s.log_lines(), (Names{"hello", "done"}));
  EXPECT_EQ(active(s), (Names{"s2"}));
  EXPECT_TRUE(s.invoked().empty());  // exiting the state dropped the child
}

// "#_" followed by the invoke id addresses the child, and "#_parent" leads back. The parent moves
// to s2 only on "pong", so the whole round trip has to work.
TEST(Invoke, EventsReachTheChildByItsInvokeId) {
  auto s = started(
      with_invokes(inline_invoke(R"(id="kid")", R"(<scxml initial="c"><state id="c">
          <transition event="ping" target="cf"><send target="#_parent" event="pong"/></transition></state>
          <final id="cf"/></scxml>)"),
                   R"(<transition event="go"><send target="#_kid" event="ping"/></transition>
         <transition event="pong" target="s2"/>)"));
  EXPECT_EQ(active(s), (Names{"s1"}));
  send(s, "go");
  EXPECT_EQ(active(s), (Names{"s2"}));
}

// The parent has no transition for "ping" itself. Only the forwarded copy can bring the child to
// its final state, whose done event then moves the parent to s2.
TEST(Invoke, AutoforwardCopiesExternalEventsToTheChild) {
  auto s = started(with_invokes(
      inline_invoke(R"(id="kid" autoforward="true")", R"(<scxml initial="c"><state id="c">
          <transition event="ping" target="cf"/></state><final id="cf"/></scxml>)"),
      R"(<transition event="done.invoke.kid" target="s2"/>)"));
  send(s, "ping");
  EXPECT_EQ(active(s), (Names{"s2"}));
}

TEST(Invoke, UnsupportedTypeRaisesErrorWithoutUsingTheBudget) {
  auto s = started(with_invokes(inline_invoke(R"(type="scxml2")"),
                                R"(<transition event="error.execution" target="s2"/>)"));
  EXPECT_EQ(active(s), (Names{"s2"}));
  // The refused invoke leaves the full allowance of 1024, so failed attempts cannot use up the
  // tree's sessions.
  EXPECT_EQ(s.session_budget()->load(), 1024u);
  // A trailing slash on the type is accepted, whereas "scxml2" is not: the type is more than a
  // prefix check.
  auto ok = started(with_invokes(inline_invoke(R"(type="scxml/")")));
  EXPECT_EQ(ok.invoked().size(), 1u);
}

TEST(Invoke, ExhaustedBudgetStopsTheRemainingInvokes) {
  Interpreter s(parse(
      with_invokes(inline_invoke() + inline_invoke() + inline_invoke(),
                   R"(<transition event="error.execution"><log label="refused"/></transition>)")));
  auto budget = std::make_shared<std::atomic<std::uint64_t>>(1);
  // The shared budget has to be joined before start(), because entering s1 already creates
  // children.
  s.join_tree(budget, 0);
  ASSERT_TRUE(s.start());
  EXPECT_EQ(s.invoked().at(id_of(s, "s1")).size(), 1u);
  // Two invokes went without a child, yet the error is logged once: the first refusal ends the
  // list instead of raising one error per invoke. The unsigned budget stops at 0 and does not
  // wrap.
  EXPECT_EQ(s.log_lines(), (Names{"refused"}));
  EXPECT_EQ(budget->load(), 0u);
}

TEST(Invoke, DepthLimitStopsNesting) {
  // A session at depth 31 may still create a child at 32, while one already at 32 may not. The
  // budget of 10 is ample, so the depth alone decides.
  for (std::uint64_t depth : {31u, 32u}) {
    Interpreter s(parse(
        with_invokes(inline_invoke(), R"(<transition event="error.execution" target="s2"/>)")));
    s.join_tree(std::make_shared<std::atomic<std::uint64_t>>(10), depth);
    ASSERT_TRUE(s.start());
    if (depth == 31) {
      ASSERT_EQ(s.invoked().size(), 1u);
      EXPECT_EQ(s.invoked().begin()->second[0].child->depth(), 32u);
    } else {
      EXPECT_TRUE(s.invoked().empty());
      EXPECT_EQ(active(s), (Names{"s2"}));
    }
  }
}

// Serves charts from memory by exact src. An unknown src is reported as an error, not as an empty
// optional.
class MapLoader : public resource::ResourceLoader {
 public:
  std::map<std::string, std::string> docs;
  std::string loader_name() const override { return "map"; }
  std::expected<std::optional<std::string>, std::string> load(std::string_view src) override {
    auto it = docs.find(std::string(src));
    if (it == docs.end()) return std::unexpected("no such document");
    return it->second;
  }
};

TEST(Invoke, LoadedChartsAreParsedAndAdmittedFirst) {
  auto loader = std::make_shared<MapLoader>();
  loader->docs["good.scxml"] = kIdleChild;
  // The delay is one millisecond more than 24 hours (86,400,000 ms). This chart is well formed,
  // unlike the junk one, but is refused all the same before a child exists.
  loader->docs["slow.scxml"] =
      R"(<scxml initial="c"><state id="c"><onentry><send event="ping" delay="86400001ms"/></onentry></state></scxml>)";
  loader->docs["junk.scxml"] = "not a chart";
  struct Case {
    const char* src;
    bool started;
  };
  // Refused, unreadable and absent documents look alike to the parent: no child is kept, and
  // error.communication moves it to s2.
  for (const Case& c : {Case{"good.scxml", true}, Case{"slow.scxml", false},
                        Case{"junk.scxml", false}, Case{"missing.scxml", false}}) {
    Interpreter s(parse(with_invokes(std::string(R"(<invoke src=")") + c.src + R"("/>)",
                                     R"(<transition event="error.communication" target="s2"/>)")));
    s.set_loader(loader);
    ASSERT_TRUE(s.start());
    EXPECT_EQ(!s.invoked().empty(), c.started) << c.src;
    EXPECT_EQ(active(s), (Names{c.started ? "s1" : "s2"})) << c.src;
  }
  // Without a loader a src cannot be had.
  auto s = started(with_invokes(R"(<invoke src="good.scxml"/>)",
                                R"(<transition event="error.communication" target="s2"/>)"));
  EXPECT_EQ(active(s), (Names{"s2"}));
}

// The invoke is written out because finalize must stand beside the content element. Finalize runs
// in the parent's session, so its line appears in the parent's log, ahead of the handler for the
// same event.
TEST(Invoke, FinalizeRunsBeforeTheChildsEventIsQueued) {
  auto s = started(with_invokes(
      R"(<invoke><content><scxml initial="c"><state id="c"><onentry><send target="#_parent" event="hi"/></onentry></state></scxml></content>
         <finalize><log label="finalize"/></finalize></invoke>)",
      R"(<transition event="hi"><log label="hi"/></transition>)"));
  EXPECT_EQ(s.log_lines(), (Names{"finalize", "hi"}));
}

TEST(Invoke, DelayedSendToTheParentArrivesWhenTheTreeClockReachesIt) {
  auto s = started(with_invokes(inline_invoke("", R"(<scxml initial="c"><state id="c">
          <onentry><send target="#_parent" event="late" delay="100ms"/></onentry></state></scxml>)"),
                                R"(<transition event="late" target="s2"/>)"));
  // At 99 ms the send is still one millisecond short. The clock advanced here is the parent's, yet
  // it drives the child's timer, and the next millisecond makes the event due.
  ASSERT_TRUE(s.clock().advance(99));
  ASSERT_TRUE(s.run_to_quiescence());
  EXPECT_EQ(active(s), (Names{"s1"}));
  ASSERT_TRUE(s.clock().advance(1));
  ASSERT_TRUE(s.run_to_quiescence());
  EXPECT_EQ(active(s), (Names{"s2"}));
}

}  // namespace
}  // namespace fenk_statecharts::testing

// Admission checks of loaded charts: each rule's finding, its text, and the verdict.

#include "fenk_statecharts/generative.h"

#include <gtest/gtest.h>

#include "chart_fixture.h"

namespace fenk_statecharts::testing {
namespace {

using generative::admit_loaded_resource;
using generative::kInvokeLimits;

// One finding as the test expects it. In the cases below, a finding of severity 2 goes with a
// refused chart, while severity 1 alone leaves it admitted.
struct Expected {
  std::string message;
  std::uint32_t state;
  int severity;
  int rule;
};

// Findings are compared position by position, so their order is part of what is tested. States are
// given by number; in these charts "a" is 1 and a following "p" is 2.
void expect_findings(std::string_view scxml, const std::vector<Expected>& want, bool admitted) {
  const auto result = admit_loaded_resource(parse(scxml), kInvokeLimits);
  EXPECT_EQ(result.admitted, admitted) << scxml;
  // Stops here on a different count, as the loop would otherwise index past the end of the
  // findings.
  ASSERT_EQ(result.findings.size(), want.size()) << scxml;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(result.findings[i].message, want[i].message);
    EXPECT_EQ(result.findings[i].state, StateId{want[i].state});
    EXPECT_EQ(result.findings[i].severity, want[i].severity);
    EXPECT_EQ(result.findings[i].rule, want[i].rule);
  }
}

// The limit itself, 24 * 60 * 60 * 1000 = 86400000 ms, is allowed and one millisecond more is not.
// The second send sits in an if inside a transition, so the check has to look into nested actions.
TEST(Admission, SendDelayLimit) {
  expect_findings(
      R"(<scxml initial="a"><state id="a"><onentry><send event="ping" delay="86400000ms"/></onentry></state></scxml>)",
      {}, true);
  expect_findings(
      R"(<scxml initial="a"><state id="a"><transition event="t"><if cond="x == 1"><send event="ping" delay="86400001ms"/></if></transition></state></scxml>)",
      {{R"(Send "ping" delay 86400001ms exceeds max 86400000ms)", 1, 2, 1}}, false);
}

// Only the raise directly in the loop body is reported; "deeper", inside the if, adds no finding.
TEST(Admission, ForeachRaiseIsOnlyAWarning) {
  expect_findings(
      R"(<scxml initial="a"><state id="a"><onentry><foreach array="xs" item="x"><raise event="e"/>
          <if cond="x == 1"><raise event="deeper"/></if></foreach></onentry></state></scxml>)",
      {{"Foreach body raises \"e\" \u2014 N-fold amplification per iteration", 1, 1, 5}}, true);
}

// The second chart listens for "loop other" and gives no finding, so a raise of "loop" is matched
// against the whole event attribute.
TEST(Admission, SelfRaiseLoop) {
  expect_findings(
      R"(<scxml initial="a"><state id="a"><onentry><raise event="loop"/></onentry><transition event="loop" target="a"/></state></scxml>)",
      {{R"(on_entry raises "loop" which the state's self-transition listens for)", 1, 2, 4}},
      false);
  expect_findings(
      R"(<scxml initial="a"><state id="a"><onentry><raise event="loop"/></onentry><transition event="loop other" target="a"/></state></scxml>)",
      {}, true);
}

TEST(Admission, EmptyParallelState) {
  expect_findings(R"(<scxml initial="p"><parallel id="p"/></scxml>)",
                  {{"compound/parallel state has no children", 1, 2, 3}}, false);
}

// Wraps the document from the inside out, so i0 is the innermost invoke and the outermost has the
// highest number: nested(2) is i1 around i0 around the plain state "z".
std::string nested(int levels) {
  std::string doc = R"(<scxml initial="z"><state id="z"/></scxml>)";
  for (int i = 0; i < levels; ++i) {
    doc = R"(<scxml initial="s"><state id="s"><invoke id="i)" + std::to_string(i) +
          R"("><content>)" + doc + "</content></invoke></state></scxml>";
  }
  return doc;
}

// Five levels give one finding, not one per level, and it names the outermost invoke, i4, from
// which the depth is counted.
TEST(Admission, InlineInvokeDepth) {
  expect_findings(nested(4), {}, true);
  expect_findings(nested(5), {{R"(invoke "i4" reaches depth 5 > max 4)", 1, 2, 2}}, false);
}

// The invoke "deep" adds one level around nested(4), which makes 5. It comes first in the document
// but is reported last, after the findings of both states. Within state "a" the order is also not
// the document's: the foreach warning precedes the send that is written before it.
TEST(Admission, FindingsComeStateByStateThenInvokeDepth) {
  const std::string doc =
      R"(<scxml initial="a"><state id="a"><invoke id="deep"><content>)" + nested(4) +
      R"(</content></invoke><onentry><raise event="go"/><send event="s" delay="86400001ms"/>
      <foreach array="xs" item="x"><raise event="f"/></foreach></onentry>
      <transition event="go" target="a"/></state><parallel id="p"/></scxml>)";
  expect_findings(
      doc,
      {{R"(on_entry raises "go" which the state's self-transition listens for)", 1, 2, 4},
       {"Foreach body raises \"f\" \u2014 N-fold amplification per iteration", 1, 1, 5},
       {R"(Send "s" delay 86400001ms exceeds max 86400000ms)", 1, 2, 1},
       {"compound/parallel state has no children", 2, 2, 3},
       {R"(invoke "deep" reaches depth 5 > max 4)", 1, 2, 2}},
      false);
}

}  // namespace
}  // namespace fenk_statecharts::testing

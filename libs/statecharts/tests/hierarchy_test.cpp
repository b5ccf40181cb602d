// Ancestors, least common compound ancestors, and the exit and entry sets of
// transitions, on one chart that has every shape they care about.

#include "fenk_statecharts/hierarchy.h"

#include <gtest/gtest.h>

#include "chart_fixture.h"

namespace fenk_statecharts::testing {
namespace {

using hierarchy::compute_entry_set;
using hierarchy::compute_exit_set;
using hierarchy::Hierarchy;

// Numbers in document order: c=1 s=2 s1=3 s2=4 p=5 r1=6 a=7 r2=8 b=9 t=10
constexpr const char* kChart = R"(<scxml initial="c">
  <state id="c">
    <state id="s"><state id="s1"/><state id="s2"/></state>
    <parallel id="p"><state id="r1"><state id="a"/></state><state id="r2"><state id="b"/></state></parallel>
  </state>
  <state id="t"/>
</scxml>)";

std::vector<StateId> ids(std::initializer_list<std::uint32_t> numbers) {
  std::vector<StateId> out;
  for (auto n : numbers) out.push_back(StateId{n});
  return out;
}

class HierarchyTest : public ::testing::Test {
 protected:
  chart::Chart chart = parse(kChart);
  Hierarchy h = Hierarchy::build(chart);
};

TEST_F(HierarchyTest, Ancestors) {
  EXPECT_TRUE(Hierarchy::ancestors(h, StateId{1}).empty());
  EXPECT_EQ(Hierarchy::ancestors(h, StateId{7}), ids({6, 5, 1}));
  EXPECT_TRUE(Hierarchy::ancestors(h, StateId{42}).empty());
}

TEST_F(HierarchyTest, LeastCommonCompoundAncestor) {
  EXPECT_EQ(Hierarchy::lcca(h, ids({3, 4})), StateId{2});
  // Regions of a parallel state: the parallel state is never the answer.
  EXPECT_EQ(Hierarchy::lcca(h, ids({6, 8})), StateId{1});
  EXPECT_EQ(Hierarchy::lcca(h, ids({1, 10})), std::nullopt);
  EXPECT_EQ(Hierarchy::lcca(h, ids({3})), StateId{2});
  EXPECT_EQ(Hierarchy::lcca(h, {}), std::nullopt);
}

TEST_F(HierarchyTest, DescendantsInPreOrder) {
  std::vector<StateId> out;
  Hierarchy::walk_descendants(chart, StateId{1}, out);
  EXPECT_EQ(out, ids({2, 3, 4, 5, 6, 7, 8, 9}));
  out.clear();
  Hierarchy::walk_descendants(chart, StateId{3}, out);
  EXPECT_TRUE(out.empty());
}

TEST_F(HierarchyTest, ExitSets) {
  const std::set<StateId> in_s{StateId{1}, StateId{2}, StateId{3}};
  // Self-transition of s1: domain s, exits s1 only.
  EXPECT_EQ(compute_exit_set(chart, h, in_s, StateId{3}, ids({3}), false), ids({3}));
  // Internal transition of compound s to its child keeps s; external leaves it.
  EXPECT_EQ(compute_exit_set(chart, h, in_s, StateId{2}, ids({4}), true), ids({3}));
  EXPECT_EQ(compute_exit_set(chart, h, in_s, StateId{2}, ids({4}), false), ids({3, 2}));
  // Internal with the source as target is treated as external.
  EXPECT_EQ(compute_exit_set(chart, h, in_s, StateId{2}, ids({2}), true), ids({3, 2}));
  EXPECT_TRUE(compute_exit_set(chart, h, in_s, StateId{3}, {}, false).empty());
  // Document root as domain: the whole active set, descending.
  EXPECT_EQ(compute_exit_set(chart, h, in_s, StateId{3}, ids({10}), false), ids({3, 2, 1}));
  // Across regions of p: p and everything active below it.
  const std::set<StateId> in_p{StateId{1}, StateId{5}, StateId{6},
                               StateId{7}, StateId{8}, StateId{9}};
  EXPECT_EQ(compute_exit_set(chart, h, in_p, StateId{7}, ids({9}), false), ids({9, 8, 7, 6, 5}));
}

TEST_F(HierarchyTest, EntrySets) {
  EXPECT_EQ(compute_entry_set(h, ids({9}), StateId{7}), ids({5, 8, 9}));
  EXPECT_EQ(compute_entry_set(h, ids({7, 9}), StateId{10}), ids({1, 5, 6, 7, 8, 9}));
  // Active ancestors above the domain stay listed; entering skips them.
  EXPECT_EQ(compute_entry_set(h, ids({4}), StateId{3}), ids({1, 4}));
}

TEST_F(HierarchyTest, DepthOrderPutsDeepestFirst) {
  EXPECT_EQ(hierarchy::depth_order(h, ids({1, 2, 3, 10})), ids({3, 2, 1, 10}));
}

}  // namespace
}  // namespace fenk_statecharts::testing

/*
 * Checks the scope records that hold a script's bindings: each test builds its own Arena, declares
 * names in records chained by EnvId, then reads them back. The same binding is reached by name,
 * walking outwards from a record, or by a pair of hops and slot, and the tests compare the two
 * routes. Lookups that fail return a BindingError, so the tests tell a missing name from one in
 * its dead zone or a refused store.
 */
#include "fenk_js_engine/env.h"

#include <gtest/gtest.h>

#include "fenk_js_engine/memory_meter.h"

namespace fenk_js_engine::env {
namespace {

// Members are built in declaration order and destroyed in reverse, so the meter must stay first:
// envs is constructed from it.
struct Arena {
  memory::MemoryMeter meter;
  Environments envs{meter, 77};
};

// Only for lookups expected to succeed: it reads the value without testing for an error, so
// expected failures go through error() instead.
double num(const std::expected<JsValue, BindingError>& r) { return r->as_number(); }

TEST(Environments, RedeclarationKeepsSlotTakesValueAndFlags) {
  Arena a;
  EnvId g = Environments::kGlobal;
  a.envs.declare(g, "f", true, true, JsValue::number(1));
  a.envs.declare(g, "x", true, true, JsValue::number(2));
  // The second "f" reuses slot 0 and replaces the value 1 with 3; its false flag makes the binding
  // constant, so the later set is refused.
  a.envs.declare(g, "f", false, true, JsValue::number(3));
  EXPECT_EQ(num(a.envs.get_slot(g, 0, 0)), 3);
  EXPECT_EQ(a.envs.set(g, "f", JsValue::number(4)).error(), BindingError::AssignToConst);
  EXPECT_EQ(a.envs.binding_names_in_order(g), (std::vector<std::string>{"f", "x"}));
}

TEST(Environments, DeadZoneAndConst) {
  Arena a;
  EnvId g = Environments::kGlobal;
  EnvId b = a.envs.new_child(g);
  a.envs.declare(g, "z", true, true, JsValue::number(1));
  a.envs.declare(b, "z", true, false, JsValue());
  a.envs.declare(b, "c", false, false, JsValue());
  EXPECT_EQ(a.envs.get(b, "z").error(), BindingError::Uninitialized);  // shadows the outer z
  // The dead zone is tested before constness: the same store gives AssignToConst only once c is
  // initialized.
  EXPECT_EQ(a.envs.set(b, "c", JsValue()).error(), BindingError::Uninitialized);
  a.envs.initialize(b, "c", JsValue::number(5));
  EXPECT_EQ(a.envs.set(b, "c", JsValue()).error(), BindingError::AssignToConst);
  EXPECT_EQ(num(a.envs.get(b, "c")), 5);
  // initialize never walks outwards.
  EnvId inner = a.envs.new_child(b);
  a.envs.initialize(inner, "z", JsValue::number(9));
  EXPECT_EQ(a.envs.get(b, "z").error(), BindingError::Uninitialized);
  EXPECT_EQ(a.envs.get(g, "nope").error(), BindingError::NotFound);
}

TEST(Environments, SlotsByPosition) {
  Arena a;
  EnvId g = Environments::kGlobal;
  a.envs.declare(g, "a", true, true, JsValue::number(1));
  EnvId c = a.envs.new_child(g);
  a.envs.declare(c, "b", true, true, JsValue::number(2));
  EXPECT_EQ(num(a.envs.get_slot(c, 1, 0)), 1);
  EXPECT_EQ(num(a.envs.get_slot(c, 0, 0)), 2);
  // Two hops from c run past the global record, and slot 1 lies past c's single binding; both give
  // NotFound.
  EXPECT_EQ(a.envs.get_slot(c, 2, 0).error(), BindingError::NotFound);
  EXPECT_EQ(a.envs.get_slot(c, 0, 1).error(), BindingError::NotFound);
  EXPECT_TRUE(a.envs.set_slot(c, 1, 0, JsValue::number(7)));
  EXPECT_EQ(num(a.envs.get(c, "a")), 7);
}

TEST(Environments, SharedShapesSeparateBindings) {
  Arena a;
  int scope = 0;
  EnvId g = Environments::kGlobal;
  EnvId r1 = a.envs.new_child(g, &scope);
  a.envs.declare(r1, "x", true, true, JsValue::number(1));
  a.envs.declare(r1, "y", true, true, JsValue::number(2));
  // The same scope address as for r1 shares its shape, so room for x and y is there before either
  // is declared.
  EnvId r2 = a.envs.new_child(g, &scope);
  EXPECT_EQ(a.envs.rec(r2).cap, 2u);      // sized from the shape
  EXPECT_FALSE(a.envs.has_own(r2, "x"));  // not declared in this record yet
  a.envs.declare(r2, "x", true, true, JsValue::number(3));
  EXPECT_EQ(num(a.envs.get(r1, "x")), 1);
  EXPECT_EQ(num(a.envs.get(r2, "x")), 3);
  EXPECT_EQ(a.envs.get(r2, "y").error(), BindingError::NotFound);
  // A record that declares more names than its shape had grows.
  for (int i = 0; i < 20; ++i) a.envs.declare(r2, "n" + std::to_string(i), true, true, JsValue());
  EXPECT_EQ(num(a.envs.get(r2, "x")), 3);
  EXPECT_TRUE(a.envs.has_own(r2, "n19"));
  EXPECT_FALSE(a.envs.has_own(r1, "n19"));
}

TEST(Environments, ThisNewTargetAndWith) {
  Arena a;
  EnvId g = Environments::kGlobal;
  EXPECT_TRUE(a.envs.this_value(g)->is_undefined());
  a.envs.set_this(g, JsValue::object(1));
  EnvId f = a.envs.new_function_env(g, JsValue::object(2), std::nullopt, JsValue::function(4));
  EnvId arrow = a.envs.new_child(f);
  EXPECT_EQ(a.envs.this_value(arrow)->as_object(), 2u);
  EXPECT_EQ(a.envs.new_target_value(arrow)->as_function(), 4u);
  EXPECT_FALSE(a.envs.new_target_value(g));
  // The arrow's record is a plain child, so the new this lands in f, the function record around
  // it.
  EXPECT_TRUE(a.envs.bind_this_value(arrow, JsValue::object(3)));
  EXPECT_EQ(a.envs.this_value(f)->as_object(), 3u);
  EnvId w = a.envs.new_with_object_env(g, JsValue::object(1));
  EnvId inside = a.envs.new_child(w);
  // The flag passes down to records made inside the with, while with_object answers only for the
  // with record itself.
  EXPECT_TRUE(a.envs.rec(inside).in_with);
  EXPECT_FALSE(a.envs.rec(f).in_with);
  EXPECT_EQ(a.envs.with_object(w)->as_object(), 1u);
  EXPECT_FALSE(a.envs.with_object(inside));
}

TEST(Environments, BindingNamesInByteOrder) {
  Arena a;
  for (const char* n : {"b", "B", "a"}) a.envs.declare(0, n, true, true, JsValue());
  // Sorted by byte, not by declaration: 'B' (0x42) comes before 'a' (0x61).
  EXPECT_EQ(a.envs.binding_names(0), (std::vector<std::string>{"B", "a", "b"}));
}

}  // namespace
}  // namespace fenk_js_engine::env

namespace fenk_js_engine::env {
namespace {

// Declaring many names one by one in the global record stays linear.
TEST(Environments, ManyGlobalNamesGrowGeometrically) {
  Arena a;
  uint64_t before = a.meter.used();
  for (int i = 0; i < 100'000; ++i) {
    a.envs.declare(Environments::kGlobal, "g" + std::to_string(i), true, true, JsValue::number(i));
  }
  EXPECT_EQ(a.envs.get(Environments::kGlobal, "g99999")->as_number(), 99999);
  EXPECT_EQ(a.envs.get(Environments::kGlobal, "g0")->as_number(), 0);
  // 16 MiB over 100,000 names allows about 167 bytes for each.
  EXPECT_LT(a.meter.used() - before, 16u << 20);
}

}  // namespace
}  // namespace fenk_js_engine::env

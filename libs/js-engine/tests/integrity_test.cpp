// Class private elements and the integrity levels of the object store.

#include <gtest/gtest.h>

#include "fenk_js_engine/memory_meter.h"
#include "fenk_js_engine/object.h"

namespace fenk_js_engine::object {
namespace {

// Drives the object store directly, with no interpreter, and checks its answers after each change.
// Each test builds its own Store, so no object or state carries over from one to the other. One
// test adds, reads and writes private elements on a single object; the other takes arrays and
// plain objects through non-extensible, sealed and frozen, asking for both levels at each stage.
struct Store {
  memory::MemoryMeter meter;
  // Members are initialized in declaration order, so the meter must stay above the heap that is
  // built from it.
  ObjectHeap heap{meter, 0x1234567, 64};
};

TEST(PrivateElements, OnePerIdAndOnlyFieldsChange) {
  Store s;
  ObjId o = s.heap.alloc(kNoProto);
  EXPECT_FALSE(s.heap.private_get(o, 1));
  EXPECT_TRUE(s.heap.private_add(o, 1, PrivateElement::field(JsValue::number(1))));
  // A second add under id 1 is refused and changes nothing: the read below still gives 1, not 2.
  EXPECT_FALSE(s.heap.private_add(o, 1, PrivateElement::field(JsValue::number(2))));
  EXPECT_EQ(s.heap.private_get(o, 1)->value.as_number(), 1);
  EXPECT_TRUE(s.heap.private_field_set(o, 1, JsValue::number(3)));
  EXPECT_EQ(s.heap.private_get(o, 1)->value.as_number(), 3);
  EXPECT_TRUE(s.heap.private_add(o, 2, PrivateElement::method_of(9)));
  EXPECT_FALSE(s.heap.private_field_set(o, 2, JsValue::number(4)));
  EXPECT_EQ(s.heap.private_get(o, 2)->kind, PrivateElement::Kind::Method);
  EXPECT_EQ(s.heap.private_get(o, 2)->method, 9u);
  EXPECT_TRUE(s.heap.private_add(o, 3, PrivateElement::accessor(std::nullopt, 5)));
  // An accessor refuses a field write just as a method does, and id 4, never added, gives false
  // too.
  EXPECT_FALSE(s.heap.private_field_set(o, 3, JsValue::number(4)));
  EXPECT_FALSE(s.heap.private_field_set(o, 4, JsValue::number(4)));
  // Private elements are no properties: an object holding them is still empty for the
  // integrity tests.
  s.heap.obj(o).non_extensible = 1;
  EXPECT_TRUE(s.heap.is_frozen(o));
}

// Filled by position, sealed first: {true, false} means sealed but still not frozen.
struct Level {
  bool sealed, frozen;
};

TEST(IntegrityLevels, SealFreezeAndTheirTests) {
  Store s;
  // The text names the stage in a failure, since every stage reports from the same two lines.
  auto check = [&](ObjId o, Level want, const char* what) {
    EXPECT_EQ(s.heap.is_sealed(o), want.sealed) << what;
    EXPECT_EQ(s.heap.is_frozen(o), want.frozen) << what;
  };
  ObjId empty = s.heap.alloc(kNoProto);
  check(empty, {false, false}, "extensible empty object");
  s.heap.obj(empty).non_extensible = 1;
  check(empty, {true, true}, "non-extensible empty object");

  ObjId arr0 = s.heap.alloc_array(kNoProto, {});
  s.heap.obj(arr0).non_extensible = 1;
  check(arr0, {true, true}, "non-extensible empty array");
  ObjId arr1 = s.heap.alloc_array(kNoProto, {JsValue::number(1)});
  // The flag alone is not enough here, because the element can still be changed and removed.
  s.heap.obj(arr1).non_extensible = 1;
  check(arr1, {false, false}, "non-extensible [1]");
  s.heap.seal(arr1);
  check(arr1, {true, false}, "sealed [1]");
  s.heap.freeze(arr1);
  check(arr1, {true, true}, "frozen [1]");
  EXPECT_EQ(s.heap.obj(arr1).length_read_only, 1);

  ObjId o = s.heap.alloc(kNoProto);
  // A string-keyed value, an accessor and a symbol-keyed value all start configurable, so sealing
  // has to reach each kind.
  ASSERT_TRUE(s.heap.define(o, "d", Property::data(JsValue::number(1), true, true, true)));
  ASSERT_TRUE(s.heap.define(
      o, "a", Property::accessor(JsValue::function(1), JsValue::function(2), false, true)));
  s.heap.define_sym(o, 7, Property::data(JsValue::number(2), true, false, true));
  s.heap.seal(o);
  check(o, {true, false}, "sealed object");
  // Sealing leaves values writable, which is why the object is not yet frozen.
  EXPECT_TRUE(s.heap.get_own_property(o, "d")->writable());
  EXPECT_FALSE(s.heap.get_own_property_sym(o, 7)->configurable());
  s.heap.freeze(o);
  check(o, {true, true}, "frozen object");
  auto acc = *s.heap.get_own_property(o, "a");
  EXPECT_TRUE(acc.is_accessor() && !acc.configurable());
  // Freezing must keep both functions of the accessor.
  EXPECT_EQ(acc.getter.as_function(), 1u);
  EXPECT_EQ(acc.setter.as_function(), 2u);
  EXPECT_FALSE(s.heap.get_own_property_sym(o, 7)->writable());

  // freeze then seal stays frozen; seal then freeze ends frozen.
  ObjId a = s.heap.alloc_array(kNoProto, {JsValue::number(1)});
  s.heap.freeze(a);
  s.heap.seal(a);
  // The later seal must not lower the state that freezing set.
  EXPECT_EQ(s.heap.obj(a).elements_state, 2);
  check(a, {true, true}, "freeze then seal");

  // An accessor alone does not stop frozenness; a writable data property does.
  ObjId b = s.heap.alloc(kNoProto);
  ASSERT_TRUE(s.heap.define(b, "g", Property::accessor(JsValue(), JsValue(), true, false)));
  ASSERT_TRUE(s.heap.define(b, "w", Property::data(JsValue(), true, true, false)));
  // Both properties were defined non-configurable, so this flag makes the object sealed without a
  // call to seal.
  s.heap.obj(b).non_extensible = 1;
  check(b, {true, false}, "non-configurable but writable");
}

}  // namespace
}  // namespace fenk_js_engine::object

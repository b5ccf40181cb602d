// Property descriptors: ValidateAndApplyPropertyDescriptor as a table over current
// properties and descriptor fields, definitions on stored records, and descriptor objects.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "fenk_js_engine/interpreter.h"
#include "test_support.h"

namespace fenk_js_engine::interpreter {
namespace {

using object::Property;

JsValue num(double d) { return JsValue::number(d); }

/// A compact text of a property: "data v W E C" / "accessor g s E C" with - for false.
std::string text(const std::optional<Property>& p) {
  // An empty optional is how validate_and_build_property reports a refusal, so the table can
  // compare it as text like any other outcome.
  if (!p) return "refused";
  auto f = [](bool b, char c) { return std::string(1, b ? c : '-'); };
  std::string flags = f(p->enumerable(), 'E') + f(p->configurable(), 'C');
  if (p->is_accessor()) {
    // Only a function prints as g or s; an undefined getter or setter prints as an underscore. An
    // accessor with neither is still an accessor, shown as "__".
    return std::string("accessor ") + (p->getter.is_function() ? "g" : "_") +
           (p->setter.is_function() ? "s" : "_") + " " + flags;
  }
  return "data " + p->value.to_js_string() + " " + f(p->writable(), 'W') + flags;
}

// An empty current means the object has no such property yet, and only then does extensible decide
// the outcome in these rows. A field left out of desc is absent, which differs from one present
// with the value undefined: {} creates a data property, while {.get = JsValue()} creates an
// accessor.
struct Case {
  const char* name;
  std::optional<Property> current;
  bool extensible;
  DescFields desc;
  const char* expected;
};

TEST(Descriptors, ValidateAndApplyTable) {
  JsValue g = JsValue::function(1), g2 = JsValue::function(2), s = JsValue::function(3);
  // The three flags are writable, enumerable and configurable, in that order. This property is
  // therefore read-only and fixed but still enumerable, which lets the rows try to flip
  // enumerable.
  Property frozen_data = Property::data(num(1), false, true, false);
  // Values are compared so that NaN equals itself and +0 differs from -0. A plain == would get
  // both wrong, so this property and the next pin the two cases.
  Property nan_data = Property::data(num(NAN), false, false, false);
  Property zero_data = Property::data(num(-0.0), false, false, false);
  Property fixed_acc = Property::accessor(g, JsValue(), false, false);
  Property open_acc = Property::accessor(g, s, true, true);
  // A non-configurable property that is still writable may change its value or become read-only.
  // The rows on frozen_data show that the way back to writable is refused.
  Property writable_fixed = Property::data(num(1), true, false, false);
  // When the kind changes, enumerable and configurable carry over and the rest starts from
  // defaults. Giving open_acc the value 2 yields "data 2 -EC": writable is false because an
  // accessor had no such flag to keep. In the other direction, supplying only a setter leaves the
  // getter undefined, giving "accessor _s EC".
  const Case cases[] = {
      {"new generic", std::nullopt, true, {}, "data undefined ---"},
      {"new on non-extensible", std::nullopt, false, {.value = num(1)}, "refused"},
      {"new data", std::nullopt, true, {.value = num(1), .writable = true}, "data 1 W--"},
      {"new accessor", std::nullopt, true, {.get = g, .enumerable = true}, "accessor g_ E-"},
      {"new accessor, get undefined", std::nullopt, true, {.get = JsValue()}, "accessor __ --"},
      {"configurable: anything goes", open_acc, true, {.value = num(2)}, "data 2 -EC"},
      {"configurable data to accessor keeps flags",
       Property::data(num(1), true, true, true),
       true,
       {.set = s},
       "accessor _s EC"},
      {"generic keeps kind and value", open_acc, true, {.enumerable = false}, "accessor gs -C"},
      {"same value on frozen", frozen_data, true, {.value = num(1)}, "data 1 -E-"},
      {"other value on frozen", frozen_data, true, {.value = num(2)}, "refused"},
      {"NaN matches NaN", nan_data, true, {.value = num(NAN)}, "data NaN ---"},
      {"+0 over -0", zero_data, true, {.value = num(0)}, "refused"},
      {"writable true on frozen", frozen_data, true, {.writable = true}, "refused"},
      {"writable false on frozen", frozen_data, true, {.writable = false}, "data 1 -E-"},
      {"configurable true", frozen_data, true, {.configurable = true}, "refused"},
      {"enumerable flip", frozen_data, true, {.enumerable = false}, "refused"},
      {"enumerable same", frozen_data, true, {.enumerable = true}, "data 1 -E-"},
      {"data to accessor", frozen_data, true, {.get = g}, "refused"},
      {"data gets set", frozen_data, true, {.set = s}, "refused"},
      {"accessor to data", fixed_acc, true, {.value = num(1)}, "refused"},
      {"accessor writable", fixed_acc, true, {.writable = false}, "refused"},
      {"same getter", fixed_acc, true, {.get = g}, "accessor g_ --"},
      {"other getter", fixed_acc, true, {.get = g2}, "refused"},
      {"setter undefined over none", fixed_acc, true, {.set = JsValue()}, "accessor g_ --"},
      {"setter over none", fixed_acc, true, {.set = s}, "refused"},
      {"writable non-configurable may change value",
       writable_fixed,
       true,
       {.value = num(7)},
       "data 7 W--"},
      {"writable non-configurable may become read-only",
       writable_fixed,
       true,
       {.writable = false},
       "data 1 ---"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(validate_and_build_property(c.current, c.extensible, c.desc)), c.expected)
        << c.name;
  }
}

// The result of define_with_fields has two layers: the outer one holds an error, and the bool
// inside says whether the definition was accepted. A refusal is an ordinary false, which is why
// these checks dereference the result first.
TEST(Descriptors, DefineWithFieldsOnStoredRecords) {
  Interpreter in;
  in.begin_run();
  ObjId o = in.heap.alloc(object::kNoProto);
  MemberKey x = MemberKey::str(in.make_string("x"));
  ASSERT_TRUE(*in.define_with_fields(o, x, {.value = num(1)}));
  EXPECT_EQ(text(in.heap.get_own_property(o, "x")), "data 1 ---");
  // The first definition named only a value, so the other flags defaulted to false, and changing 1
  // to 2 is now refused.
  EXPECT_FALSE(*in.define_with_fields(o, x, {.value = num(2)}));
  EXPECT_EQ(text(in.heap.get_own_property(o, "x")), "data 1 ---");  // unchanged
  uint32_t sym = in.new_symbol(JsValue());
  // A getter that is present but undefined still makes an accessor. The symbol key has its own
  // lookup, separate from the string keys.
  ASSERT_TRUE(
      *in.define_with_fields(o, MemberKey::sym(sym), {.get = JsValue(), .configurable = true}));
  EXPECT_EQ(text(in.heap.get_own_property_sym(o, sym)), "accessor __ -C");
  in.heap.seal(o);
  // A sealed object takes no new keys. The check after this one makes sure that the refused
  // definition stored nothing.
  EXPECT_FALSE(*in.define_with_fields(o, MemberKey::str(in.make_string("y")), {.value = num(1)}));
  EXPECT_FALSE(in.heap.has_own(o, "y"));
}

TEST(Descriptors, DescriptorObjectsListTheirFieldsInOrder) {
  Interpreter in;
  in.begin_run();
  // Enumerable is false between two true flags, so reading back "configurable" as true would catch
  // a mix-up of those two. The key order is checked because scripts can observe it.
  JsValue d = *in.descriptor_to_object(Property::data(num(3), true, false, true));
  EXPECT_EQ(in.heap.own_keys(d.as_object()),
            (std::vector<std::string>{"value", "writable", "enumerable", "configurable"}));
  EXPECT_EQ(in.heap.get(d.as_object(), "configurable").to_js_string(), "true");
  JsValue a = *in.descriptor_to_object(Property::accessor(JsValue(), JsValue(), true, false));
  EXPECT_EQ(in.heap.own_keys(a.as_object()),
            (std::vector<std::string>{"get", "set", "enumerable", "configurable"}));
  // Bad arguments come back as errors inside the result, so the message can be read without any
  // script catching an exception.
  EXPECT_EQ(in.descriptor_props(num(1)).error().message(),
            "Property description must be an object");
  EXPECT_EQ(in.define_property_target(nullptr).error().message(),
            "Object.defineProperty called on non-object");
}

TEST(Descriptors, ReadingADescriptorObject) {
  Interpreter in;
  in.begin_run();
  ObjId proto = in.heap.alloc(object::kNoProto);
  // The field is put on the prototype only, so both descriptor objects below inherit it and
  // neither owns it.
  ASSERT_TRUE(in.heap.set(proto, "enumerable", JsValue::boolean(true)));
  ObjId d = in.heap.alloc(proto);
  ASSERT_TRUE(in.heap.set(d, "get", num(1)));
  auto r = in.read_property_descriptor(d);
  SKIP_IF_BLOCKED(r);
  // The getter is checked while the fields are being read: the number 1 is neither a function nor
  // undefined, so the whole read fails although the inherited enumerable is valid.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "getter must be a function or undefined");
  ObjId e = in.heap.alloc(proto);
  auto fields = in.read_property_descriptor(e);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->enumerable, true);  // found on the prototype
}

/// The array part of [[DefineOwnProperty]]: each row starts from a fresh array of the given
/// elements, optionally defines index 3 as non-configurable and makes "length" read-only,
/// then applies one definition; it shows the answer, the length, whether "length" stays
/// writable and index 0's property afterwards.
TEST(Descriptors, ArrayIndicesAndLengthTable) {
  // The expected text takes one of three forms: the answer followed by the array's state, an error
  // kind with its message, or "none" for a key that is neither an index nor "length". W or - after
  // the length shows whether "length" is still writable.
  struct Row {
    const char* name;
    uint32_t elements;
    bool pinned_3;
    bool length_read_only;
    const char* key;
    DescFields desc;
    const char* expected;
  };
  // The partial shrink is the least obvious row. With five elements, index 3 pinned and a new
  // length of 2, elements go from the end: 4 is removed, 3 cannot be, so the length stops at 4 and
  // the answer is false. The request to make "length" read-only still takes effect, hence the "-".
  // Invalid lengths differ from refusals: they give a RangeError instead of false.
  const Row rows[] = {
      {"plain element",
       2,
       false,
       false,
       "0",
       {.value = num(7), .enumerable = true, .configurable = true, .writable = true},
       "true len 2 W data 7 WEC"},
      {"read-only element is an override",
       2,
       false,
       false,
       "0",
       {.value = num(7), .writable = false},
       "true len 2 W data 7 -EC"},
      {"index past the end grows",
       3,
       false,
       false,
       "5",
       {.value = num(1)},
       "true len 6 W data 0 WEC"},
      {"index past a read-only length",
       3,
       false,
       true,
       "5",
       {.value = num(1)},
       "false len 3 - data 0 WEC"},
      {"index below a read-only length",
       3,
       false,
       true,
       "1",
       {.value = num(1)},
       "true len 3 - data 0 WEC"},
      {"length shrinks",
       4,
       false,
       false,
       "length",
       {.value = JsValue::number(2)},
       "true len 2 W data 0 WEC"},
      {"length from a string",
       4,
       false,
       false,
       "length",
       {.value = JsValue()},
       "RangeError Invalid array length"},
      {"length -1",
       4,
       false,
       false,
       "length",
       {.value = num(-1)},
       "RangeError Invalid array length"},
      {"length 1.5",
       4,
       false,
       false,
       "length",
       {.value = num(1.5)},
       "RangeError Invalid array length"},
      {"length above the dense limit",
       1,
       false,
       false,
       "length",
       {.value = num(2000000)},
       "RangeError Invalid array length"},
      {"shrink stops at a non-configurable element",
       5,
       true,
       false,
       "length",
       {.value = num(2), .writable = false},
       "false len 4 - data 0 WEC"},
      {"length made read-only",
       2,
       false,
       false,
       "length",
       {.writable = false},
       "true len 2 - data 0 WEC"},
      {"read-only length made writable",
       2,
       false,
       true,
       "length",
       {.writable = true},
       "false len 2 - data 0 WEC"},
      {"length as an accessor",
       2,
       false,
       false,
       "length",
       {.get = JsValue()},
       "false len 2 W data 0 WEC"},
      {"ordinary key", 2, false, false, "x", {.value = num(1)}, "none"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own interpreter, since a definition changes the array and must not affect
    // later rows.
    Interpreter in;
    in.begin_run();
    // All elements start as 0, so index 0 reads "data 0 WEC" unless the row changes it.
    ObjId a = in.heap.alloc_array(object::kNoProto, std::vector<JsValue>(row.elements, num(0)));
    // Index 3 must already exist, so a pinned row needs at least four elements.
    if (row.pinned_3) {
      ASSERT_TRUE(*in.array_define_validated_index(a, 3, {.configurable = false}));
    }
    if (row.length_read_only) {
      // No value is given, so the length itself stays as it was and only its writable flag
      // changes.
      ASSERT_TRUE(*in.array_set_length_with_fields(a, {.writable = false}));
    }
    std::string key = row.key;
    DescFields desc = row.desc;
    // A string has to be made by an interpreter, so it cannot be written in the table. The match
    // is on the row's name, so the two must be changed together. The text "x" is not a number,
    // which makes the length invalid.
    if (std::string(row.name) == "length from a string") desc.value = in.make_string("x");
    // array_define_index_or_length takes a descriptor object, so the fields are copied into one.
    // Fields that are absent must stay absent, because presence alone decides the kind of
    // definition.
    ObjId d = in.heap.alloc(object::kNoProto);
    // An ASSERT inside the lambda returns from the lambda only; the row itself carries on after
    // such a failure.
    auto put = [&](const char* k, const std::optional<JsValue>& v) {
      if (v) {
        ASSERT_TRUE(in.heap.set(d, k, *v));
      }
    };
    put("value", desc.value);
    put("get", desc.get);
    put("set", desc.set);
    // The condition tests whether the flag is present, not whether it is true, so an explicit
    // false is still written to the object.
    if (desc.writable) put("writable", JsValue::boolean(*desc.writable));
    if (desc.enumerable) put("enumerable", JsValue::boolean(*desc.enumerable));
    if (desc.configurable) put("configurable", JsValue::boolean(*desc.configurable));
    auto r = in.array_define_index_or_length(a, key, d);
    SKIP_IF_BLOCKED(r);
    std::string got;
    // The result has three layers, taken apart from the outside in: an error, then an empty
    // optional for a key this method does not handle, then the bool answer. Dereferencing in
    // another order would read a value that is not there.
    if (!r) {
      got = std::string(r.error().native_kind() == NativeErrorKind::RangeError ? "RangeError "
                                                                               : "other ") +
            std::string(r.error().message());
    } else if (!*r) {
      got = "none";
    } else {
      got = std::string(**r ? "true" : "false") + " len " + std::to_string(in.heap.array_len(a)) +
            " " + (in.heap.obj(a).length_read_only ? "-" : "W") + " " +
            text(in.heap.array_index_descriptor(a, 0));
    }
    EXPECT_EQ(got, row.expected);
  }
}

/// A typed array lists its indices first among its own keys, each a new string
/// (kIndexKeySteps), charged before any key is made; each stored key costs kStoredKeySteps.
TEST(Descriptors, TypedArrayOwnKeysListIndices) {
  Interpreter in;
  in.begin_run();
  ObjId buffer = *in.alloc_array_buffer_metered(8);
  // The view starts at byte 2 of an 8-byte buffer and has no explicit length, so it covers the
  // remaining 6 one-byte elements, indices 0 to 5.
  ObjId ta = in.heap.alloc_typed_array(object::kNoProto, buffer, 2, std::nullopt, 1);  // Uint8
  ASSERT_TRUE(in.heap.set(ta, "x", num(1)));
  // Taken after all the setup, so the difference below counts the listing alone.
  uint64_t before = in.steps;
  auto keys = in.ordinary_own_keys(ta);
  ASSERT_TRUE(keys);
  // Six indices and the one stored key "x" are charged, each kind at its own rate.
  EXPECT_EQ(in.steps - before, 6 * kIndexKeySteps + kStoredKeySteps);
  std::string listed;
  for (const MemberKey& k : *keys) listed += std::string(k.text.as_string()) + ",";
  EXPECT_EQ(listed, "0,1,2,3,4,5,x,");
  // Over the step ceiling nothing is listed: the listing is the step Fatal.
  in.max_steps = in.steps + 3;
  // Three steps do not cover the six index keys. The result is a fatal error and not a shortened
  // list.
  auto over = in.ordinary_own_keys(ta);
  ASSERT_FALSE(over);
  EXPECT_TRUE(over.error().is_fatal());
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

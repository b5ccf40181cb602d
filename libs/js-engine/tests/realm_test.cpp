// The realm bootstrap and the unbuilt list: every global binding exists, and every listed
// name ends the run with its Fatal.

#include "realm/realm.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/unbuilt.h"

namespace fenk_js_engine::interpreter {
namespace {

// Builds fresh interpreters and checks what their constructor leaves behind: the global names in a
// fixed order, the intrinsic slots with the error prototype and constructor links, and the native
// functions. It then runs one parameterized case per name on the unbuilt list. listed_names
// supplies those names when the suite is instantiated, and a case calls the native or runs the
// service's probe, then expects the same Fatal text from the interpreter. The cases share no
// state, since each makes its own Interpreter, and those that call code or tick do so after
// begin_run. This table is compared by position, so a new global must be added at the place where
// the realm binds it.
const char* const kGlobals[] = {"Math",
                                "Object",
                                "Reflect",
                                "Proxy",
                                "Symbol",
                                "console",
                                "queueMicrotask",
                                "JSON",
                                "Error",
                                "TypeError",
                                "RangeError",
                                "ReferenceError",
                                "SyntaxError",
                                "URIError",
                                "EvalError",
                                "AggregateError",
                                "SuppressedError",
                                "eval",
                                "Function",
                                "Number",
                                "BigInt",
                                "parseInt",
                                "parseFloat",
                                "isNaN",
                                "isFinite",
                                "encodeURI",
                                "encodeURIComponent",
                                "decodeURI",
                                "decodeURIComponent",
                                "Array",
                                "String",
                                "Boolean",
                                "Iterator",
                                "Set",
                                "Map",
                                "WeakMap",
                                "WeakSet",
                                "Date",
                                "Temporal",
                                "ArrayBuffer",
                                "Int8Array",
                                "Uint8Array",
                                "Uint8ClampedArray",
                                "Int16Array",
                                "Uint16Array",
                                "Int32Array",
                                "Uint32Array",
                                "Float16Array",
                                "Float32Array",
                                "Float64Array",
                                "BigInt64Array",
                                "BigUint64Array",
                                "DataView",
                                "Promise",
                                "RegExp",
                                "DisposableStack",
                                "AsyncDisposableStack",
                                "globalThis"};

TEST(Realm, EveryGlobalBindingInOrder) {
  Interpreter in;
  std::vector<std::string> names = in.envs.binding_names_in_order(in.global_env);
  // A fatal assertion, because the loop below indexes kGlobals by the size of names and would read
  // past the table if the realm bound more names.
  ASSERT_EQ(names.size(), std::size(kGlobals));
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], kGlobals[i]);
  std::vector<std::string> keys = in.heap.own_keys(in.global_object);
  ASSERT_GE(keys.size(), 6u);
  EXPECT_EQ(keys[0], "globalThis");
  EXPECT_EQ(keys[1], "undefined");
  EXPECT_EQ(keys[2], "NaN");
  EXPECT_EQ(keys[3], "Infinity");
  EXPECT_EQ(keys[4], "Math");
  EXPECT_EQ(keys[5], "Object");
  // The global object has undefined, NaN and Infinity, which are not bindings in kGlobals.
  // globalThis is among the first four keys and also the last entry of the table, so it is
  // subtracted once: 4 + 58 - 1 = 61.
  EXPECT_EQ(keys.size(), 4 + std::size(kGlobals) - 1);
  EXPECT_TRUE(in.heap.own_enumerable_keys(in.global_object).empty());
  auto undef = in.heap.get_own_property(in.global_object, "undefined");
  ASSERT_TRUE(undef);
  // The two flags are joined with "or" under EXPECT_FALSE, so both must be false: undefined can be
  // neither overwritten nor redefined.
  EXPECT_FALSE(undef->writable() || undef->configurable());
  EXPECT_EQ(in.envs.this_value(in.global_env)->as_object(), in.global_object);
}

TEST(Realm, IntrinsicsAndErrorLinks) {
  Interpreter in;
  // The first three object ids are pinned: 0 for the object prototype, 1 for the global object, 2
  // for the function prototype. A bootstrap that hands out ids in another order fails here.
  ObjId op = *in.intrinsics.get(Intrinsic::ObjectPrototype);
  EXPECT_EQ(op, 0u);
  EXPECT_EQ(in.global_object, 1u);
  EXPECT_EQ(*in.intrinsics.get(Intrinsic::FunctionPrototype), 2u);
  EXPECT_FALSE(in.heap.proto_of(op));
  // The loop runs over the enum's numeric values, so EvalError has to stay the last kind; one
  // numbered after it would not be visited.
  for (int k = 0; k <= static_cast<int>(NativeErrorKind::EvalError); ++k) {
    auto kind = static_cast<NativeErrorKind>(k);
    auto proto = in.intrinsics.get(Intrinsics::error_prototype(kind));
    ASSERT_TRUE(proto);
    auto name = in.heap.get_own(*proto, "name");
    ASSERT_TRUE(name && name->is_string());
    EXPECT_EQ(name->as_string(), error::native_error_name(kind));
    auto ctor = in.heap.get_own(*proto, "constructor");
    ASSERT_TRUE(ctor && ctor->is_function());
    // Closes the circle: from the prototype to its constructor, and from that function's property
    // object back to the same prototype id.
    EXPECT_EQ(in.heap.get_own(in.func_props(ctor->as_function()), "prototype")->as_object(),
              *proto);
    EXPECT_TRUE(in.functions[ctor->as_function()].is_ctor);
    // All nine constructor slots are filled, AggregateError and SuppressedError included,
    // so that construction recognises them.
    EXPECT_EQ(in.intrinsics.get(Intrinsics::error_constructor(kind)), ctor->as_function());
  }
  ObjId ep = *in.intrinsics.get(Intrinsic::ErrorPrototype);
  // The comparison is between vectors, so the order of the keys counts as well as their presence.
  // In both prototypes constructor comes last.
  EXPECT_EQ(in.heap.own_keys(ep),
            (std::vector<std::string>{"name", "message", "toString", "stack", "constructor"}));
  EXPECT_EQ(in.heap.own_keys(*in.intrinsics.get(Intrinsic::TypeErrorPrototype)),
            (std::vector<std::string>{"name", "constructor"}));
  // Slots 0 to 14 of the symbol table must hold strings. sym turns a well-known symbol into its
  // slot number, and the string there is its description, such as "Symbol.iterator".
  for (uint32_t s = 0; s < 15; ++s) EXPECT_TRUE(in.symbols[s].is_string());
  EXPECT_EQ(in.symbols[sym(WellKnown::Iterator)].as_string(), "Symbol.iterator");
  EXPECT_EQ(in.symbols[sym(WellKnown::Unscopables)].as_string(), "Symbol.unscopables");
  // Twelve matches the names from Int8Array to BigUint64Array in kGlobals.
  EXPECT_EQ(in.typed_array_ctors.size(), 12u);
  // Count is the end marker of the enum, so a new intrinsic placed before it is checked without a
  // change here. The streamed number tells which slot was empty.
  for (int i = 0; i < static_cast<int>(Intrinsic::Count); ++i) {
    EXPECT_TRUE(in.intrinsics.get(static_cast<Intrinsic>(i)).has_value()) << i;
  }
}

TEST(Realm, ObjectsOfTheRealmDoNotCountAsAllocations) {
  Interpreter in;
  in.begin_run();
  // The baseline must equal the heap's size right after begin_run. If it were lower, objects made
  // by the bootstrap would lie above it.
  EXPECT_EQ(in.allocation_baseline, in.heap.size());
  EXPECT_TRUE(in.tick());
}

// Every built native is installed with its length, and none is also on the unbuilt list.
TEST(Realm, BuiltNativesAreInstalledAndOffTheList) {
  Interpreter in;
  std::set<std::string> listed;
  for (const UnbuiltNative& n : unbuilt_natives()) listed.insert(n.path);
  // The braced list needs one common element type, so these functions must return the same table
  // type. A new table is covered only once it is added here.
  for (auto table : {number_builtins(), math_builtins(), boolean_builtins(), bigint_builtins(),
                     error_builtins(), json_builtins(), collection_builtins()}) {
    for (const BuiltinNative& b : table) {
      EXPECT_FALSE(listed.contains(b.path)) << b.path << " is built and still listed";
      auto f = realm::resolve_function(in, b.path);
      // Resolves the path through the realm, as a script's lookup would end at an installed
      // function. It stops the test when nothing is found, because f is dereferenced next.
      ASSERT_TRUE(f) << b.path;
      EXPECT_EQ(in.functions[*f].native, b.fn) << b.path;
      ObjId props = in.func_props(*f);
      // length must be the first own key. at(0) throws on a function without own keys instead of
      // reading out of bounds.
      EXPECT_EQ(in.heap.own_keys(props).at(0), "length") << b.path;
      EXPECT_EQ(in.heap.get_own(props, "length")->as_number(), b.length) << b.path;
    }
  }
}

// Every listed name, called, ends the run with "{} is not implemented yet — execution
// aborted".
class Unbuilt : public ::testing::TestWithParam<std::string> {};
// Once every name is built the list is empty, and the suite has no instance.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Unbuilt);

// Natives come first and services second, and the index in the generated test names follows this
// order. Each name is copied into a string of its own.
std::vector<std::string> listed_names() {
  std::vector<std::string> names;
  for (const UnbuiltNative& n : unbuilt_natives()) names.emplace_back(n.path);
  for (const UnbuiltService& s : unbuilt_services()) names.emplace_back(s.name);
  return names;
}

TEST_P(Unbuilt, EndsTheRunWithItsFatal) {
  const std::string& name = GetParam();
  Interpreter in;
  in.begin_run();
  std::string want = name + " is not implemented yet — execution aborted";
  // The "::" in a name is what marks a service. A service named without it would be looked up in
  // the realm as a native and fail there.
  if (name.find("::") != std::string::npos) {
    for (const UnbuiltService& s : unbuilt_services()) {
      // A service has no function in the realm to call, so its probe triggers it. The outcome is
      // judged by the pending Fatal below.
      if (name == s.name) s.probe(in);
    }
  } else {
    auto f = realm::resolve_function(in, name);
    ASSERT_TRUE(f) << name << " is not installed in the realm";
    auto r = in.call_function(*f, JsValue(), {});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_fatal());
    EXPECT_EQ(r.error().message(), want);
  }
  // Both branches meet here: the Fatal must stay recorded on the interpreter, not only in the
  // result of the call.
  ASSERT_TRUE(in.pending_fatal());
  EXPECT_EQ(*in.pending_fatal(), want);
  // Once a Fatal is pending the next tick fails too, which is what stops the run. display adds the
  // "Fatal: " prefix that message leaves out.
  auto next = in.tick();
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().display(), "Fatal: " + want);
}

INSTANTIATE_TEST_SUITE_P(List, Unbuilt, ::testing::ValuesIn(listed_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string id;
                           // GoogleTest accepts only letters, digits and underscores here, so
                           // "a.b" at index 3 becomes "a_b_3". The cast is needed because isalnum
                           // is undefined for negative char values.
                           for (char c : info.param)
                             id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           // The index keeps the names unique, as "a.b" and "a_b" would otherwise
                           // both become "a_b" and GoogleTest rejects duplicates.
                           return id + "_" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace fenk_js_engine::interpreter

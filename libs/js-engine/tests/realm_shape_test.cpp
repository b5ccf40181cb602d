// The realm's final shape: every function's "length" and "name", the key order of the
// objects whose tables are fixed, the constructor flags and the identities of the realm.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fenk_js_engine/interpreter.h"
#include "interpreter/unbuilt.h"
#include "realm/function_shapes.h"
#include "realm/realm.h"

namespace fenk_js_engine::interpreter {
namespace {

// Turns a path such as "Map" or "get Map.prototype.size" into a function index, the handle by
// which these tests reach in.functions and, through func_props, the object holding a function's
// properties. A path that does not resolve records a failure and yields 0, so later mismatches in
// that test may concern function 0 and merely follow from the first.
uint32_t fn(Interpreter& in, std::string_view path) {
  auto f = realm::resolve_function(in, path);
  EXPECT_TRUE(f) << path;
  return f.value_or(0);
}

std::string name_of(Interpreter& in, uint32_t f) {
  auto v = in.heap.get_own(in.func_props(f), "name");
  return v && v->is_string() ? std::string(v->as_string()) : "<none>";
}

// -1 stands for a missing or non-number length; no expected length is negative, so it cannot match
// by accident.
double length_of(Interpreter& in, uint32_t f) {
  auto v = in.heap.get_own(in.func_props(f), "length");
  return v && v->is_number() ? v->as_number() : -1;
}

// The prototype of a function's backing object: %Function.prototype%, except for the
// typed-array constructors (%TypedArray%) and the function-kind constructors (Function).
std::optional<ObjId> parent_of(Interpreter& in, uint32_t f) {
  for (const TypedArrayCtor& t : in.typed_array_ctors) {
    // The TypedArray slot holds a function index, which func_props turns into an object, whereas
    // the FunctionPrototype slot used at the end is an object id already.
    if (t.constructor == f) return in.func_props(*in.intrinsics.get(Intrinsic::TypedArray));
  }
  for (std::string_view kind :
       {"%GeneratorFunction%", "%AsyncGeneratorFunction%", "%AsyncFunction%"}) {
    // The left side is an optional, so a kind that does not resolve simply matches no function and
    // the search goes on.
    if (realm::resolve_function(in, kind) == f) return in.func_props(fn(in, "Function"));
  }
  return in.intrinsics.get(Intrinsic::FunctionPrototype);
}

// Walks the functions by index and not by path, so one that no table row names is covered too. No
// program is run, so this is the realm exactly as the Interpreter's constructor leaves it.
TEST(RealmShape, EveryFunctionHasLengthThenNameFirst) {
  Interpreter in;
  // Guards against an empty or half-built realm, over which the loop would pass without checking
  // much.
  ASSERT_GT(in.functions.size(), 700u);
  for (uint32_t f = 0; f < in.functions.size(); ++f) {
    ObjId props = in.func_props(f);
    std::vector<std::string> keys = in.heap.own_keys(props);
    // Must be an ASSERT, as keys[0] and keys[1] are read next.
    ASSERT_GE(keys.size(), 2u) << f;
    EXPECT_EQ(keys[0], "length") << f;
    EXPECT_EQ(keys[1], "name") << f;
    for (std::string_view k : {"length", "name"}) {
      auto p = in.heap.get_own_property(props, k);
      ASSERT_TRUE(p);
      EXPECT_FALSE(p->writable() || p->enumerable()) << f << " " << k;
      // Configurable though not writable: this is what lets a script delete a function's length or
      // redefine it with Object.defineProperty, as the bind rows of the natives test do.
      EXPECT_TRUE(p->configurable()) << f << " " << k;
    }
    EXPECT_EQ(in.heap.proto_of(props), parent_of(in, f)) << name_of(in, f);
  }
}

// Ties three sources together: the shape table, the list of unbuilt natives and the realm itself.
// The set has to be filled from the whole table before the unbuilt paths are looked up in it.
TEST(RealmShape, TableRowsAreUniqueAndEveryFunctionOfTheRealmIsInstalled) {
  std::set<std::string_view> seen;
  for (const realm::FunctionShape& row : realm::kRealmFunctions)
    EXPECT_TRUE(seen.insert(row.path).second) << row.path;
  for (const UnbuiltNative& n : unbuilt_natives())
    EXPECT_TRUE(seen.contains(n.path)) << n.path << " has no row";
  Interpreter in;
  for (const realm::FunctionShape& row : realm::kRealmFunctions) {
    auto f = realm::resolve_function(in, row.path);
    // The index is dereferenced just below, so a path that does not resolve ends the test here.
    ASSERT_TRUE(f) << row.path;
    EXPECT_EQ(length_of(in, *f), row.length) << row.path;
    // An empty name in a row means that the name is derived from the path, not that the function
    // has none. A row fills it in only when the two differ.
    std::string want = row.name.empty() ? realm::function_name(row.path) : std::string(row.name);
    EXPECT_EQ(name_of(in, *f), want) << row.path;
  }
}

// These values are written out by hand. The test above compares the realm with its own table and
// would accept a wrong entry there; this one would not.
TEST(RealmShape, NamesAndLengthsOfTheDirectlyCreatedFunctions) {
  Interpreter in;
  struct Case {
    std::string_view path;
    double length;
    std::string_view name;
  };
  // The rows favour names that the path does not give away: Array.prototype[Symbol.iterator] is
  // called "values" and Map's "entries", while String's keeps "[Symbol.iterator]". Accessors carry
  // their "get " or "set " prefix in the name as well.
  const Case cases[] = {
      {"Object", 1, "Object"},
      {"Map", 0, "Map"},
      {"Date", 7, "Date"},
      {"Promise", 1, "Promise"},
      {"Proxy", 2, "Proxy"},
      {"Proxy.revocable", 2, "revocable"},
      {"console.log", 0, "log"},
      {"console.debug", 0, "debug"},
      {"Array.prototype[Symbol.iterator]", 0, "values"},
      {"Set.prototype[Symbol.iterator]", 0, "values"},
      {"Map.prototype[Symbol.iterator]", 0, "entries"},
      {"String.prototype[Symbol.iterator]", 0, "[Symbol.iterator]"},
      {"Iterator.prototype.next", 0, "next"},
      {"Iterator.prototype[Symbol.iterator]", 0, "[Symbol.iterator]"},
      {"Symbol.prototype.toString", 0, "toString"},
      {"get Symbol.prototype.description", 0, "get description"},
      {"Date.UTC", 7, "UTC"},
      {"Date.prototype[Symbol.toPrimitive]", 1, "[Symbol.toPrimitive]"},
      {"%TypedArray%", 0, "TypedArray"},
      {"Int8Array", 3, "Int8Array"},
      {"BigUint64Array", 3, "BigUint64Array"},
      {"DataView", 1, "DataView"},
      {"eval", 1, "eval"},
      {"Function", 1, "Function"},
      {"%GeneratorFunction%", 1, "GeneratorFunction"},
      {"%AsyncFunction%", 1, "AsyncFunction"},
      {"queueMicrotask", 1, "queueMicrotask"},
      {"parseInt", 2, "parseInt"},
      {"Number.parseInt", 2, "parseInt"},
      {"%ThrowTypeError%", 0, ""},
      {"Symbol", 0, "Symbol"},
      {"Temporal.PlainDate", 3, "PlainDate"},
      {"get Map.prototype.size", 0, "get size"},
      {"set Object.prototype.__proto__", 1, "set __proto__"},
  };
  for (const Case& c : cases) {
    uint32_t f = fn(in, c.path);
    EXPECT_EQ(length_of(in, f), c.length) << c.path;
    EXPECT_EQ(name_of(in, f), c.name) << c.path;
  }
}

// The flag does not promise that new succeeds: Symbol has it, yet the natives test expects new
// Symbol() to throw a TypeError.
TEST(RealmShape, ConstructorFlags) {
  Interpreter in;
  for (std::string_view yes :
       {"Object", "Function", "Symbol", "BigInt", "Iterator", "Map", "Int8Array", "%TypedArray%",
        "%GeneratorFunction%", "DataView", "Temporal.Instant", "AggregateError"}) {
    EXPECT_TRUE(in.functions[fn(in, yes)].is_ctor) << yes;
  }
  for (std::string_view no : {"eval", "queueMicrotask", "parseInt", "%ThrowTypeError%",
                              "console.log", "Symbol.for", "Function.prototype.call"}) {
    EXPECT_FALSE(in.functions[fn(in, no)].is_ctor) << no;
  }
}

// Scripts can see key order, for example through Object.getOwnPropertyNames. The lists are
// compared whole, so adding, dropping or moving a key in the realm's setup fails here until the
// list is changed with it.
TEST(RealmShape, KeyOrderOfTheCoreObjects) {
  Interpreter in;
  ObjId fp = *in.intrinsics.get(Intrinsic::FunctionPrototype);
  EXPECT_EQ(in.heap.own_keys(fp), (std::vector<std::string>{"call", "apply", "bind", "toString",
                                                            "caller", "arguments", "constructor"}));
  ObjId op = *in.intrinsics.get(Intrinsic::ObjectPrototype);
  EXPECT_EQ(in.heap.own_keys(op),
            (std::vector<std::string>{"valueOf", "toString", "toLocaleString", "hasOwnProperty",
                                      "isPrototypeOf", "propertyIsEnumerable", "__defineGetter__",
                                      "__defineSetter__", "__lookupGetter__", "__lookupSetter__",
                                      "__proto__", "constructor"}));
  ObjId object = in.func_props(fn(in, "Object"));
  // "length" and "name" lead as for every function, and "prototype" comes after all the static
  // methods.
  EXPECT_EQ(in.heap.own_keys(object), (std::vector<std::string>{"length",
                                                                "name",
                                                                "keys",
                                                                "values",
                                                                "entries",
                                                                "assign",
                                                                "getPrototypeOf",
                                                                "setPrototypeOf",
                                                                "freeze",
                                                                "seal",
                                                                "preventExtensions",
                                                                "isFrozen",
                                                                "isSealed",
                                                                "isExtensible",
                                                                "create",
                                                                "is",
                                                                "getOwnPropertyNames",
                                                                "getOwnPropertySymbols",
                                                                "getOwnPropertyDescriptor",
                                                                "getOwnPropertyDescriptors",
                                                                "defineProperty",
                                                                "defineProperties",
                                                                "fromEntries",
                                                                "hasOwn",
                                                                "groupBy",
                                                                "prototype"}));
  auto object_proto = in.heap.get_own_property(object, "prototype");
  ASSERT_TRUE(object_proto);
  // The property must hold the very object in the ObjectPrototype slot; an equal-looking copy
  // would split what scripts see from what the engine uses.
  EXPECT_EQ(object_proto->value.as_object(), op);
  EXPECT_FALSE(object_proto->writable() || object_proto->enumerable());
  EXPECT_TRUE(object_proto->configurable());
  ObjId symbol = in.func_props(fn(in, "Symbol"));
  // The well-known symbols stand between "name" and the two registry functions.
  EXPECT_EQ(
      in.heap.own_keys(symbol),
      (std::vector<std::string>{"length",      "name",         "iterator",    "asyncIterator",
                                "hasInstance", "toPrimitive",  "toStringTag", "match",
                                "matchAll",    "replace",      "split",       "search",
                                "dispose",     "asyncDispose", "species",     "isConcatSpreadable",
                                "unscopables", "for",          "keyFor",      "prototype"}));
  // Samples from the start, middle and end of the list. None of the three flags is set, so a
  // script can neither replace nor delete Symbol.iterator.
  for (std::string_view k : {"iterator", "unscopables", "prototype"}) {
    auto p = in.heap.get_own_property(symbol, k);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->writable() || p->enumerable() || p->configurable()) << k;
  }
  // A prototype's methods come before its "constructor".
  for (Intrinsic slot : {Intrinsic::ArrayPrototype, Intrinsic::MapPrototype,
                         Intrinsic::PromisePrototype, Intrinsic::DatePrototype,
                         Intrinsic::TemporalInstantPrototype, Intrinsic::TypedArrayPrototype}) {
    std::vector<std::string> keys = in.heap.own_keys(*in.intrinsics.get(slot));
    // At least two keys means that there is a method besides "constructor", and it makes keys[0]
    // valid to read.
    ASSERT_GE(keys.size(), 2u);
    EXPECT_NE(keys[0], "constructor") << static_cast<int>(slot);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "constructor"), 1);
  }
  EXPECT_EQ(in.heap.own_keys(*in.intrinsics.get(Intrinsic::BooleanPrototype)),
            (std::vector<std::string>{"valueOf", "toString", "constructor"}));
  ObjId sp = *in.intrinsics.get(Intrinsic::SymbolPrototype);
  EXPECT_EQ(in.heap.own_keys(sp),
            (std::vector<std::string>{"toString", "valueOf", "description", "constructor"}));
  // own_keys is compared with string keys only, so the symbol-keyed properties are asked for
  // separately.
  EXPECT_EQ(in.heap.own_symbols(sp), (std::vector<uint32_t>{sym(WellKnown::ToStringTag)}));
  EXPECT_FALSE(in.heap.get_own_property_sym(sp, sym(WellKnown::ToPrimitive)));
  auto desc = in.heap.get_own_property(sp, "description");
  ASSERT_TRUE(desc && desc->is_accessor());
  // Without a setter, the description is read-only for scripts.
  EXPECT_TRUE(desc->setter.is_undefined());
}

TEST(RealmShape, ThrowTypeErrorIsOneFunctionForBothAccessors) {
  Interpreter in;
  ObjId fp = *in.intrinsics.get(Intrinsic::FunctionPrototype);
  auto caller = in.heap.get_own_property(fp, "caller");
  auto arguments = in.heap.get_own_property(fp, "arguments");
  // All four accessor conditions are settled first, because the getters and setters are read as
  // functions below.
  ASSERT_TRUE(caller && arguments && caller->is_accessor() && arguments->is_accessor());
  ASSERT_TRUE(caller->getter.is_function());
  uint32_t t = caller->getter.as_function();
  // Compares function indexes, so two separate throwers with the same behaviour would fail.
  for (const JsValue& v : {caller->setter, arguments->getter, arguments->setter})
    EXPECT_EQ(v.as_function(), t);
  EXPECT_FALSE(caller->enumerable());
  EXPECT_TRUE(caller->configurable());
  EXPECT_EQ(name_of(in, t), "");
  EXPECT_EQ(length_of(in, t), 0);
}

TEST(RealmShape, KeysThatShareOneFunctionObject) {
  Interpreter in;
  // The object path must resolve, as the result is dereferenced straight away. Returning the
  // function index lets two keys be compared for identity with a plain EXPECT_EQ.
  auto own = [&](std::string_view object, std::string_view key) {
    auto v = in.heap.get_own(*realm::resolve_object(in, object), key);
    EXPECT_TRUE(v && v->is_function()) << object << "." << key;
    return v && v->is_function() ? v->as_function() : 0xFFFFFFFFu;
  };
  auto own_sym = [&](std::string_view object, WellKnown w) {
    auto p = in.heap.get_own_property_sym(*realm::resolve_object(in, object), sym(w));
    // Besides finding the function, this checks the usual flags of a method: writable and
    // configurable, but not enumerable.
    EXPECT_TRUE(p && p->value.is_function() && p->writable() && !p->enumerable() &&
                p->configurable())
        << object;
    // Differs from the fallback in own, so when both lookups fail the two sides do not compare
    // equal.
    return p && p->value.is_function() ? p->value.as_function() : 0xFFFFFFFEu;
  };
  EXPECT_EQ(own("String.prototype", "trimLeft"), own("String.prototype", "trimStart"));
  EXPECT_EQ(own("String.prototype", "trimRight"), own("String.prototype", "trimEnd"));
  // The function has a single name property, so the older alias reports the newer name: trimLeft
  // is called "trimStart".
  EXPECT_EQ(name_of(in, own("String.prototype", "trimLeft")), "trimStart");
  EXPECT_NE(own("String.prototype", "toLocaleUpperCase"), own("String.prototype", "toUpperCase"));
  EXPECT_EQ(own_sym("%TypedArray%.prototype", WellKnown::Iterator),
            own("%TypedArray%.prototype", "values"));
  EXPECT_EQ(own_sym("DisposableStack.prototype", WellKnown::Dispose),
            own("DisposableStack.prototype", "dispose"));
  EXPECT_EQ(own_sym("AsyncDisposableStack.prototype", WellKnown::AsyncDispose),
            own("AsyncDisposableStack.prototype", "disposeAsync"));
}

// The counterpart of the test above: functions that share a name or a purpose but must have
// different indexes. Array.prototype[Symbol.iterator] and values are both called "values", so
// comparing names would not tell them apart.
TEST(RealmShape, SeparateFunctionObjectsStaySeparate) {
  Interpreter in;
  EXPECT_NE(fn(in, "Number.parseInt"), fn(in, "parseInt"));
  EXPECT_NE(fn(in, "Number.parseFloat"), fn(in, "parseFloat"));
  EXPECT_NE(fn(in, "console.log"), fn(in, "console.info"));
  EXPECT_NE(fn(in, "Array.prototype[Symbol.iterator]"), fn(in, "Array.prototype.values"));
  // An empty optional means a null prototype, which is what Object.getPrototypeOf(console) prints
  // in the natives test.
  EXPECT_EQ(in.heap.proto_of(*realm::resolve_object(in, "console")), std::nullopt);
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

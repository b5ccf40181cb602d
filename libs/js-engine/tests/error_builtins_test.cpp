// The error constructors called as functions, Error.isError, Error.prototype.toString and
// the stack accessor.

#include "builtins_support.h"

namespace fenk_js_engine::testing {
namespace {

using interpreter::Intrinsic;
using interpreter::Intrinsics;

// Reads the message through get_own, so a message inherited from a prototype is not reported:
// nullopt means that the error has no message property of its own. The value must be an object.
std::optional<std::string> message_of(Natives& t, const JsValue& e) {
  auto m = t.in.heap.get_own(e.as_object(), "message");
  if (!m) return std::nullopt;
  return std::string(m->as_string());
}

TEST(ErrorBuiltins, OneKindConstructorsCalled) {
  // The constructors run here as plain calls, without `new`, and must still return error objects.
  Natives t;
  auto e = t.call("Error", {t.s("x")});
  ASSERT_TRUE(e && e->is_object());
  EXPECT_EQ(message_of(t, *e), "x");
  EXPECT_EQ(t.in.heap.proto_of(e->as_object()), t.in.intrinsics.get(Intrinsic::ErrorPrototype));
  EXPECT_EQ(Natives::text(t.call("Error.isError", {*e})), "true");
  // No argument and an undefined argument both leave the message property out, rather than storing
  // an empty or "undefined" string. Null is not treated as absent: it converts to "null", just as
  // 12 converts to "12".
  EXPECT_FALSE(message_of(t, *t.call("Error", {})));
  EXPECT_FALSE(message_of(t, *t.call("Error", {JsValue()})));
  EXPECT_EQ(message_of(t, *t.call("Error", {JsValue::null()})), "null");
  EXPECT_EQ(message_of(t, *t.call("Error", {Natives::n(12)})), "12");
  const std::pair<const char*, NativeErrorKind> kinds[] = {
      {"TypeError", NativeErrorKind::TypeError},
      {"RangeError", NativeErrorKind::RangeError},
      {"ReferenceError", NativeErrorKind::ReferenceError},
      {"SyntaxError", NativeErrorKind::SyntaxError},
      {"URIError", NativeErrorKind::UriError},
      {"EvalError", NativeErrorKind::EvalError}};
  // Each constructor must link its result to the prototype of its own kind, not to the shared
  // Error.prototype. The streamed name tells which entry failed.
  for (const auto& [name, kind] : kinds) {
    auto k = t.call(name, {t.s("m")});
    ASSERT_TRUE(k);
    EXPECT_EQ(t.in.heap.proto_of(k->as_object()),
              t.in.intrinsics.get(Intrinsics::error_prototype(kind)))
        << name;
  }
  // The options object gives a cause only when it stores one (not searched otherwise).
  EXPECT_FALSE(t.in.heap.has_own(t.call("Error", {t.s("x"), t.s("c")})->as_object(), "cause"));
  // A null options value must be ignored like any other non-object, without throwing.
  EXPECT_FALSE(
      t.in.heap.has_own(t.call("Error", {t.s("x"), JsValue::null()})->as_object(), "cause"));
  ObjId empty = t.in.heap.alloc(*t.in.intrinsics.get(Intrinsic::ObjectPrototype));
  EXPECT_FALSE(
      t.in.heap.has_own(t.call("Error", {t.s("x"), JsValue::object(empty)})->as_object(), "cause"));
}

TEST(Rulings, ErrorMessagesAreConvertedWithToString) {
  Natives t;
  // The symbol's conversion fails, and that TypeError replaces the error being built, even when
  // the constructor is RangeError.
  EXPECT_EQ(Natives::text(t.call("Error", {JsValue::symbol(0)})),
            "TypeError: Cannot convert a Symbol value to a string");
  EXPECT_EQ(Natives::text(t.call("RangeError", {JsValue::symbol(0)})),
            "TypeError: Cannot convert a Symbol value to a string");
  // SuppressedError takes its message as the third argument, after error and suppressed, so the
  // symbol goes there.
  EXPECT_EQ(Natives::text(t.call("SuppressedError", {JsValue(), JsValue(), JsValue::symbol(0)})),
            "TypeError: Cannot convert a Symbol value to a string");
  // An object message runs its toString (through [[Get]] once property reads exist).
  ObjId o = t.in.heap.alloc(*t.in.intrinsics.get(Intrinsic::ObjectPrototype));
  auto r = t.call("Error", {JsValue::object(o)});
  SKIP_IF_BLOCKED(r);
  ASSERT_TRUE(r);
  EXPECT_EQ(message_of(t, *r), "[object Object]");
}

TEST(ErrorBuiltins, SuppressedAndAggregate) {
  Natives t;
  auto s = t.call("SuppressedError", {Natives::n(1), Natives::n(2), t.s("m")});
  ASSERT_TRUE(s);
  ObjId id = s->as_object();
  // The vector comparison also fixes the key order: message is created before error and
  // suppressed, although it is passed last.
  EXPECT_EQ(t.in.heap.own_keys(id), (std::vector<std::string>{"message", "error", "suppressed"}));
  EXPECT_EQ(t.in.heap.proto_of(id), t.in.intrinsics.get(Intrinsic::SuppressedErrorPrototype));
  auto bare = t.call("SuppressedError", {});
  ASSERT_TRUE(bare);
  // Without arguments, error and suppressed are still own properties, while message is left out.
  EXPECT_EQ(t.in.heap.own_keys(bare->as_object()),
            (std::vector<std::string>{"error", "suppressed"}));
  // The first argument is iterated for the list of errors, and a string is iterable, so "ab" will
  // do. The message comes second.
  auto agg = t.call("AggregateError", {t.s("ab"), t.s("m")});
  SKIP_IF_BLOCKED(agg);
  ASSERT_TRUE(agg);
  EXPECT_EQ(message_of(t, *agg), "m");
}

TEST(ErrorBuiltins, IsErrorAndStack) {
  Natives t;
  JsValue proto = JsValue::object(*t.in.intrinsics.get(Intrinsic::ErrorPrototype));
  // Inheriting from Error.prototype does not make an object an error, and neither Error.prototype
  // itself nor a function counts as one.
  ObjId inherits = t.in.heap.alloc(proto.as_object());
  EXPECT_EQ(Natives::text(t.call("Error.isError", {proto})), "false");
  EXPECT_EQ(Natives::text(t.call("Error.isError", {JsValue::object(inherits)})), "false");
  EXPECT_EQ(Natives::text(t.call("Error.isError", {})), "false");
  EXPECT_EQ(Natives::text(t.call("Error.isError", {JsValue::function(0)})), "false");
  JsValue e = *t.call("Error", {t.s("x")});
  // An error's stack is an empty string, shown in quotes, which sets it apart from the undefined
  // that the getter gives for objects that are not errors. Functions count as objects here, but a
  // number as the this value throws.
  EXPECT_EQ(Natives::text(t.call("get Error.prototype.stack", e, {})), "\"\"");
  EXPECT_EQ(Natives::text(t.call("get Error.prototype.stack", proto, {})), "undefined");
  EXPECT_EQ(Natives::text(t.call("get Error.prototype.stack", JsValue::object(inherits), {})),
            "undefined");
  EXPECT_EQ(Natives::text(t.call("get Error.prototype.stack", JsValue::function(0), {})),
            "undefined");
  EXPECT_EQ(Natives::text(t.call("get Error.prototype.stack", Natives::n(1), {})),
            "TypeError: Error.prototype 'stack' getter called on a non-object");
  EXPECT_EQ(Natives::text(t.call("set Error.prototype.stack", Natives::n(1), {t.s("s")})),
            "TypeError: Error.prototype 'stack' setter called on a non-object");
  EXPECT_EQ(Natives::text(t.call("set Error.prototype.stack", e, {Natives::n(5)})),
            "TypeError: Error.prototype 'stack' setter requires a String value");
  // Both the receiver and the value are wrong here, and the complaint about the value wins: the
  // setter checks for a String before it refuses %Error.prototype%. The next case passes a string
  // and so reaches that refusal.
  EXPECT_EQ(Natives::text(t.call("set Error.prototype.stack", proto, {Natives::n(5)})),
            "TypeError: Error.prototype 'stack' setter requires a String value");
  EXPECT_EQ(Natives::text(t.call("set Error.prototype.stack", proto, {t.s("s")})),
            "TypeError: Error.prototype 'stack' setter may not be called on %Error.prototype%");
  EXPECT_EQ(Natives::text(t.call("Error.prototype.toString", Natives::n(1), {})),
            "TypeError: Error.prototype.toString called on a non-object");
}

TEST(ErrorBuiltins, RegisteredWithNameAndLength) {
  Natives t;
  // Only the first entry names std::pair; the element type is deduced from it, and the other
  // braces convert to that type.
  for (auto [path, length] : {std::pair{"Error", 1},
                              {"AggregateError", 2},
                              {"SuppressedError", 3},
                              {"Error.isError", 1},
                              {"Error.prototype.toString", 0}}) {
    // A function's own properties are held in a separate heap object, which func_props returns, so
    // length and name are looked up there.
    ObjId props = t.in.func_props(t.fn(path));
    EXPECT_EQ(t.in.heap.get_own(props, "length")->as_number(), length) << path;
  }
  ObjId getter = t.in.func_props(t.fn("get Error.prototype.stack"));
  // The name property joins the prefix to the last key only, unlike the full path used to find the
  // function.
  EXPECT_EQ(t.in.heap.get_own(getter, "name")->as_string(), "get stack");
  // AggregateError and SuppressedError fill their constructor slots.
  EXPECT_TRUE(t.in.intrinsics.get(Intrinsic::AggregateError));
  EXPECT_TRUE(t.in.intrinsics.get(Intrinsic::SuppressedError));
}

}  // namespace
}  // namespace fenk_js_engine::testing

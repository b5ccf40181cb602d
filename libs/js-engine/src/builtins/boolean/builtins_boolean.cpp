// Boolean: the conversion function and the two Boolean.prototype methods.

#include "builtins/builtins.h"

namespace fenk_js_engine::interpreter {

namespace {

// The receiver is ignored and the result is a primitive. A call with no argument gives false
// without touching args[0].
JsResult<JsValue> boolean_call(Interpreter&, JsValue, std::span<const JsValue> args) {
  return JsValue::boolean(!args.empty() && args[0].to_boolean());
}

// A primitive boolean is returned as it is. For an object, the wrapper slot counts only when the
// value inside is a boolean, so a wrapper around another primitive falls through to the same
// TypeError as a plain object.
JsResult<bool> this_boolean_value(Interpreter& in, const JsValue& v) {
  if (v.is_bool()) return v.as_bool();
  if (v.is_object()) {
    auto* w = in.heap.internal_as<object::PrimitiveWrapperSlot>(
        v.as_object(), object::InternalKind::PrimitiveWrapper);
    if (w != nullptr && w->value.is_bool()) return w->value.as_bool();
  }
  return std::unexpected(JsError::type_error("Boolean.prototype method called on a non-Boolean"));
}

JsResult<JsValue> boolean_value_of(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return JsValue::boolean(TRY(this_boolean_value(in, self)));
}

JsResult<JsValue> boolean_to_string(Interpreter& in, JsValue self, std::span<const JsValue>) {
  // The check runs before the string is made, so a wrong receiver gives the TypeError and
  // allocates nothing.
  return in.make_string(TRY(this_boolean_value(in, self)) ? "true" : "false");
}

const BuiltinNative kBooleanNatives[] = {
    {"Boolean", boolean_call, 1},
    {"Boolean.prototype.valueOf", boolean_value_of, 0},
    {"Boolean.prototype.toString", boolean_to_string, 0},
};

}  // namespace

std::span<const BuiltinNative> boolean_builtins() { return kBooleanNatives; }

}  // namespace fenk_js_engine::interpreter

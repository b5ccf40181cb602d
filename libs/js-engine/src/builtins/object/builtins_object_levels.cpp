// Object's integrity levels and prototype access: seal, freeze, isSealed, isFrozen,
// preventExtensions, isExtensible, getPrototypeOf, setPrototypeOf and the __proto__
// accessor. Ordinary objects and functions (through their backing objects) change their
// stored record; proxies go through their traps; other values pass through.

#include <string>

#include "builtins/builtins.h"

namespace fenk_js_engine::interpreter {

namespace {

/// A typed array with elements: its elements stay writable whatever its flags say, so it
/// can be neither sealed nor frozen.
bool typed_array_with_elements(const Interpreter& in, ObjId id) {
  object::TypedArrayInfo info = in.heap.typed_array_info(id);
  // Both conditions must hold. Kind 12 gives false at any length, and so does a typed array of
  // length 0, so these go on to be sealed or frozen like an ordinary object.
  return info.kind != 12 && info.length > 0;
}

// Carries out both seal and freeze, with frozen choosing the level and the wording of the errors.
// The order matters: a proxy is handled first through its own integrity operation, then extensions
// are prevented, and the record is sealed or frozen last. On success the result is the argument
// itself, not a copy.
JsResult<JsValue> set_level(Interpreter& in, std::span<const JsValue> args, bool frozen) {
  const JsValue& o = arg(args, 0);
  if (auto p = in.as_proxy(o)) {
    TRY(in.proxy_set_integrity(*p, frozen));
    return o;
  }
  auto id = in.object_props_of(o);
  // A value without a stored record is handed back unchanged and without an error, so
  // Object.freeze(5) gives 5.
  if (!id) return o;
  if (!in.heap.prevent_extensions(*id)) {
    return std::unexpected(
        JsError::type_error(frozen ? "Cannot freeze a typed array whose buffer is resizable"
                                   : "Cannot seal a typed array whose buffer is resizable"));
  }
  // This check comes after prevent_extensions, and nothing here undoes that call. A typed array of
  // length 3 therefore ends in a TypeError with its extensions already prevented.
  if (typed_array_with_elements(in, *id)) {
    return std::unexpected(
        JsError::type_error(frozen ? "Cannot freeze array buffer views with elements"
                                   : "Cannot seal array buffer views with elements"));
  }
  if (frozen) {
    in.heap.freeze(*id);
  } else {
    in.heap.seal(*id);
  }
  return o;
}

// Answers isSealed and isFrozen without changing anything. A value with no record counts as both
// sealed and frozen, so Object.isFrozen(1) is true.
JsResult<JsValue> test_level(Interpreter& in, std::span<const JsValue> args, bool frozen) {
  const JsValue& o = arg(args, 0);
  if (auto p = in.as_proxy(o)) return JsValue::boolean(TRY(in.proxy_test_integrity(*p, frozen)));
  auto id = in.object_props_of(o);
  if (!id) return JsValue::boolean(true);
  // Asked before the record's flags, because those flags do not describe the elements. A typed
  // array of length 3 reports false for both levels, which matches set_level refusing to give it
  // either one.
  if (typed_array_with_elements(in, *id)) return JsValue::boolean(false);
  return JsValue::boolean(frozen ? in.heap.is_frozen(*id) : in.heap.is_sealed(*id));
}

JsResult<JsValue> native_object_seal(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return set_level(in, args, false);
}

JsResult<JsValue> native_object_freeze(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return set_level(in, args, true);
}

JsResult<JsValue> native_object_is_sealed(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return test_level(in, args, false);
}

JsResult<JsValue> native_object_is_frozen(Interpreter& in, JsValue, std::span<const JsValue> args) {
  return test_level(in, args, true);
}

// Unlike set_level, this does not look at typed array elements: a typed array with elements can be
// made non-extensible even though it can be neither sealed nor frozen.
JsResult<JsValue> native_object_prevent_extensions(Interpreter& in, JsValue,
                                                   std::span<const JsValue> args) {
  const JsValue& o = arg(args, 0);
  if (auto p = in.as_proxy(o)) {
    // A refusal is never reported as a success.
    if (!TRY(in.proxy_prevent_extensions(*p))) {
      return std::unexpected(
          JsError::type_error("Object.preventExtensions on proxy was rejected by the trap"));
    }
    return o;
  }
  // Two cases reach the final return: a value with no record, for which the right-hand side is not
  // evaluated, and a record that accepted the change. A record that refuses raises the TypeError.
  if (auto id = in.object_props_of(o); id && !in.heap.prevent_extensions(*id)) {
    return std::unexpected(JsError::type_error(
        "Cannot prevent extensions of a typed array whose buffer is resizable"));
  }
  return o;
}

JsResult<JsValue> native_object_is_extensible(Interpreter& in, JsValue,
                                              std::span<const JsValue> args) {
  const JsValue& o = arg(args, 0);
  // Primitives, null and undefined are reported as not extensible before the interpreter is asked.
  // This fits test_level, where a value without a record is already sealed and frozen.
  if (!o.is_object_like()) return JsValue::boolean(false);
  return JsValue::boolean(TRY(in.is_extensible_value(o)));
}

JsResult<JsValue> native_object_get_prototype_of(Interpreter& in, JsValue,
                                                 std::span<const JsValue> args) {
  const JsValue& o = arg(args, 0);
  if (o.is_nullish()) {
    return std::unexpected(
        JsError::type_error("Object.getPrototypeOf called on null or undefined"));
  }
  return in.proto_of_value(o);
}

// The arguments are checked before the kind of target is considered, so a primitive target does
// not excuse a bad prototype: Object.setPrototypeOf(5, 7) throws, while Object.setPrototypeOf(5,
// null) returns 5.
JsResult<JsValue> native_object_set_prototype_of(Interpreter& in, JsValue,
                                                 std::span<const JsValue> args) {
  const JsValue& o = arg(args, 0);
  const JsValue& proto = arg(args, 1);
  if (o.is_nullish()) {
    return std::unexpected(
        JsError::type_error("Object.setPrototypeOf called on null or undefined"));
  }
  // A function may be a prototype (transpiled classes link constructors this way): it is
  // stored as its backing object and read back as the function.
  if (args.size() < 2 || (!proto.is_object_like() && !proto.is_null())) {
    return std::unexpected(JsError::type_error("Object prototype may only be an Object or null"));
  }
  if (auto p = in.as_proxy(o)) {
    // The call has two ways to fail: an error raised while the trap runs is passed on by TRY, and
    // a plain false is turned into a TypeError here.
    if (!TRY(in.proxy_set_prototype_of(*p, proto))) {
      return std::unexpected(
          JsError::type_error("Object.setPrototypeOf on proxy was rejected by the trap"));
    }
    return o;
  }
  auto id = in.object_props_of(o);
  if (!id) return o;
  if (!in.ordinary_set_prototype_of(*id, in.object_props_of(proto))) {
    return std::unexpected(JsError::type_error("Cyclic __proto__ value not allowed"));
  }
  return o;
}

// Null and undefined throw. Other primitives are coerced to an object first, whereas
// native_object_get_prototype_of hands them to proto_of_value as they are.
JsResult<JsValue> native_object_get_proto(Interpreter& in, JsValue self, std::span<const JsValue>) {
  if (self.is_nullish()) {
    return std::unexpected(JsError::type_error("Cannot convert undefined or null to object"));
  }
  // A primitive's prototype is the one its wrapper would get; no wrapper is needed to
  // read it.
  if (!self.is_object_like()) self = TRY(in.coerce_to_object(self));
  return in.proto_of_value(self);
}

// More lenient than Object.setPrototypeOf: apart from a null or undefined receiver, unsuitable
// input is ignored and undefined is returned. Assigning 5 to __proto__ leaves the object as it
// was, while Object.setPrototypeOf with 5 throws.
JsResult<JsValue> native_object_set_proto(Interpreter& in, JsValue self,
                                          std::span<const JsValue> args) {
  if (self.is_nullish()) {
    return std::unexpected(
        JsError::type_error("Object.prototype.__proto__ setter called on null or undefined"));
  }
  if (args.empty()) return JsValue();
  const JsValue& proto = args[0];
  if (!proto.is_object_like() && !proto.is_null()) return JsValue();
  if (!self.is_object_like()) return JsValue();
  bool done = false;
  if (auto p = in.as_proxy(self)) {
    done = TRY(in.proxy_set_prototype_of(*p, proto));
  } else {
    // The dereference has no check of its own. It relies on the object-like test and the proxy
    // branch above, so keep both ahead of it.
    done = in.ordinary_set_prototype_of(*in.object_props_of(self), in.object_props_of(proto));
  }
  // Shared by both branches, so a proxy trap that answers false gives the same TypeError as an
  // ordinary object that refuses the new prototype.
  if (!done) {
    return std::unexpected(
        JsError::type_error("cyclic __proto__ value, or a non-extensible object"));
  }
  return JsValue();
}

// The number in each row matches how many arguments the function reads: 0 for the getter, 2 for
// Object.setPrototypeOf and 1 for the others. Keep it in step when a function changes.
constexpr BuiltinNative kObjectLevels[] = {
    {"get Object.prototype.__proto__", native_object_get_proto, 0},
    {"set Object.prototype.__proto__", native_object_set_proto, 1},
    {"Object.getPrototypeOf", native_object_get_prototype_of, 1},
    {"Object.setPrototypeOf", native_object_set_prototype_of, 2},
    {"Object.freeze", native_object_freeze, 1},
    {"Object.seal", native_object_seal, 1},
    {"Object.preventExtensions", native_object_prevent_extensions, 1},
    {"Object.isFrozen", native_object_is_frozen, 1},
    {"Object.isSealed", native_object_is_sealed, 1},
    {"Object.isExtensible", native_object_is_extensible, 1},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const BuiltinNative> object_level_builtins() { return kObjectLevels; }

}  // namespace fenk_js_engine::interpreter

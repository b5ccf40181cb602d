// Proxy and Reflect (ECMA-262 28.1, 28.2): the Proxy constructor's call, Proxy.revocable,
// and the thirteen Reflect functions. Each Reflect function checks its target, converts its
// key, and hands the work to a proxy's trap or to the ordinary operation on the stored
// record (a function's backing object for a function).

#include <cmath>
#include <string>

#include "builtins/builtins.h"
#include "builtins/typed_array/typed_array_support.h"

namespace fenk_js_engine::interpreter {

namespace {

// Routes script calls on Proxy and Reflect into the interpreter's object operations. A typical
// native gets an object id from reflect_target, turns the key into a MemberKey, then asks
// as_proxy: a proxy goes to a proxy_ call, anything else to the heap record behind the id.
// Failures travel as JsResult errors that TRY passes up at once, whereas a refused change comes
// back as the boolean false. Script code can run during key conversion, descriptor reading and
// traps, so the order of the checks is visible to scripts. The table at the end ties the natives
// to their script names.
JsResult<ObjId> reflect_target(Interpreter& in, const JsValue& v, std::string_view name) {
  // An empty optional marks a value with no object record. The name is used just for the message:
  // "has" gives "Reflect.has called on non-object".
  if (auto id = in.object_props_of(v)) return *id;
  return std::unexpected(
      JsError::type_error("Reflect." + std::string(name) + " called on non-object"));
}

/// The arguments of Reflect.apply and Reflect.construct. Arrays and strings are spread;
/// any other object is read as an array-like ("length", then each index), so an arguments
/// object or a plain {length, 0: ...} works as a list.
JsResult<std::vector<JsValue>> argument_list(Interpreter& in, const JsValue& list) {
  std::vector<JsValue> out;
  if (list.is_nullish()) return out;
  // The object test has to come first, because heap.obj takes an object id. A function is
  // object-like without passing is_object, so it takes the array-like path below.
  bool array = list.is_object() && in.heap.obj(list.as_object()).is_array();
  if (!list.is_object_like() || array) {
    TRY(in.spread_into(list, out));
    return out;
  }
  double len = TRY(in.coerce_to_number(TRY(in.get_property(list, "length"))));
  // NaN, zero and negative lengths become 0, 2.7 becomes 2, and Infinity becomes 2^53 - 1, the
  // largest integer below which a double still counts without gaps.
  len = std::isnan(len) || len <= 0 ? 0 : std::min(std::floor(len), 9007199254740991.0);
  // The counter is a double because the length may exceed 32 bits. It stays below 2^53, so the
  // cast that makes the key text is exact.
  for (double i = 0; i < len; ++i) {
    // A step is counted per element, and the vector grows as elements are read, so a huge claimed
    // length runs into the step count instead of one huge allocation.
    TRY(in.tick());
    out.push_back(TRY(in.get_property(list, std::to_string(static_cast<uint64_t>(i)))));
  }
  return out;
}

// A MemberKey carries either a symbol or a text that is already a JsValue, so the text is handed
// back without building a new string.
JsValue key_value(const MemberKey& key) {
  return key.is_symbol ? JsValue::symbol(key.symbol) : key.text;
}

// ---- Proxy ----

JsResult<JsValue> native_proxy_ctor(Interpreter&, JsValue, std::span<const JsValue>) {
  // The arguments are not looked at, so Proxy(target, handler) as a plain call fails whatever is
  // passed.
  return std::unexpected(JsError::type_error("Constructor Proxy requires 'new'"));
}

// Builds three linked things: the proxy, a revoker function that remembers the proxy's id, and a
// plain object holding both under "proxy" and "revoke".
JsResult<JsValue> native_proxy_revocable(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // The target and handler are checked here, before the revoker and the result object are
  // allocated, so bad arguments add no function record.
  auto [proxy, id] = TRY(in.proxy_create_checked(arg(args, 0), arg(args, 1)));
  FuncRecord rec;
  rec.kind = FuncKind::Revoker;
  rec.props =
      in.heap.alloc(in.intrinsics.get(Intrinsic::FunctionPrototype).value_or(object::kNoProto));
  // The pointer field carries the proxy's numeric id, not an address. It must be cast back to an
  // integer and not dereferenced.
  rec.data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
  uint32_t revoker = in.add_function(rec);
  ObjId result =
      in.heap.alloc(in.intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto));
  // One check covers the allocations made above, before the new objects are filled in and handed
  // to the script.
  TRY(in.check_allocation());
  auto r = in.heap.set(result, "proxy", std::move(proxy));
  // The second store is skipped when the first failed, so the error reported below is that of the
  // first failing store.
  if (r) r = in.heap.set(result, "revoke", JsValue::function(revoker));
  if (!r) return std::unexpected(heap_error(r.error()));
  return JsValue::object(result);
}

// ---- Reflect ----

JsResult<JsValue> native_reflect_has(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // The target is checked before the key is converted, since the conversion may run a script's
  // toString. A non-object target therefore fails without side effects.
  ObjId id = TRY(reflect_target(in, arg(args, 0), "has"));
  MemberKey key = TRY(in.to_property_key(arg(args, 1)));
  if (auto p = in.as_proxy(arg(args, 0))) {
    // The trap runs inside with_depth because a proxy's target may itself be a proxy, which makes
    // such calls nest.
    return JsValue::boolean(TRY(in.with_depth([&] { return in.proxy_has(*p, key); })));
  }
  return JsValue::boolean(TRY(in.has_key(id, key)));
}

JsResult<JsValue> native_reflect_get(Interpreter& in, JsValue, std::span<const JsValue> args) {
  ObjId id = TRY(reflect_target(in, arg(args, 0), "get"));
  // The argument count decides, not the value: an explicit undefined as third argument is used as
  // the receiver. Reading args[0] is valid because reflect_target has already turned down an empty
  // list.
  const JsValue& receiver = args.size() >= 3 ? args[2] : args[0];
  MemberKey key = TRY(in.to_property_key(arg(args, 1)));
  if (auto p = in.as_proxy(arg(args, 0))) {
    return in.with_depth([&] { return in.proxy_get(*p, key, receiver); });
  }
  // Symbol keys and text keys have separate lookups. Both take the receiver, which is the this
  // value a getter found on the target will see.
  if (key.is_symbol) return in.get_with_receiver_sym(id, key.symbol, receiver);
  return in.get_with_receiver(id, key.text.as_string(), receiver);
}

JsResult<JsValue> native_reflect_set(Interpreter& in, JsValue, std::span<const JsValue> args) {
  ObjId id = TRY(reflect_target(in, arg(args, 0), "set"));
  // The receiver is the optional fourth argument and defaults to the target, which makes the call
  // act like a plain assignment that reports its outcome.
  const JsValue& receiver = args.size() >= 4 ? args[3] : args[0];
  MemberKey key = TRY(in.to_property_key(arg(args, 1)));
  if (auto p = in.as_proxy(arg(args, 0))) {
    // The outcome is returned as a boolean. Errors raised by the trap still pass up through TRY.
    return JsValue::boolean(
        TRY(in.with_depth([&] { return in.proxy_set(*p, key, arg(args, 2), receiver); })));
  }
  return JsValue::boolean(
      TRY(in.ordinary_set_with_receiver(id, args[0], key, arg(args, 2), receiver)));
}

JsResult<JsValue> native_reflect_delete_property(Interpreter& in, JsValue,
                                                 std::span<const JsValue> args) {
  ObjId id = TRY(reflect_target(in, arg(args, 0), "deleteProperty"));
  MemberKey key = TRY(in.to_property_key(arg(args, 1)));
  if (auto p = in.as_proxy(arg(args, 0))) {
    return JsValue::boolean(TRY(in.with_depth([&] { return in.proxy_delete(*p, key); })));
  }
  // Symbols are deleted by id in the heap, while text keys go through the interpreter's
  // delete_property, which takes the target value and not its id.
  if (key.is_symbol) return JsValue::boolean(in.heap.delete_sym(id, key.symbol));
  return JsValue::boolean(TRY(in.delete_property(arg(args, 0), key.text.as_string())));
}

JsResult<JsValue> native_reflect_get_prototype_of(Interpreter& in, JsValue,
                                                  std::span<const JsValue> args) {
  // The proxy test comes before reflect_target, so the lookup of an object id is done just for
  // targets that are not proxies.
  if (auto p = in.as_proxy(arg(args, 0))) {
    return in.with_depth([&] { return in.proxy_get_prototype_of(*p); });
  }
  ObjId id = TRY(reflect_target(in, arg(args, 0), "getPrototypeOf"));
  // The heap keeps the prototype as an id, so it has to be turned back into a script value before
  // it is returned.
  return in.proto_value_from_id(in.heap.proto_of(id));
}

JsResult<JsValue> native_reflect_set_prototype_of(Interpreter& in, JsValue,
                                                  std::span<const JsValue> args) {
  const JsValue& proto = arg(args, 1);
  // A function may be a prototype: it is stored as its backing object.
  if (!proto.is_object_like() && !proto.is_null()) {
    return std::unexpected(
        JsError::type_error("Reflect.setPrototypeOf proto must be an object or null"));
  }
  // From here on proto is object-like or null, so both branches can pass it on without another
  // type check.
  if (auto p = in.as_proxy(arg(args, 0))) {
    return JsValue::boolean(TRY(in.proxy_set_prototype_of(*p, proto)));
  }
  ObjId id = TRY(reflect_target(in, arg(args, 0), "setPrototypeOf"));
  // For null, object_props_of gives an empty optional, which stands for having no prototype. A
  // refusal is returned as false.
  return JsValue::boolean(in.ordinary_set_prototype_of(id, in.object_props_of(proto)));
}

JsResult<JsValue> native_reflect_own_keys(Interpreter& in, JsValue, std::span<const JsValue> args) {
  // Both branches fill the same list of MemberKey, so the conversion to script values below is
  // shared and keeps the order it was given.
  std::vector<MemberKey> keys;
  if (auto p = in.as_proxy(arg(args, 0))) {
    keys = TRY(in.with_depth([&] { return in.proxy_own_keys(*p); }));
  } else {
    ObjId id = TRY(reflect_target(in, arg(args, 0), "ownKeys"));
    keys = TRY(in.ordinary_own_keys(id));
  }
  std::vector<JsValue> values;
  values.reserve(keys.size());
  for (const MemberKey& k : keys) values.push_back(key_value(k));
  ObjId array = in.heap.alloc_array_holes(
      in.intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto), std::move(values));
  TRY(in.check_allocation());
  return JsValue::object(array);
}

JsResult<JsValue> native_reflect_get_own_property_descriptor(Interpreter& in, JsValue,
                                                             std::span<const JsValue> args) {
  std::optional<Property> prop;
  if (auto p = in.as_proxy(arg(args, 0))) {
    MemberKey key = TRY(in.to_property_key(arg(args, 1)));
    prop = TRY(in.with_depth([&] { return in.proxy_get_own_property(*p, key); }));
  } else {
    ObjId id = TRY(reflect_target(in, arg(args, 0), "getOwnPropertyDescriptor"));
    MemberKey key = TRY(in.to_property_key(arg(args, 1)));
    // Both lookups cover own properties and leave the prototype chain out. The key kind decides
    // which one can answer.
    prop = key.is_symbol ? in.heap.get_own_property_sym(id, key.symbol)
                         : in.own_property(id, key.text.as_string());
  }
  // A missing property gives undefined, not an error. Both branches meet here, so a trap's answer
  // is turned into a descriptor object the same way.
  if (!prop) return JsValue();
  return in.descriptor_to_object(*prop);
}

JsResult<JsValue> native_reflect_define_property(Interpreter& in, JsValue,
                                                 std::span<const JsValue> args) {
  if (auto p = in.as_proxy(arg(args, 0))) {
    MemberKey key = TRY(in.to_property_key(arg(args, 1)));
    // For a proxy the attributes object is passed on whole, whereas the ordinary path below reads
    // it into DescFields first.
    ObjId attributes = TRY(in.descriptor_props(arg(args, 2)));
    return JsValue::boolean(TRY(in.proxy_define_own_property(*p, key, attributes)));
  }
  ObjId id = TRY(reflect_target(in, arg(args, 0), "defineProperty"));
  MemberKey key = TRY(in.to_property_key(arg(args, 1)));
  ObjId attributes = TRY(in.descriptor_props(arg(args, 2)));
  // The fields are read in full before the target is touched, so a getter on the descriptor that
  // throws leaves the property as it was.
  DescFields fields = TRY(in.read_property_descriptor(attributes));
  return JsValue::boolean(TRY(in.define_own_property_with_fields(id, key, fields)));
}

JsResult<JsValue> native_reflect_is_extensible(Interpreter& in, JsValue,
                                               std::span<const JsValue> args) {
  if (auto p = in.as_proxy(arg(args, 0))) return JsValue::boolean(TRY(in.proxy_is_extensible(*p)));
  ObjId id = TRY(reflect_target(in, arg(args, 0), "isExtensible"));
  // The record stores the opposite flag, so zero means that properties can still be added.
  return JsValue::boolean(in.heap.obj(id).non_extensible == 0);
}

JsResult<JsValue> native_reflect_prevent_extensions(Interpreter& in, JsValue,
                                                    std::span<const JsValue> args) {
  if (auto p = in.as_proxy(arg(args, 0)))
    return JsValue::boolean(TRY(in.proxy_prevent_extensions(*p)));
  ObjId id = TRY(reflect_target(in, arg(args, 0), "preventExtensions"));
  return JsValue::boolean(in.heap.prevent_extensions(id));
}

JsResult<JsValue> native_reflect_apply(Interpreter& in, JsValue, std::span<const JsValue> args) {
  const JsValue& target = arg(args, 0);
  if (!target.is_function()) {
    return std::unexpected(JsError::type_error("Reflect.apply target is not a function"));
  }
  // The list is complete before the call starts. Reading it may run getters, and an error there
  // means the target is not called.
  std::vector<JsValue> list = TRY(argument_list(in, arg(args, 2)));
  return in.call_function(target.as_function(), arg(args, 1), list);
}

JsResult<JsValue> native_reflect_construct(Interpreter& in, JsValue,
                                           std::span<const JsValue> args) {
  const JsValue& target = arg(args, 0);
  // Both constructor checks come before the argument list is read, so a bad target or newTarget
  // fails without running getters on the list.
  if (!in.is_constructor(target)) {
    return std::unexpected(JsError::type_error("Reflect.construct target is not a constructor"));
  }
  uint32_t new_target = target.as_function();
  // As the count decides, passing undefined as a third argument is an error, while leaving it out
  // makes the target its own newTarget.
  if (args.size() >= 3) {
    if (!in.is_constructor(args[2])) {
      return std::unexpected(
          JsError::type_error("Reflect.construct newTarget is not a constructor"));
    }
    new_target = args[2].as_function();
  }
  std::vector<JsValue> list = TRY(argument_list(in, arg(args, 1)));
  return in.construct_with_target(target.as_function(), list, new_target);
}

// The rows give the script name, the native and the function's length, which leaves out optional
// arguments: Reflect.set has 3 although it also reads a fourth, the receiver.
constexpr BuiltinNative kProxyReflect[] = {
    {"Proxy", native_proxy_ctor, 2},
    {"Proxy.revocable", native_proxy_revocable, 2},
    {"Reflect.has", native_reflect_has, 2},
    {"Reflect.get", native_reflect_get, 2},
    {"Reflect.set", native_reflect_set, 3},
    {"Reflect.deleteProperty", native_reflect_delete_property, 2},
    {"Reflect.getPrototypeOf", native_reflect_get_prototype_of, 1},
    {"Reflect.setPrototypeOf", native_reflect_set_prototype_of, 2},
    {"Reflect.ownKeys", native_reflect_own_keys, 1},
    {"Reflect.getOwnPropertyDescriptor", native_reflect_get_own_property_descriptor, 2},
    {"Reflect.defineProperty", native_reflect_define_property, 3},
    {"Reflect.isExtensible", native_reflect_is_extensible, 1},
    {"Reflect.preventExtensions", native_reflect_prevent_extensions, 1},
    {"Reflect.apply", native_reflect_apply, 3},
    {"Reflect.construct", native_reflect_construct, 2},
};

}  // namespace

// The span points at a constant array with static lifetime, so callers may keep it.
std::span<const BuiltinNative> proxy_reflect_builtins() { return kProxyReflect; }

}  // namespace fenk_js_engine::interpreter

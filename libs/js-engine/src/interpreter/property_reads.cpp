// Property reads on any value: [[Get]], GetMethod, [[HasProperty]], [[GetOwnProperty]],
// [[GetPrototypeOf]], [[IsExtensible]] and IsArray. Proxies go to their traps, functions
// are read through their backing objects, primitives through their prototypes; string
// indices, String-wrapper indices and typed-array elements are answered here.

#include <atomic>
#include <string>

#include "fenk_js_engine/interpreter.h"
#include "interpreter/property_keys.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

namespace {

// Gives nothing for undefined and null, which have no prototype, and for objects and functions,
// which callers handle before asking.
std::optional<Intrinsic> primitive_proto(const JsValue& v) {
  switch (v.type()) {
    case JsType::Bool:
      return Intrinsic::BooleanPrototype;
    case JsType::Number:
      return Intrinsic::NumberPrototype;
    case JsType::Str:
      return Intrinsic::StringPrototype;
    case JsType::Symbol:
      return Intrinsic::SymbolPrototype;
    case JsType::BigInt:
      return Intrinsic::BigIntPrototype;
    default:
      return std::nullopt;
  }
}

}  // namespace

/// The one-character string at scalar index `i` of `s`, or undefined past the end.
static JsValue char_at(Interpreter& in, const JsValue& s, uint64_t i) {
  // `count` is in scalars, not bytes. In an ASCII string the two agree, so scalar `i` is the byte
  // at `i`; otherwise `scalar_slice` has to find where the scalar lies.
  const value::StrBuf* b = s.str_buf();
  if (i >= b->count) return JsValue();
  if (b->ascii) return in.make_string(std::string_view(b->data() + i, 1));
  auto* buf = s.str_buf();
  auto at = static_cast<uint32_t>(i);
  std::string_view piece = value::scalar_slice(*buf, at, at + 1);
  return in.make_string(piece);
}

// `handled` tells an answer of undefined from no answer. For "abc", key "1" gives "b" and key "5"
// gives undefined, both handled, so the prototype is not searched; key "at" is left unhandled for
// the caller to look up on the prototype.
JsResult<JsValue> Interpreter::read_string_key(const JsValue& s, std::string_view key,
                                               bool& handled) {
  handled = true;
  if (key == "length") return JsValue::number(static_cast<double>(s.str_buf()->count));
  if (auto i = string_index(key)) return char_at(*this, s, *i);
  handled = false;
  return JsValue();
}

JsResult<JsValue> Interpreter::get_property(const JsValue& base, std::string_view key) {
  return get_named(base, key, nullptr);
}

// [[Get]] with a string key. The switch picks the object where the search starts, while `base`
// stays the receiver throughout, so a getter found on a prototype sees the original value as
// `this`. `memo` may be null, as it is from `get_property`.
JsResult<JsValue> Interpreter::get_named(const JsValue& base, std::string_view key,
                                         uint64_t* memo) {
  TRY(tick());
  switch (base.type()) {
    case JsType::Undefined:
    case JsType::Null:
      return std::unexpected(JsError::type_error("Cannot read properties of " +
                                                 base.to_js_string() + " (reading '" +
                                                 std::string(key) + "')"));
    case JsType::Object: {
      ObjId id = base.as_object();
      if (heap.internal_as<object::Internal>(id, object::InternalKind::Proxy) != nullptr) {
        TRY(enter_depth());
        // The result is kept and returned after `leave_depth`, not unwrapped with TRY, so that the
        // depth count is restored when the trap fails too.
        auto r = proxy_get(id, MemberKey::str(make_string(key)), base);
        leave_depth();
        return r;
      }
      return get_with_receiver_named(id, key, base, memo);
    }
    case JsType::Function: {
      if (auto p = as_proxy(base)) {
        TRY(enter_depth());
        auto r = proxy_get(*p, MemberKey::str(make_string(key)), base);
        leave_depth();
        return r;
      }
      // A function's properties live on its backing object, but the receiver remains the function
      // value.
      return get_with_receiver_named(func_props(base.as_function()), key, base, memo);
    }
    case JsType::Str: {
      bool handled = false;
      JsValue v = TRY(read_string_key(base, key, handled));
      if (handled) return v;
      [[fallthrough]];
    }
    // Strings also arrive here, for keys other than "length" and indices. The search starts at the
    // prototype with no wrapper object being made.
    default: {
      auto proto = primitive_proto(base);
      std::optional<ObjId> p = proto ? intrinsics.get(*proto) : std::nullopt;
      if (!p) return JsValue();
      return get_with_receiver_named(*p, key, base, memo);
    }
  }
}

JsResult<JsValue> Interpreter::get_with_receiver(ObjId object, std::string_view key,
                                                 const JsValue& receiver) {
  return get_with_receiver_named(object, key, receiver, nullptr);
}

// Tries the cases from special to general: an exotic object further up the chain, then this
// object's own String or typed-array keys, then an own data slot, and last the full lookup. The
// special cases must come first because the plain heap lookup would not apply their rules. A proxy
// as `object` itself is not handled at this point; `get_named` sends it to its trap before.
JsResult<JsValue> Interpreter::get_with_receiver_named(ObjId object, std::string_view key,
                                                       const JsValue& receiver, uint64_t* memo) {
  if (heap.exotic_protos() && chain_needs_exotic_walk(object)) [[unlikely]]
    return get_through_chain(object, MemberKey::str(make_string(key)), receiver);
  if (!key.empty() && heap.obj(object).has_internal()) {
    if (const JsValue* s = wrapped_string(heap, object)) {
      if (key == "length") return JsValue::number(static_cast<double>(s->str_buf()->count));
      // An index past the end falls through to the ordinary lookup, unlike on a primitive string:
      // a wrapper may have such a property of its own or inherit it.
      if (auto i = string_index(key); i && *i < s->str_buf()->count) return char_at(*this, *s, *i);
    } else if (is_typed_array(heap, object)) {
      // A numeric key is settled here either way. An invalid index gives undefined without a look
      // at the prototype, and the pending check runs first so that an error it reports is not lost
      // behind that undefined.
      if (auto n = canonical_numeric_index(key)) {
        if (!is_valid_integer_index(object, *n)) {
          TRY(pending_check());
          return JsValue();
        }
        return typed_array_get(object, *n);
      }
    }
  }
  // Outside arrays, an own data property of a key some object already has is read from its
  // slot (the walk would have stopped there); anything else walks the chain. A member
  // written as a name remembers its key's atom (`memo`, tagged with this interpreter's run
  // id): an atom never changes once interned, so it is the one the text finds.
  std::optional<uint32_t> atom;
  if (!heap.obj(object).is_array()) {
    atom = named_key_atom(key, memo);
    // Without an atom, no object holds a property of this name, so the walk can be skipped.
    // "length" and array indices are excepted, because the lookup by text may still find them on
    // an array in the chain.
    if (!atom && key != "length" && !object::ObjectHeap::array_index(key)) return JsValue();
  }
  if (atom) {
    const object::PropSlot* own = heap.own_slot_atom(object, *atom);
    // An accessor is left to the lookup below, which fetches its getter.
    if (own != nullptr && (own->attrs() & object::kAccessor) == 0) return own->value;
  }
  object::PropLookup found = atom ? heap.lookup_atom(object, *atom) : heap.lookup(object, key);
  switch (found.kind) {
    case object::PropLookup::Kind::Data:
      return std::move(found.value);
    case object::PropLookup::Kind::Accessor:
      // A property with a setter but no getter reads as undefined and still hides a property of
      // the same name further up.
      if (found.getter.is_function())
        return call_function(found.getter.as_function(), receiver, {});
      return JsValue();
    case object::PropLookup::Kind::Absent:
      break;
  }
  return JsValue();
}

// The symbol counterpart of `get_with_receiver_named`. String wrappers and typed arrays need no
// test here, as their special keys are strings.
JsResult<JsValue> Interpreter::get_with_receiver_sym(ObjId object, uint32_t symbol,
                                                     const JsValue& receiver) {
  if (heap.exotic_protos() && chain_needs_exotic_walk(object)) [[unlikely]]
    return get_through_chain(object, MemberKey::sym(symbol), receiver);
  object::PropLookup found = heap.lookup_sym(object, symbol);
  if (found.kind == object::PropLookup::Kind::Data) return std::move(found.value);
  if (found.kind == object::PropLookup::Kind::Accessor && found.getter.is_function()) {
    return call_function(found.getter.as_function(), receiver, {});
  }
  return JsValue();
}

// Works as `get_named` does, but needs no string case: a symbol is never "length" or an index, so
// a primitive goes straight to its prototype.
JsResult<JsValue> Interpreter::get_property_sym(const JsValue& base, uint32_t symbol) {
  if (base.is_nullish()) {
    return std::unexpected(JsError::type_error("Cannot read properties of " + base.to_js_string() +
                                               " (reading a Symbol key)"));
  }
  if (auto p = as_proxy(base)) {
    TRY(enter_depth());
    auto r = proxy_get(*p, MemberKey::sym(symbol), base);
    leave_depth();
    return r;
  }
  if (auto id = object_props_of(base)) return get_with_receiver_sym(*id, symbol, base);
  auto proto = primitive_proto(base);
  std::optional<ObjId> p = proto ? intrinsics.get(*proto) : std::nullopt;
  if (!p) return JsValue();
  return get_with_receiver_sym(*p, symbol, base);
}

JsResult<JsValue> Interpreter::get_by_key(const JsValue& base, const MemberKey& key) {
  if (key.is_symbol) return get_property_sym(base, key.symbol);
  return get_property(base, key.text.as_string());
}

// GetMethod: undefined and null both mean that there is no method and give an empty result, while
// another value that is not a function is a TypeError. The message speaks of a proxy handler, so a
// caller with another kind of object would report a misleading text.
JsResult<std::optional<uint32_t>> Interpreter::get_method(const JsValue& v, std::string_view name) {
  JsValue m = TRY(get_property(v, name));
  if (m.is_nullish()) return std::optional<uint32_t>();
  if (m.is_function()) return std::optional<uint32_t>(m.as_function());
  return std::unexpected(
      JsError::type_error("proxy handler." + std::string(name) + " is not a function"));
}

JsResult<std::optional<uint32_t>> Interpreter::get_method_sym(const JsValue& v, uint32_t symbol) {
  JsValue m = TRY(get_property_sym(v, symbol));
  if (m.is_nullish()) return std::optional<uint32_t>();
  if (m.is_function()) return std::optional<uint32_t>(m.as_function());
  // The symbol only chooses the message; both branches give a TypeError.
  if (symbol == sym(WellKnown::Match) || symbol == sym(WellKnown::MatchAll) ||
      symbol == sym(WellKnown::Replace) || symbol == sym(WellKnown::Search) ||
      symbol == sym(WellKnown::Split)) {
    return std::unexpected(JsError::type_error("RegExp protocol property is not callable"));
  }
  return std::unexpected(JsError::type_error("Symbol method is not callable"));
}

// The `in` test over the whole chain. A primitive gives false here without an error, so a caller
// that must throw for one has to check beforehand.
JsResult<bool> Interpreter::has_property(const JsValue& base, std::string_view key) {
  TRY(tick());
  if (auto p = as_proxy(base)) {
    TRY(enter_depth());
    auto r = proxy_has(*p, MemberKey::str(make_string(key)));
    leave_depth();
    return r;
  }
  if (auto id = object_props_of(base)) {
    if (heap.exotic_protos() && chain_needs_exotic_walk(*id)) [[unlikely]]
      return has_through_chain(*id, MemberKey::str(make_string(key)));
    // `has_str` returns a plain bool and cannot report a failure, so an error left pending must be
    // collected before the answer is used.
    bool found = has_str(*id, key);
    TRY(pending_check());
    return found;
  }
  return false;
}

// Takes an object id and does not test whether that object is itself a proxy; the exotic check
// looks at its prototypes only. Callers holding a value that may be a proxy should go through
// `has_property` or the trap.
JsResult<bool> Interpreter::has_key(ObjId object, const MemberKey& key) {
  if (heap.exotic_protos() && chain_needs_exotic_walk(object)) [[unlikely]]
    return has_through_chain(object, key);
  if (key.is_symbol) return heap.has_sym(object, key.symbol);
  bool found = has_str(object, key.text.as_string());
  TRY(pending_check());
  return found;
}

// ---- walks through proxies, typed arrays and String wrappers on a prototype chain ----

bool Interpreter::chain_needs_exotic_walk(ObjId object) {
  // Starts at the prototype, not at `object`, whose own special keys the callers treat themselves.
  // Callers ask `heap.exotic_protos()` first, which spares them this walk in the common case.
  std::optional<ObjId> cur = heap.proto_of(object);
  for (uint32_t links = 1; cur && links < object::kMaxChainObjects; ++links) {
    if (heap.is_exotic_link(*cur)) return true;
    cur = heap.proto_of(*cur);
  }
  return false;
}

namespace {

bool is_proxy_record(const object::ObjectHeap& heap, ObjId id) {
  return heap.internal_as<object::Internal>(id, object::InternalKind::Proxy) != nullptr;
}

}  // namespace

// OrdinaryGet (ECMA-262 10.1.8.1) one link at a time: a proxy's [[Get]] is its trap with the
// original receiver; a typed array answers a numeric key itself (10.4.5.4).
JsResult<JsValue> Interpreter::get_through_chain(ObjId object, const MemberKey& key,
                                                 const JsValue& receiver) {
  ObjId cur = object;
  for (uint32_t links = 0;; ++links) {
    // Charges one unit at links 16, 32 and so on, so a long chain counts against the budget while
    // short ones cost nothing extra.
    if (links != 0 && (links & 15) == 0) TRY(charge(1));
    // A proxy ends the walk: its trap answers for everything behind it, and gets the receiver the
    // read began with.
    if (is_proxy_record(heap, cur))
      return with_depth([&] { return proxy_get(cur, key, receiver); });
    std::optional<Property> own;
    if (key.is_symbol) {
      own = heap.get_own_property_sym(cur, key.symbol);
    } else {
      std::string_view k = key.text.as_string();
      // The same own-key rules as in `get_with_receiver_named`, applied at every link, since here
      // the wrapper or typed array may be a prototype. The two must be kept in step.
      if (const JsValue* s = wrapped_string(heap, cur); s != nullptr && !k.empty()) {
        if (k == "length") return JsValue::number(static_cast<double>(s->str_buf()->count));
        if (auto i = string_index(k); i && *i < s->str_buf()->count) return char_at(*this, *s, *i);
      } else if (is_typed_array(heap, cur)) {
        if (auto n = canonical_numeric_index(k)) {
          if (!is_valid_integer_index(cur, *n)) {
            TRY(pending_check());
            return JsValue();
          }
          return typed_array_get(cur, *n);
        }
      }
      own = heap.get_own_property(cur, k);
    }
    if (own) {
      // The first own property found decides, even if it is an accessor without a getter.
      if (!own->is_accessor()) return std::move(own->value);
      if (!own->getter.is_function()) return JsValue();
      return call_function(own->getter.as_function(), receiver, {});
    }
    std::optional<ObjId> proto = heap.proto_of(cur);
    // At most `kMaxChainObjects` objects are visited; beyond that the property counts as absent,
    // which also bounds the loop.
    if (!proto || links + 1 >= object::kMaxChainObjects) return JsValue();
    cur = *proto;
  }
}

// OrdinaryHasProperty (ECMA-262 10.1.7.1) one link at a time, with the proxy's `has` trap
// and a typed array's numeric keys (10.4.5.2).
JsResult<bool> Interpreter::has_through_chain(ObjId object, const MemberKey& key) {
  ObjId cur = object;
  for (uint32_t links = 0;; ++links) {
    if (links != 0 && (links & 15) == 0) TRY(charge(1));
    if (is_proxy_record(heap, cur)) return with_depth([&] { return proxy_has(cur, key); });
    if (key.is_symbol) {
      if (heap.get_own_property_sym(cur, key.symbol)) return true;
    } else {
      std::string_view k = key.text.as_string();
      if (const JsValue* s = wrapped_string(heap, cur); s != nullptr && !k.empty()) {
        if (k == "length") return true;
        if (auto i = string_index(k); i && *i < s->str_buf()->count) return true;
      } else if (is_typed_array(heap, cur)) {
        if (auto n = canonical_numeric_index(k)) {
          bool valid = is_valid_integer_index(cur, *n);
          TRY(pending_check());
          return valid;
        }
      }
      if (heap.has_own(cur, k)) return true;
    }
    std::optional<ObjId> proto = heap.proto_of(cur);
    if (!proto || links + 1 >= object::kMaxChainObjects) return false;
    cur = *proto;
  }
}

// For a typed array, a numeric key is answered by the index test alone. For a String wrapper, an
// index past the end goes on to the heap, which searches the object and its chain. Callers run
// `pending_check` afterwards.
bool Interpreter::has_str(ObjId object, std::string_view key) {
  if (heap.obj(object).has_internal()) {
    if (is_typed_array(heap, object)) {
      if (auto n = canonical_numeric_index(key)) return is_valid_integer_index(object, *n);
    } else if (const JsValue* s = wrapped_string(heap, object); s != nullptr && !key.empty()) {
      if (key == "length") return true;
      if (auto i = string_index(key); i && *i < s->str_buf()->count) return true;
    }
  }
  return heap.has(object, key);
}

// Looks at the object alone, not its chain. A typed array's element is presented as a data
// property with all three attributes set, and an invalid numeric key is reported as absent without
// asking the heap.
std::optional<Property> Interpreter::own_property(ObjId object, std::string_view key) {
  if (is_typed_array(heap, object)) {
    if (auto n = canonical_numeric_index(key)) {
      if (!is_valid_integer_index(object, *n)) return std::nullopt;
      auto v = typed_array_get(object, *n);
      if (!v) return std::nullopt;
      return Property::data(std::move(*v), true, true, true);
    }
  }
  return heap.get_own_property(object, key);
}

// An empty result means that the property is absent, and a primitive `v` gives the same; a failure
// can come from a proxy's trap or the depth limit.
JsResult<std::optional<Property>> Interpreter::own_property_by_key(const JsValue& v,
                                                                   const MemberKey& key) {
  if (auto p = as_proxy(v)) {
    TRY(enter_depth());
    auto r = proxy_get_own_property(*p, key);
    leave_depth();
    return r;
  }
  auto id = object_props_of(v);
  if (!id) return std::optional<Property>();
  if (key.is_symbol) return heap.get_own_property_sym(*id, key.symbol);
  return own_property(*id, key.text.as_string());
}

// A primitive gives the prototype that its property reads start from, so a number gives
// %Number.prototype%. Undefined and null give null here, not an error.
JsResult<JsValue> Interpreter::proto_of_value(const JsValue& v) {
  if (auto p = as_proxy(v)) {
    TRY(enter_depth());
    auto r = proxy_get_prototype_of(*p);
    leave_depth();
    return r;
  }
  if (auto id = object_props_of(v)) return proto_value_from_id(heap.proto_of(*id));
  auto proto = primitive_proto(v);
  return proto_value_from_id(proto ? intrinsics.get(*proto) : std::nullopt);
}

// A prototype link may point to a function's backing object, which script must see as the function
// itself. With `class B extends A`, the link of B leads to A's backing object, and this gives back
// the function A, so that a comparison with A holds.
JsValue Interpreter::proto_value_from_id(std::optional<ObjId> id) const {
  if (!id) return JsValue::null();
  if (auto f = function_of_object(*id)) return JsValue::function(*f);
  return JsValue::object(*id);
}

// A primitive has no property object and so counts as not extensible.
JsResult<bool> Interpreter::is_extensible_value(const JsValue& v) {
  if (auto p = as_proxy(v)) return proxy_is_extensible(*p);
  auto id = object_props_of(v);
  return id && heap.obj(*id).non_extensible == 0;
}

// Follows a proxy to its target until something else is reached, so a proxy of a proxy of an array
// counts as an array. It loops instead of recursing, so nesting uses no depth, and it charges at
// every sixteenth proxy to keep long nesting within the budget.
JsResult<bool> Interpreter::is_array(const JsValue& v) {
  JsValue cur = v;
  for (uint64_t links = 1;; ++links) {
    if (auto p = as_proxy(cur)) {
      if ((links & 15) == 0) TRY(charge(1));
      auto parts = TRY(proxy_parts(*p));
      // An undefined target marks a revoked proxy. This is an error even when it lies behind other
      // proxies.
      if (parts.first.is_undefined()) {
        return std::unexpected(
            JsError::type_error("Cannot perform 'IsArray' on a proxy that has been revoked"));
      }
      cur = std::move(parts.first);
      continue;
    }
    return cur.is_object() && heap.obj(cur.as_object()).is_array();
  }
}

}  // namespace fenk_js_engine::interpreter

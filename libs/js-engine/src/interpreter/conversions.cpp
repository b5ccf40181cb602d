// The abstract conversions: ToPrimitive, ToNumber, ToString, ToObject and the integer
// conversions. Conversions of objects may run script code and pass its errors on.

#include <cmath>
#include <limits>

#include "fenk_js_engine/interpreter.h"
#include "interpreter/bigint_ops.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

namespace {

std::string_view hint_text(Hint h) {
  switch (h) {
    case Hint::Number:
      return "number";
    case Hint::String:
      return "string";
    case Hint::Default:
      break;
  }
  return "default";
}

}  // namespace

// Primitives come back unchanged. An object's own @@toPrimitive method has priority over the
// valueOf/toString pair in ordinary_to_primitive. On success the result is never object-like, and
// the callers below rely on that when they switch on its type.
JsResult<JsValue> Interpreter::coerce_to_primitive(const JsValue& v, Hint hint) {
  // A function converts through its backing object's methods, like any object.
  if (!v.is_object_like()) return v;
  JsValue exotic = TRY(get_property_sym(v, sym(WellKnown::ToPrimitive)));
  // Undefined and null both count as having no such method; any other value that can't be called
  // is a TypeError, not a reason to fall back.
  if (exotic.is_nullish()) return ordinary_to_primitive(v, hint);
  if (!exotic.is_function())
    return std::unexpected(JsError::type_error("@@toPrimitive is not a function"));
  JsValue arg = make_string(hint_text(hint));
  JsValue result = TRY(call_function(exotic.as_function(), v, std::span<const JsValue>(&arg, 1)));
  // An object returned here ends the conversion with an error; valueOf and toString are not tried
  // afterwards.
  if (result.is_object_like()) {
    return std::unexpected(JsError::type_error("Cannot convert object to primitive value"));
  }
  return result;
}

JsResult<JsValue> Interpreter::ordinary_to_primitive(const JsValue& v, Hint hint) {
  // Only the String hint puts toString first; Number and Default both start with valueOf. For a
  // plain object under Number, the inherited valueOf returns the object itself, so the loop moves
  // on to toString.
  const std::string_view order[2] = {hint == Hint::String ? "toString" : "valueOf",
                                     hint == Hint::String ? "valueOf" : "toString"};
  for (std::string_view name : order) {
    JsValue method = TRY(get_property(v, name));
    // A missing or non-callable method is skipped, whereas an error thrown by the lookup or the
    // call leaves the loop at once.
    if (!method.is_function()) continue;
    JsValue result = TRY(call_function(method.as_function(), v, {}));
    if (!result.is_object_like()) return result;
  }
  return std::unexpected(JsError::type_error("Cannot convert object to primitive value"));
}

// Objects are first reduced with the Number hint, which may run script; the switch then sees a
// primitive. Symbols and BigInts are refused with a TypeError, so callers that accept BigInts go
// through coerce_to_numeric.
JsResult<double> Interpreter::coerce_to_number(const JsValue& v) {
  if (v.is_number()) return v.as_number();
  JsValue prim = v;
  if (v.is_object_like()) prim = TRY(coerce_to_primitive(v, Hint::Number));
  switch (prim.type()) {
    case JsType::Undefined:
    case JsType::Empty:
      return std::numeric_limits<double>::quiet_NaN();
    case JsType::Null:
      return 0.0;
    case JsType::Bool:
      return prim.as_bool() ? 1.0 : 0.0;
    case JsType::Number:
      return prim.as_number();
    case JsType::Str:
      return value::string_to_number(prim.as_string());
    case JsType::Symbol:
      return std::unexpected(JsError::type_error("Cannot convert a Symbol value to a number"));
    case JsType::BigInt:
      return std::unexpected(JsError::type_error("Cannot convert a BigInt value to a number"));
    case JsType::Function:
    case JsType::Object:
      break;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// Like coerce_to_number, but a BigInt passes through. The object is reduced here because its
// valueOf may yield a BigInt, which coerce_to_number would reject. That later call gets a
// primitive, so script conversion methods run only once.
JsResult<JsValue> Interpreter::coerce_to_numeric(const JsValue& v) {
  if (v.is_number() || v.is_bigint()) return v;
  JsValue prim = v;
  if (v.is_object_like()) prim = TRY(coerce_to_primitive(v, Hint::Number));
  if (prim.is_bigint()) return prim;
  return JsValue::number(TRY(coerce_to_number(prim)));
}

JsResult<JsValue> Interpreter::coerce_to_string(const JsValue& v) {
  switch (v.type()) {
    case JsType::Str:
      return v;
    case JsType::Number: {
      char buf[40];
      size_t n = value::number_to_chars(v.as_number(), buf);
      return make_string(std::string_view(buf, n));
    }
    case JsType::Symbol:
      return std::unexpected(JsError::type_error("Cannot convert a Symbol value to a string"));
    case JsType::Object:
    case JsType::Function: {
      JsValue prim = TRY(coerce_to_primitive(v, Hint::String));
      // Recurses one level at most, since the result is a primitive. It may still fail when that
      // primitive is a symbol.
      return coerce_to_string(prim);
    }
    case JsType::BigInt:
      return bigint_to_string(*this, v);
    // Leaves undefined, null, booleans and the Empty type, which need no script call.
    default:
      return make_string(v.to_js_string());
  }
}

JsValue Interpreter::make_primitive_wrapper(JsValue primitive, std::optional<ObjId> proto) {
  ObjId id = heap.alloc(proto.value_or(object::kNoProto));
  heap.set_internal(id, heap.make_internal<object::PrimitiveWrapperSlot>(std::move(primitive)));
  return JsValue::object(id);
}

JsResult<JsValue> Interpreter::coerce_to_object(const JsValue& v) {
  Intrinsic proto;
  switch (v.type()) {
    case JsType::Object:
    case JsType::Function:
      return v;
    case JsType::Bool:
      proto = Intrinsic::BooleanPrototype;
      break;
    case JsType::Number:
      proto = Intrinsic::NumberPrototype;
      break;
    case JsType::Str:
      proto = Intrinsic::StringPrototype;
      break;
    case JsType::Symbol:
      proto = Intrinsic::SymbolPrototype;
      break;
    case JsType::BigInt:
      proto = Intrinsic::BigIntPrototype;
      break;
    // Undefined, null and Empty have no wrapper.
    default:
      return std::unexpected(JsError::type_error("Cannot convert undefined or null to object"));
  }
  return make_primitive_wrapper(v, intrinsics.get(proto));
}

// Conversion that can't fail and runs no script: a null pointer, objects, null, symbols and
// BigInts all give 0. Infinities survive the truncation, so a caller must clamp before casting to
// an integer type.
double to_integer(const JsValue* v) {
  if (v == nullptr) return 0;
  double d = 0;
  switch (v->type()) {
    case JsType::Bool:
      return v->as_bool() ? 1 : 0;
    case JsType::Number:
      d = v->as_number();
      break;
    case JsType::Str:
      d = value::string_to_number(v->as_string());
      break;
    default:
      return 0;
  }
  if (std::isnan(d)) return 0;
  return std::trunc(d);
}

// A null pointer converts as undefined would, to NaN and so to 0.
JsResult<double> Interpreter::coerce_to_integer_or_infinity(const JsValue* v) {
  double d = v == nullptr ? std::numeric_limits<double>::quiet_NaN() : TRY(coerce_to_number(*v));
  if (std::isnan(d)) return 0.0;
  if (std::isinf(d)) return d;
  d = std::trunc(d);
  // Turns -0 into +0: -0.5 truncates to -0, which compares equal to 0.
  return d == 0 ? 0.0 : d;
}

// Rejects fractions instead of dropping them: 1.5 is a RangeError, as are NaN (so undefined too)
// and the infinities.
JsResult<double> Interpreter::coerce_to_integer_if_integral(const JsValue& v) {
  double d = TRY(coerce_to_number(v));
  if (!std::isfinite(d) || d != std::trunc(d)) {
    return std::unexpected(JsError::range_error("Temporal.Duration field must be an integer"));
  }
  return d == 0 ? 0.0 : d;
}

JsResult<double> Interpreter::coerce_to_integer_with_truncation(const JsValue& v) {
  double d = TRY(coerce_to_number(v));
  if (!std::isfinite(d)) {
    return std::unexpected(JsError::range_error("Temporal value must be a finite integer"));
  }
  return std::trunc(d);
}

JsResult<double> Interpreter::coerce_to_positive_integer(const JsValue& v) {
  double d = TRY(coerce_to_integer_with_truncation(v));
  // Tested after truncation, so 0.9 has become 0 and is rejected.
  if (d <= 0)
    return std::unexpected(JsError::range_error("Temporal field must be a positive integer"));
  return d;
}

JsResult<uint64_t> Interpreter::coerce_to_index(const JsValue* v) {
  double d = v == nullptr ? std::numeric_limits<double>::quiet_NaN() : TRY(coerce_to_number(*v));
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  // The upper bound is 2^53 - 1, the largest safe integer. The test follows truncation, so -0.5
  // becomes -0 and passes as index 0, while -1 and the infinities fail.
  if (!(d >= 0 && d <= 9007199254740991.0))
    return std::unexpected(JsError::range_error("Invalid index"));
  return static_cast<uint64_t>(d);
}

JsResult<JsValue> Interpreter::get_options_object(const JsValue& v,
                                                  std::string_view type_error_text) {
  if (v.is_object_like()) return v;
  // The fresh object has no prototype, so option lookups on it can't pick up properties from
  // Object.prototype. Null is not given this default and is an error.
  if (v.is_undefined()) return JsValue::object(heap.alloc(object::kNoProto));
  return std::unexpected(JsError::type_error(std::string(type_error_text)));
}

// Accepts a symbol or an object wrapping one; a wrapper around another primitive is refused.
JsResult<uint32_t> Interpreter::this_symbol_value(const JsValue& v) {
  if (v.is_symbol()) return v.as_symbol();
  if (v.is_object()) {
    auto* w = heap.internal_as<object::PrimitiveWrapperSlot>(
        v.as_object(), object::InternalKind::PrimitiveWrapper);
    if (w != nullptr && w->value.is_symbol()) return w->value.as_symbol();
  }
  return std::unexpected(JsError::type_error("Symbol.prototype method called on a non-symbol"));
}

JsResult<MemberKey> Interpreter::to_property_key(const JsValue& v) {
  if (v.is_symbol()) return MemberKey::sym(v.as_symbol());
  if (v.is_object_like()) {
    // ToPropertyKey: an object's primitive may itself be a symbol key.
    JsValue prim = TRY(coerce_to_primitive(v, Hint::String));
    if (prim.is_symbol()) return MemberKey::sym(prim.as_symbol());
    return MemberKey::str(TRY(coerce_to_string(prim)));
  }
  // Symbols were handled above, so coerce_to_string can't raise its symbol error here.
  return MemberKey::str(TRY(coerce_to_string(v)));
}

// A key is canonical when it survives the round trip through a number: "1.5" does, but "01" comes
// back as "1" and yields nullopt. "-0" is handled apart because negative zero prints as "0".
std::optional<double> canonical_numeric_index(std::string_view key) {
  if (key == "-0") return -0.0;
  double n = value::string_to_number(key);
  if (value::number_to_string(n) == key) return n;
  return std::nullopt;
}

// Reinterprets the low 32 bits as signed: 4294967295 becomes -1.
int32_t to_int32(double d) { return static_cast<int32_t>(to_uint32(d)); }

uint32_t to_uint32(double d) {
  if (!std::isfinite(d)) return 0;
  // In this range the value fits int64_t, and narrowing wraps modulo 2^32: -1.5 truncates to -1,
  // then gives 4294967295.
  if (d >= -2147483648.0 && d < 4294967296.0) {
    return static_cast<uint32_t>(static_cast<int64_t>(d));
  }
  // Larger magnitudes are reduced before the cast, which would otherwise be undefined for values
  // beyond the integer type. fmod keeps the sign of its first operand, hence the correction:
  // -4294967297 leaves -1, then 4294967295.
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

}  // namespace fenk_js_engine::interpreter

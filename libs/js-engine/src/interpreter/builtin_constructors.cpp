// `new` on the built-in constructors whose objects the interpreter builds itself: wrappers,
// arrays, plain objects, errors, buffers and views, and the refusals of the abstract and
// non-constructible built-ins. Their natives implement only [[Call]].

#include <cmath>
#include <string>

#include "bigint/bigint.h"
#include "builtins/array/array_support.h"
#include "date/date.h"
#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

namespace {

// Null tells a caller that the argument was not passed at all, which differs from an explicit
// undefined. The pointer refers into the caller's span, so it must not outlive it.
const JsValue* arg_at(std::span<const JsValue> args, size_t i) {
  return i < args.size() ? &args[i] : nullptr;
}

// For callers that treat a missing argument and undefined alike. It returns a copy.
JsValue arg_or_undefined(std::span<const JsValue> args, size_t i) {
  return i < args.size() ? args[i] : JsValue();
}

/// The error kind whose constructor is `f`, if any.
std::optional<NativeErrorKind> error_kind_of(const Intrinsics& in, uint32_t f) {
  // The scan relies on the kinds being numbered from 0 with EvalError last. A kind numbered after
  // it would not be recognised here, and its constructor would drop through to the later branches
  // of construct_builtin.
  for (int k = 0; k <= static_cast<int>(NativeErrorKind::EvalError); ++k) {
    auto kind = static_cast<NativeErrorKind>(k);
    if (in.is(Intrinsics::error_constructor(kind), f)) return kind;
  }
  return std::nullopt;
}

}  // namespace

// The order of steps is visible to scripts: new.target's "prototype" is read first, then the
// message is converted, and the cause is installed once the object exists. A failure in either of
// the first two leaves no object allocated.
JsResult<JsValue> Interpreter::construct_error(NativeErrorKind kind, std::span<const JsValue> args,
                                               uint32_t new_target) {
  std::optional<ObjId> proto = TRY(get_prototype_from_constructor(
      new_target, intrinsics.get(Intrinsics::error_prototype(kind))));
  // The message goes through ToString, so an object's own toString decides its text.
  std::optional<std::string> message;
  // `new Error(undefined)` behaves as `new Error()` and passes no message on, while null is
  // converted and gives the text "null".
  if (!args.empty() && !args[0].is_undefined()) {
    JsValue text = TRY(coerce_to_string(args[0]));
    message = std::string(text.as_string());
  }
  ObjId o = make_error(kind, message);
  // make_error knows only the kind, so the prototype chosen through new.target, such as a
  // subclass's, is put in afterwards.
  heap.set_proto(o, proto);
  TRY(check_allocation());
  TRY(install_error_cause(o, arg_at(args, 1)));
  return JsValue::object(o);
}

// `f` selects the branch and `new_target` supplies the prototype. They differ when a subclass or
// Reflect.construct is at work. A function matched by no branch ends up in construct_temporal, so
// a new built-in needs its test before that.
JsResult<JsValue> Interpreter::construct_builtin(uint32_t f, std::span<const JsValue> args,
                                                 uint32_t new_target) {
  if (intrinsics.is(Intrinsic::Date, f)) {
    double t = 0.0;
    if (args.empty()) {
      t = date_clock_ms;
    } else if (args.size() == 1) {
      const JsValue& v = args[0];
      if (v.is_string()) {
        // Parsing is paid for by the text's length before it starts, so a very long string cannot
        // be parsed for free.
        TRY(charge_text(v.str_buf()->len));
        t = date::parse_date_string(v.as_string());
      } else if (const auto* slot = v.is_object() ? heap.internal_as<object::DateSlot>(
                                                        v.as_object(), object::InternalKind::Date)
                                                  : nullptr) {
        // Another Date's time is copied directly, so no script-defined valueOf or toString runs
        // and the milliseconds are kept.
        t = slot->time;
      } else {
        t = TRY(coerce_to_number(v));
      }
    } else {
      t = TRY(date_from_fields(args));
    }
    // The time is settled before the prototype is looked up, so an error from converting an
    // argument comes ahead of one from a "prototype" getter.
    std::optional<ObjId> proto =
        TRY(get_prototype_from_constructor(new_target, intrinsics.get(Intrinsic::DatePrototype)));
    JsValue d = date_create(t);
    TRY(pending_check());
    // A plain `new Date()` resolves to the default prototype and skips the write.
    if (d.is_object() && proto != intrinsics.get(Intrinsic::DatePrototype)) {
      heap.set_proto(d.as_object(), proto);
    }
    return d;
  }
  if (std::optional<NativeErrorKind> kind = error_kind_of(intrinsics, f)) {
    if (*kind == NativeErrorKind::AggregateError || *kind == NativeErrorKind::SuppressedError) {
      // Their natives build the object (the errors list; error and suppressed, after the
      // message); the prototype comes from new.target first, the kind's by default.
      std::optional<ObjId> proto = TRY(get_prototype_from_constructor(
          new_target, intrinsics.get(Intrinsics::error_prototype(*kind))));
      // The native is called with undefined as this and knows nothing of new.target, hence the
      // prototype is replaced on its result.
      JsValue e = TRY(call_function(f, JsValue(), args));
      if (e.is_object()) heap.set_proto(e.as_object(), proto);
      return e;
    }
    return construct_error(*kind, args, new_target);
  }
  if (intrinsics.is(Intrinsic::Boolean, f)) {
    // Truthiness alone counts: `new Boolean("false")` wraps true, and no argument gives false.
    bool b = !args.empty() && args[0].to_boolean();
    std::optional<ObjId> proto = TRY(
        get_prototype_from_constructor(new_target, intrinsics.get(Intrinsic::BooleanPrototype)));
    JsValue o = make_primitive_wrapper(JsValue::boolean(b), proto);
    TRY(check_allocation());
    return o;
  }
  if (intrinsics.is(Intrinsic::Number, f)) {
    // Stays 0 only when no argument was passed; `new Number(undefined)` goes through the
    // conversion and wraps NaN.
    double n = 0.0;
    if (!args.empty()) {
      // A conversion straight to Number would throw on a BigInt, so the numeric conversion is used
      // and both outcomes are handled.
      JsValue numeric = TRY(coerce_to_numeric(args[0]));
      if (numeric.is_bigint()) {
        // A BigInt becomes the nearest Number, correctly rounded.
        const bigint::BigInt& b = numeric.as_bigint();
        TRY(charge(bigint::BigInt::to_f64_cost(b) / kLimbOpsPerStep));
        n = b.to_f64();
      } else {
        n = numeric.as_number();
      }
    }
    std::optional<ObjId> proto =
        TRY(get_prototype_from_constructor(new_target, intrinsics.get(Intrinsic::NumberPrototype)));
    JsValue o = make_primitive_wrapper(JsValue::number(n), proto);
    TRY(check_allocation());
    return o;
  }
  if (intrinsics.is(Intrinsic::Iterator, f)) {
    // Only direct construction is refused; with another new.target an ordinary object is made on
    // that target's prototype.
    if (new_target == f) {
      return std::unexpected(
          JsError::type_error("Abstract class Iterator not directly constructable"));
    }
    std::optional<ObjId> proto = TRY(
        get_prototype_from_constructor(new_target, intrinsics.get(Intrinsic::IteratorPrototype)));
    ObjId o = heap.alloc(proto.value_or(object::kNoProto));
    TRY(check_allocation());
    return JsValue::object(o);
  }
  if (intrinsics.is(Intrinsic::BigInt, f)) {
    return std::unexpected(JsError::type_error("BigInt is not a constructor"));
  }
  if (intrinsics.is(Intrinsic::Symbol, f)) {
    return std::unexpected(JsError::type_error("Symbol is not a constructor"));
  }
  if (intrinsics.is(Intrinsic::TypedArray, f)) {
    return std::unexpected(
        JsError::type_error("Abstract class TypedArray not directly constructable"));
  }
  if (intrinsics.is(Intrinsic::Proxy, f)) {
    // A proxy has no prototype of its own, so new.target plays no part. Only the first member of
    // the returned pair is needed here.
    auto made = TRY(proxy_create_checked(arg_or_undefined(args, 0), arg_or_undefined(args, 1)));
    return std::move(made.first);
  }
  if (intrinsics.is(Intrinsic::Array, f)) {
    std::optional<ObjId> proto =
        TRY(get_prototype_from_constructor(new_target, intrinsics.get(Intrinsic::ArrayPrototype)));
    return array_construct(*this, args, proto.value_or(object::kNoProto));
  }
  if (intrinsics.is(Intrinsic::Object, f)) {
    // With another new.target the arguments are ignored: for `class A extends Object {}`, `new
    // A(5)` gives an empty object, not a Number wrapper.
    if (new_target != f) {
      std::optional<ObjId> proto = TRY(
          get_prototype_from_constructor(new_target, intrinsics.get(Intrinsic::ObjectPrototype)));
      ObjId o = heap.alloc(proto.value_or(object::kNoProto));
      TRY(check_allocation());
      return JsValue::object(o);
    }
    if (args.empty() || args[0].is_nullish()) {
      ObjId o = heap.alloc(intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto));
      TRY(check_allocation());
      return JsValue::object(o);
    }
    // An object argument comes back as itself, so `new Object(o) === o`; a primitive is wrapped.
    JsValue o = TRY(coerce_to_object(args[0]));
    TRY(check_allocation());
    return o;
  }
  if (intrinsics.is(Intrinsic::ArrayBuffer, f)) {
    // Both conversions can run script, and they come before the prototype lookup and the
    // allocation.
    uint64_t length = TRY(coerce_to_index(arg_at(args, 0)));
    std::optional<uint64_t> max = TRY(array_buffer_max_byte_length_option(arg_at(args, 1)));
    // An impossible maximum is refused before new.target's "prototype" is read.
    if (max && length > *max)
      return std::unexpected(heap_error(HeapError::InvalidArrayBufferLength));
    std::optional<ObjId> proto = TRY(get_prototype_from_constructor(
        new_target, intrinsics.get(Intrinsic::ArrayBufferPrototype)));
    ObjId b = max ? TRY(alloc_resizable_array_buffer_metered(length, *max))
                  : TRY(alloc_array_buffer_metered(length));
    if (proto != intrinsics.get(Intrinsic::ArrayBufferPrototype)) heap.set_proto(b, proto);
    TRY(check_allocation());
    return JsValue::object(b);
  }
  if (intrinsics.is(Intrinsic::DataView, f)) return construct_data_view(args);
  for (const TypedArrayCtor& t : typed_array_ctors) {
    if (t.constructor == f) return construct_typed_array(t.kind, new_target, t.prototype, args);
  }
  // The eight Temporal constructors.
  return construct_temporal(f, args, new_target);
}

JsResult<JsValue> Interpreter::construct_data_view(std::span<const JsValue> args) {
  const JsValue* buffer = arg_at(args, 0);
  std::optional<uint64_t> buffer_len;
  if (buffer != nullptr && buffer->is_object())
    buffer_len = heap.array_buffer_len(buffer->as_object());
  if (!buffer_len) {
    return std::unexpected(JsError::type_error("DataView constructor requires an ArrayBuffer"));
  }
  ObjId b = buffer->as_object();
  uint64_t offset = TRY(coerce_to_index(arg_at(args, 1)));
  // The conversions may have run script code; the buffer's length is read again.
  uint64_t len = heap.array_buffer_len(b).value_or(0);
  // An offset equal to the length is allowed and leaves an empty view: 8 passes for an 8-byte
  // buffer, 9 does not.
  if (offset > len) {
    return std::unexpected(JsError::range_error("DataView byteOffset is out of bounds"));
  }
  // Left empty, it marks a view with no fixed length.
  std::optional<uint64_t> view_len;
  const JsValue* length_arg = arg_at(args, 2);
  if (length_arg == nullptr || length_arg->is_undefined()) {
    // Without a length the view follows a resizable buffer's length.
    if (!heap.array_buffer_max_byte_len(b)) view_len = len - offset;
  } else {
    uint64_t n = TRY(coerce_to_index(length_arg));
    len = heap.array_buffer_len(b).value_or(0);
    // Converting the length may have shrunk the buffer, so the offset is tested again first;
    // otherwise the unsigned `len - offset` could wrap. With 16 bytes and offset 4, a length of 12
    // fits and 13 is refused; if the buffer shrank to 2 bytes, the first test refuses. Subtracting
    // also avoids an overflow in `offset + n`.
    if (offset > len || n > len - offset) {
      return std::unexpected(JsError::range_error("DataView byteLength is out of bounds"));
    }
    view_len = n;
  }
  ObjId v = heap.alloc_data_view(intrinsics.get(Intrinsic::DataViewPrototype), b, offset, view_len);
  TRY(check_allocation());
  return JsValue::object(v);
}

}  // namespace fenk_js_engine::interpreter

// The natives of ArrayBuffer and DataView. Construction itself is the interpreter's
// (construct_builtin); these natives answer calls, so the constructors refuse every call.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "builtins/typed_array/typed_array_natives.h"
#include "builtins/typed_array/typed_array_support.h"
#include "fenk_js_engine/value.h"

namespace fenk_js_engine::interpreter {

using object::ArrayBufferSlot;
using object::DataViewSlot;
using object::InternalKind;
using typed::ElementValue;
using typed::TypedArrayKind;

namespace {

// Validates the receiver and arguments of script calls on ArrayBuffer and DataView, then reads or
// changes the buffer record kept in the interpreter's heap. Storage is allocated, resized and
// detached through the interpreter's metered methods, so the natives here don't touch the byte
// budget themselves. DataView accessors funnel into one get and one set routine, which convert
// their arguments first and check bounds last. That order matters: a conversion can run script
// that detaches or shrinks the buffer, so slots are looked up again and lengths tested after the
// last conversion, just before the bytes are touched.
const JsValue* arg_at(std::span<const JsValue> args, size_t i) {
  // A null result tells an omitted argument from an explicit undefined. The pointer aims into the
  // caller's span, so it is good only as long as that span is.
  return i < args.size() ? &args[i] : nullptr;
}

// Null covers both a value that is no object and an object of another internal kind. Callers turn
// it into their own TypeError, or rely on an earlier successful lookup of the same value when they
// fetch the slot again.
ArrayBufferSlot* buffer_slot(Interpreter& in, const JsValue& v) {
  if (!v.is_object()) return nullptr;
  return in.heap.internal_as<ArrayBufferSlot>(v.as_object(), InternalKind::ArrayBuffer);
}

// The receiver of an ArrayBuffer getter.
JsResult<ArrayBufferSlot*> getter_receiver(Interpreter& in, const JsValue& self,
                                           std::string_view name) {
  std::string prefix = "get ArrayBuffer.prototype." + std::string(name) + " called on a ";
  // The two checks differ in width: a value that is object-like but fails is_object passes here
  // and gets the non-ArrayBuffer message from the slot lookup below.
  if (!self.is_object_like()) return std::unexpected(JsError::type_error(prefix + "non-object"));
  ArrayBufferSlot* b = buffer_slot(in, self);
  if (b == nullptr) return std::unexpected(JsError::type_error(prefix + "non-ArrayBuffer"));
  return b;
}

// A slice bound converted without running script code, as a truncated number.
double quiet_integer(const JsValue& v) {
  double d = 0;
  if (v.is_number()) {
    d = v.as_number();
  } else if (v.is_bool()) {
    d = v.to_boolean() ? 1 : 0;
  } else if (v.is_string()) {
    d = value::string_to_number(v.as_string());
  }
  // NaN must become 0 here. In relative() both comparisons with NaN would be false and the bound
  // would land on the end of the buffer instead of its start.
  if (std::isnan(d)) return 0;
  return std::trunc(d);
}

// Resolves a slice bound against a length and clamps it to 0..len. Negative bounds count from the
// end: with len 10, -3 gives 7, -20 gives 0, 4 gives 4 and 25 gives 10. Infinities are settled by
// the comparisons, so neither reaches the cast to an integer, where it would be undefined
// behaviour.
uint64_t relative(double r, uint64_t len) {
  auto flen = static_cast<double>(len);
  if (r < 0) return r + flen > 0 ? static_cast<uint64_t>(r + flen) : 0;
  return r < flen ? static_cast<uint64_t>(r) : len;
}

}  // namespace

JsResult<JsValue> native_array_buffer_ctor(Interpreter&, JsValue, std::span<const JsValue>) {
  return std::unexpected(JsError::type_error("Constructor ArrayBuffer requires 'new'"));
}

// Answers false for a missing or primitive argument instead of throwing. The test looks at the
// internal kind alone, so a view whose buffer is detached still counts as a view.
JsResult<JsValue> native_array_buffer_is_view(Interpreter& in, JsValue,
                                              std::span<const JsValue> args) {
  const JsValue* v = arg_at(args, 0);
  if (v == nullptr || !v->is_object()) return JsValue::boolean(false);
  object::Internal* slot = in.heap.internal(v->as_object());
  bool view = slot != nullptr &&
              (slot->kind == InternalKind::TypedArray || slot->kind == InternalKind::DataView);
  return JsValue::boolean(view);
}

JsResult<JsValue> native_array_buffer_slice(Interpreter& in, JsValue self,
                                            std::span<const JsValue> args) {
  ArrayBufferSlot* b = buffer_slot(in, self);
  if (b == nullptr) {
    return std::unexpected(
        JsError::type_error("ArrayBuffer.prototype.slice called on a non-ArrayBuffer"));
  }
  if (b->detached != 0) {
    return std::unexpected(
        JsError::type_error("ArrayBuffer.prototype.slice called on a detached ArrayBuffer"));
  }
  uint64_t len = b->length;
  const JsValue* start = arg_at(args, 0);
  const JsValue* end = arg_at(args, 1);
  uint64_t first = relative(start ? quiet_integer(*start) : 0, len);
  // An omitted or undefined end means the whole length, whereas passing undefined through
  // quiet_integer would give 0 and an empty slice.
  uint64_t final = end == nullptr || end->is_undefined() ? len : relative(quiet_integer(*end), len);
  // Crossed bounds give an empty buffer, not an unsigned wraparound. For a length of 8, slice(2,
  // -1) resolves to 2 and 7 and copies 5 bytes; slice(6, 3) copies none.
  uint64_t new_len = final > first ? final - first : 0;
  ObjId fresh = TRY(in.alloc_array_buffer_metered(new_len));
  TRY(in.check_allocation());
  if (new_len > 0) {
    // Both slots are fetched after the allocation, so the earlier pointer b is not relied on
    // across it. The copy goes ahead only if the source is still attached and still reaches the
    // end bound.
    ArrayBufferSlot* src = buffer_slot(in, self);
    auto* dst = in.heap.internal_as<ArrayBufferSlot>(fresh, InternalKind::ArrayBuffer);
    if (src->detached == 0 && src->length >= final) {
      std::memmove(dst->bytes, src->bytes + first, static_cast<size_t>(new_len));
    }
    // Charges the copy itself, one step per started 4096 bytes, on top of what the allocation has
    // charged: 1 byte and 4096 bytes both cost 1, 4097 bytes cost 2.
    TRY(in.charge((new_len + 4095) / 4096));
  }
  return JsValue::object(fresh);
}

// Changes the length of a resizable buffer in place, up to the maximum fixed when it was made. The
// metered resize charges only for growth; shrinking is free.
JsResult<JsValue> native_array_buffer_resize(Interpreter& in, JsValue self,
                                             std::span<const JsValue> args) {
  if (!self.is_object_like()) {
    return std::unexpected(
        JsError::type_error("ArrayBuffer.prototype.resize called on a non-object"));
  }
  ArrayBufferSlot* b = buffer_slot(in, self);
  // A buffer without a maximum is fixed-length and is refused before the argument is converted, so
  // no script runs for it.
  if (b == nullptr || !b->max_byte_length) {
    return std::unexpected(
        JsError::type_error("ArrayBuffer.prototype.resize called on a non-resizable ArrayBuffer"));
  }
  uint64_t n = TRY(in.coerce_to_index(arg_at(args, 0)));
  // Converting the length may have run script that detached this very buffer, so the slot is read
  // again and the detached test comes only now. It also precedes the range test, so a detached
  // buffer gives a TypeError whatever the length.
  b = buffer_slot(in, self);
  if (b->detached != 0) {
    return std::unexpected(
        JsError::type_error("ArrayBuffer.prototype.resize called on a detached ArrayBuffer"));
  }
  if (n > *b->max_byte_length) {
    return std::unexpected(
        JsError::range_error("resize newLength exceeds the ArrayBuffer's maxByteLength"));
  }
  TRY(in.resize_array_buffer_metered(self.as_object(), n));
  return JsValue();
}

// Moves the contents into a new buffer and leaves the receiver detached. The true flag keeps a
// resizable buffer resizable with the same maximum, so a requested length above that maximum
// fails. By the time check_allocation runs, the old buffer has already been given up.
JsResult<JsValue> native_array_buffer_transfer(Interpreter& in, JsValue self,
                                               std::span<const JsValue> args) {
  ObjId fresh = TRY(in.array_buffer_copy_and_detach(self, arg_at(args, 0), true, "transfer"));
  TRY(in.check_allocation());
  return JsValue::object(fresh);
}

// Differs from transfer only in the false flag: the result has a fixed length even when the source
// was resizable, and the source's maximum doesn't limit the requested length.
JsResult<JsValue> native_array_buffer_transfer_to_fixed_length(Interpreter& in, JsValue self,
                                                               std::span<const JsValue> args) {
  ObjId fresh =
      TRY(in.array_buffer_copy_and_detach(self, arg_at(args, 0), false, "transferToFixedLength"));
  TRY(in.check_allocation());
  return JsValue::object(fresh);
}

JsResult<JsValue> native_array_buffer_byte_length(Interpreter& in, JsValue self,
                                                  std::span<const JsValue>) {
  ArrayBufferSlot* b = TRY(getter_receiver(in, self, "byteLength"));
  return JsValue::number(b->detached != 0 ? 0.0 : static_cast<double>(b->length));
}

JsResult<JsValue> native_array_buffer_max_byte_length(Interpreter& in, JsValue self,
                                                      std::span<const JsValue>) {
  ArrayBufferSlot* b = TRY(getter_receiver(in, self, "maxByteLength"));
  // Detaching clears the length but leaves max_byte_length in the record, so without this test a
  // detached resizable buffer would still report its old maximum.
  if (b->detached != 0) return JsValue::number(0);
  // A fixed-length buffer has no stored maximum and reports its current length.
  return JsValue::number(static_cast<double>(b->max_byte_length.value_or(b->length)));
}

JsResult<JsValue> native_array_buffer_resizable(Interpreter& in, JsValue self,
                                                std::span<const JsValue>) {
  ArrayBufferSlot* b = TRY(getter_receiver(in, self, "resizable"));
  // Needs no detached test: the stored maximum outlives detachment, so a resizable buffer goes on
  // answering true.
  return JsValue::boolean(b->max_byte_length.has_value());
}

JsResult<JsValue> native_array_buffer_detached(Interpreter& in, JsValue self,
                                               std::span<const JsValue>) {
  ArrayBufferSlot* b = TRY(getter_receiver(in, self, "detached"));
  return JsValue::boolean(b->detached != 0);
}

// ---- DataView ----

namespace {

DataViewSlot* view_slot(Interpreter& in, const JsValue& v) {
  if (!v.is_object()) return nullptr;
  return in.heap.internal_as<DataViewSlot>(v.as_object(), InternalKind::DataView);
}

// The view's current byte length, or none when it is out of bounds (detached included).
std::optional<uint64_t> view_length(Interpreter& in, const DataViewSlot* d) {
  auto bytes = in.heap.array_buffer_bytes(d->buffer);
  if (!bytes) return std::nullopt;
  uint64_t size = bytes->size();
  // Checked before the subtractions below, which are unsigned and would wrap if the offset lay
  // past the end. With 16 bytes and offset 4, a view without its own length spans 12; with 10
  // bytes and offset 4, a fixed length of 8 exceeds the remaining 6 and yields none.
  if (d->byte_offset > size) return std::nullopt;
  if (!d->byte_length) return size - d->byte_offset;
  if (*d->byte_length > size - d->byte_offset) return std::nullopt;
  return *d->byte_length;
}

JsResult<DataViewSlot*> expect_data_view(Interpreter& in, const JsValue& self,
                                         std::string_view name) {
  DataViewSlot* d = view_slot(in, self);
  if (d == nullptr) {
    return std::unexpected(JsError::type_error("DataView.prototype." + std::string(name) +
                                               " called on a non-DataView"));
  }
  return d;
}

// ToIndex of the byte position; a Number already in range needs no conversion call (the
// cast truncates, as ToIndex does, and cannot overflow below 2^53). `ran_script` tells
// whether the conversion may have run script.
JsResult<uint64_t> view_index(Interpreter& in, const JsValue* position, bool& ran_script) {
  if (position != nullptr && position->is_number()) {
    double d = position->as_number();
    // NaN, negative and larger values fail this test and take the full conversion, which decides
    // between an index and an error. -0 passes and casts to 0.
    if (d >= 0 && d <= 9007199254740991.0) return static_cast<uint64_t>(d);
  }
  // Set before the call and never reset to false, so the caller must start it as false and can
  // share one flag among several conversions.
  ran_script = true;
  return in.coerce_to_index(position);
}

// The bytes of the `kind` element at byte `index` of the view `d`, as get and set check them
// after their own conversions: TypeError when the view is out of bounds (its buffer detached
// included), RangeError when the element does not fit in the view's live length.
JsResult<uint8_t*> view_element(Interpreter& in, const DataViewSlot* d, uint64_t index,
                                TypedArrayKind kind) {
  auto* b = in.heap.internal_as<ArrayBufferSlot>(d->buffer, InternalKind::ArrayBuffer);
  if (b == nullptr || b->detached != 0 || d->byte_offset > b->length ||
      (d->byte_length && *d->byte_length > b->length - d->byte_offset)) {
    return std::unexpected(
        JsError::type_error("DataView access on an out-of-bounds or detached buffer"));
  }
  uint64_t len = d->byte_length ? *d->byte_length : b->length - d->byte_offset;
  uint64_t size = typed_array::element_size(kind);
  // Written as a subtraction so that a huge index cannot overflow index + size. In an 8-byte view
  // a 4-byte element fits at index 4, but at 5 only 3 bytes remain and the access is refused.
  if (index > len || size > len - index) {
    return std::unexpected(JsError::range_error("DataView access is out of bounds"));
  }
  // The pointer aims straight into the buffer's storage, which detaching frees. Callers must use
  // it at once, with no script or allocation in between.
  return b->bytes + d->byte_offset + index;
}

// The record is read once unless a conversion may have run script, which could not change
// it but is followed by a fresh fetch all the same; the buffer is checked after every
// conversion.
JsResult<JsValue> data_view_get(Interpreter& in, const JsValue& self, std::span<const JsValue> args,
                                TypedArrayKind kind) {
  if (!self.is_object_like()) {
    return std::unexpected(
        JsError::type_error("DataView.prototype.get<Type> called on a non-DataView"));
  }
  DataViewSlot* d = TRY(expect_data_view(in, self, "get"));
  bool ran_script = false;
  uint64_t index = TRY(view_index(in, arg_at(args, 0), ran_script));
  bool little = args.size() >= 2 && args[1].to_boolean();
  if (ran_script) d = view_slot(in, self);
  const uint8_t* p = TRY(view_element(in, d, index, kind));
  unsigned size = typed_array::element_size(kind);
  uint64_t bits = typed_array::load_le(p, size);
  // Big-endian is the default when the flag is missing. Bytes 01 02 read as Uint16 load as 0x0201,
  // or 513; reversed they give 0x0102, or 258.
  if (!little) bits = typed_array::reverse_bytes(bits, size);
  switch (kind) {
    case TypedArrayKind::BigInt64:
      // The cast to a signed type makes the widening to 128 bits extend the sign, so 64 set bits
      // become -1 and not 2^64 - 1.
      return JsValue::bigint(
          bigint::BigInt::from_i128(static_cast<int64_t>(bits), bigint::default_resource()));
    case TypedArrayKind::BigUint64:
      return JsValue::bigint(bigint::BigInt::from_u64(bits, bigint::default_resource()));
    default:
      return JsValue::number(typed_array::number_from_bits(kind, bits));
  }
}

// Converts the position, then the value, and only then checks the view, so the value's conversion
// runs, and may throw, even for an index that turns out to be out of range.
JsResult<JsValue> data_view_set(Interpreter& in, const JsValue& self, std::span<const JsValue> args,
                                TypedArrayKind kind) {
  if (!self.is_object_like()) {
    return std::unexpected(
        JsError::type_error("DataView.prototype.set<Type> called on a non-DataView"));
  }
  DataViewSlot* d = TRY(expect_data_view(in, self, "set"));
  bool ran_script = false;
  uint64_t index = TRY(view_index(in, arg_at(args, 0), ran_script));
  // Stands in for an omitted value, so a missing argument is converted exactly as undefined is. It
  // is static because given may refer to it for the rest of the call.
  static const JsValue kUndefined;
  const JsValue* raw = arg_at(args, 1);
  const JsValue& given = raw ? *raw : kUndefined;
  unsigned size = typed_array::element_size(kind);
  uint64_t bits;
  // A Number headed for a non-BigInt element needs no script-visible conversion, so this path
  // leaves ran_script as the position's conversion set it.
  if (given.is_number() && !typed_array::is_bigint_kind(kind)) {
    bits = typed_array::number_bits(kind, given.as_number());
  } else {
    ElementValue value = TRY(typed::coerce_element(in, kind, given));
    ran_script = true;
    if (value.is_bigint()) {
      auto mag = value.big.mag();
      // Takes the low 64 bits of the magnitude from two 32-bit limbs, lowest first, and drops the
      // higher ones. Negation then gives two's complement modulo 2^64: -1 has magnitude 1 and
      // becomes 64 set bits, which suits both the signed and the unsigned kind.
      bits =
          (mag.size() > 0 ? uint64_t{mag[0]} : 0) | (mag.size() > 1 ? uint64_t{mag[1]} << 32 : 0);
      if (value.big.negative()) bits = ~bits + 1;
    } else {
      bits = typed_array::number_bits(kind, value.number);
    }
  }
  bool little = args.size() >= 3 && args[2].to_boolean();
  if (ran_script) d = view_slot(in, self);
  uint8_t* p = TRY(view_element(in, d, index, kind));
  // Bounds were checked for exactly size bytes at p, and nothing runs between that check and this
  // store.
  typed_array::store_le(p, size, little ? bits : typed_array::reverse_bytes(bits, size));
  return JsValue();
}

}  // namespace

JsResult<JsValue> native_data_view_ctor(Interpreter&, JsValue, std::span<const JsValue>) {
  return std::unexpected(JsError::type_error("Constructor DataView requires 'new'"));
}

// Has no bounds test, unlike the two getters below, so the buffer can still be fetched from a view
// that is detached or out of bounds.
JsResult<JsValue> native_data_view_buffer(Interpreter& in, JsValue self, std::span<const JsValue>) {
  DataViewSlot* d = TRY(expect_data_view(in, self, "buffer"));
  return JsValue::object(d->buffer);
}

JsResult<JsValue> native_data_view_byte_length(Interpreter& in, JsValue self,
                                               std::span<const JsValue>) {
  DataViewSlot* d = TRY(expect_data_view(in, self, "byteLength"));
  std::optional<uint64_t> len = view_length(in, d);
  if (!len) {
    return std::unexpected(
        JsError::type_error("get DataView.prototype.byteLength called on an out-of-bounds view"));
  }
  return JsValue::number(static_cast<double>(*len));
}

JsResult<JsValue> native_data_view_byte_offset(Interpreter& in, JsValue self,
                                               std::span<const JsValue>) {
  DataViewSlot* d = TRY(expect_data_view(in, self, "byteOffset"));
  // The length is computed only to learn whether the view is in bounds; an offset into a buffer
  // that no longer reaches it is an error, not a number.
  if (!view_length(in, d)) {
    return std::unexpected(
        JsError::type_error("get DataView.prototype.byteOffset called on an out-of-bounds view"));
  }
  return JsValue::number(static_cast<double>(d->byte_offset));
}

// Defines one getter and one setter per element type. The suffix is pasted into the function names
// and kind picks the enumerator, so a new element type needs one more line below, plus whatever
// the shared routines need to handle its kind.
#define FENK_DV_ACCESSORS(suffix, kind)                                     \
  JsResult<JsValue> native_dv_get_##suffix(Interpreter& in, JsValue self,   \
                                           std::span<const JsValue> args) { \
    return data_view_get(in, self, args, TypedArrayKind::kind);             \
  }                                                                         \
  JsResult<JsValue> native_dv_set_##suffix(Interpreter& in, JsValue self,   \
                                           std::span<const JsValue> args) { \
    return data_view_set(in, self, args, TypedArrayKind::kind);             \
  }

FENK_DV_ACCESSORS(int8, Int8)
FENK_DV_ACCESSORS(uint8, Uint8)
FENK_DV_ACCESSORS(int16, Int16)
FENK_DV_ACCESSORS(uint16, Uint16)
FENK_DV_ACCESSORS(int32, Int32)
FENK_DV_ACCESSORS(uint32, Uint32)
FENK_DV_ACCESSORS(float16, Float16)
FENK_DV_ACCESSORS(float32, Float32)
FENK_DV_ACCESSORS(float64, Float64)
FENK_DV_ACCESSORS(big_int64, BigInt64)
FENK_DV_ACCESSORS(big_uint64, BigUint64)

#undef FENK_DV_ACCESSORS

}  // namespace fenk_js_engine::interpreter

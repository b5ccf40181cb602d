// ArrayBuffer memory: every buffer byte a run allocates is counted against
// max_array_buffer_bytes, and the count is checked before the bytes exist, so a script can
// never hold more buffer memory than the ceiling even for a moment.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "fenk_js_engine/interpreter.h"
#include "typed_array/typed_array.h"

namespace fenk_js_engine::interpreter {

using object::ArrayBufferSlot;
using object::InternalKind;
using object::kMaxArrayBufferBytes;

namespace {

/// Bytes of new buffer storage per step.
constexpr uint64_t kFreshBufferBytesPerStep = 64;

}  // namespace

JsResult<void> Interpreter::charge_buffer_bytes(uint64_t bytes) {
  uint64_t total = array_buffer_bytes + bytes;
  if (total < array_buffer_bytes) total = ~uint64_t{0};  // saturating
  if (total > max_array_buffer_bytes) return std::unexpected(JsError::fatal(kArrayBufferLimitText));
  // Buffer bytes count against a budget shared with other runs as the run's storage does.
  if (!meter.take_external(bytes)) return std::unexpected(JsError::fatal(memory::kMemoryLimitText));
  array_buffer_bytes = total;
  // The new bytes are fresh storage, zero-filled page by page as they are first touched:
  // a step per 64 bytes keeps what a buffer costs near what a step does.
  return charge(bytes / kFreshBufferBytesPerStep);
}

JsResult<ObjId> Interpreter::alloc_array_buffer_metered(uint64_t byte_length) {
  // The store's own limit comes first, so an impossible length is the RangeError whatever
  // the ceiling.
  if (byte_length > kMaxArrayBufferBytes) {
    return std::unexpected(heap_error(HeapError::InvalidArrayBufferLength));
  }
  TRY(charge_buffer_bytes(byte_length));
  auto made =
      heap.alloc_array_buffer(intrinsic_object(Intrinsic::ArrayBufferPrototype), byte_length);
  if (!made) return std::unexpected(heap_error(made.error()));
  return *made;
}

JsResult<ObjId> Interpreter::alloc_resizable_array_buffer_metered(uint64_t byte_length,
                                                                  uint64_t max) {
  if (max < byte_length || max > kMaxArrayBufferBytes) {
    return std::unexpected(heap_error(HeapError::InvalidArrayBufferLength));
  }
  TRY(charge_buffer_bytes(byte_length));
  auto made = heap.alloc_resizable_array_buffer(intrinsic_object(Intrinsic::ArrayBufferPrototype),
                                                byte_length, max);
  if (!made) return std::unexpected(heap_error(made.error()));
  return *made;
}

JsResult<void> Interpreter::resize_array_buffer_metered(ObjId buffer, uint64_t new_size) {
  auto current = heap.array_buffer_len(buffer);
  auto* slot = heap.internal_as<ArrayBufferSlot>(buffer, InternalKind::ArrayBuffer);
  bool attached = slot != nullptr && slot->detached == 0;
  if (attached && new_size <= *current) {
    heap.resize_array_buffer(buffer, new_size);
    return {};
  }
  TRY(charge_buffer_bytes(attached ? new_size - *current : new_size));
  heap.resize_array_buffer(buffer, new_size);
  return {};
}

JsResult<std::optional<uint64_t>> Interpreter::array_buffer_max_byte_length_option(
    const JsValue* options) {
  if (options == nullptr || !options->is_object_like()) return std::optional<uint64_t>();
  JsValue max = TRY(get_property(*options, "maxByteLength"));
  if (max.is_undefined()) return std::optional<uint64_t>();
  uint64_t n = TRY(coerce_to_index(&max));
  return std::optional<uint64_t>(n);
}

JsResult<ObjId> Interpreter::array_buffer_copy_and_detach(const JsValue& this_value,
                                                          const JsValue* new_length,
                                                          bool preserve_resizability,
                                                          std::string_view method) {
  std::string prefix = "ArrayBuffer.prototype." + std::string(method) + " called on a ";
  if (!this_value.is_object()) return std::unexpected(JsError::type_error(prefix + "non-object"));
  ObjId id = this_value.as_object();
  if (heap.internal_as<ArrayBufferSlot>(id, InternalKind::ArrayBuffer) == nullptr) {
    return std::unexpected(JsError::type_error(prefix + "non-ArrayBuffer"));
  }
  uint64_t length = 0;
  if (new_length != nullptr && !new_length->is_undefined()) {
    length = TRY(coerce_to_index(new_length));
  } else {
    length = *heap.array_buffer_len(id);
  }
  // ToIndex may have run script: look at the record afresh.
  auto* old = heap.internal_as<ArrayBufferSlot>(id, InternalKind::ArrayBuffer);
  if (old->detached != 0) {
    return std::unexpected(JsError::type_error(prefix + "detached ArrayBuffer"));
  }
  std::optional<uint64_t> old_max = old->max_byte_length;
  ObjId fresh = 0;
  if (preserve_resizability && old_max) {
    fresh = TRY(alloc_resizable_array_buffer_metered(length, *old_max));
  } else {
    fresh = TRY(alloc_array_buffer_metered(length));
  }
  old = heap.internal_as<ArrayBufferSlot>(id, InternalKind::ArrayBuffer);
  auto* made = heap.internal_as<ArrayBufferSlot>(fresh, InternalKind::ArrayBuffer);
  uint64_t copy = std::min(old->length, length);
  if (copy > 0) std::memcpy(made->bytes, old->bytes, static_cast<size_t>(copy));
  std::free(old->bytes);
  old->bytes = nullptr;
  old->length = 0;
  old->detached = 1;
  return fresh;
}

bool Interpreter::is_valid_integer_index(ObjId typed_array, double index) {
  if (!(index >= 0) || std::trunc(index) != index || std::signbit(index)) return false;
  auto* t = heap.internal_as<object::TypedArraySlot>(typed_array, InternalKind::TypedArray);
  if (t == nullptr || t->kind >= typed_array::kNotTypedArray) return false;
  auto bytes = heap.array_buffer_bytes(t->buffer);
  if (!bytes) return false;
  uint64_t size = bytes->size();
  unsigned shift = typed_array::kElementSizeShift[t->kind];
  uint64_t length = 0;
  if (t->fixed_length) {
    // A fixed-length view is out of bounds once its buffer no longer covers it.
    if (t->byte_offset > size || *t->fixed_length > ((size - t->byte_offset) >> shift)) {
      return false;
    }
    length = *t->fixed_length;
  } else {
    if (t->byte_offset > size) return false;
    length = (size - t->byte_offset) >> shift;
  }
  return index < static_cast<double>(length);
}

// TypedArrayGetElement after the caller's IsValidIntegerIndex check; the codec reads the
// bytes, so an element the buffer no longer covers reads as 0 rather than past the end.
JsResult<JsValue> Interpreter::typed_array_get(ObjId typed_array, double index) {
  auto* t = heap.internal_as<object::TypedArraySlot>(typed_array, InternalKind::TypedArray);
  if (t == nullptr || t->kind >= typed_array::kNotTypedArray) return JsValue();
  auto bytes = heap.array_buffer_bytes(t->buffer);
  if (!bytes) return JsValue();
  auto kind = static_cast<typed_array::TypedArrayKind>(t->kind);
  uint64_t at =
      t->byte_offset + (static_cast<uint64_t>(index) << typed_array::kElementSizeShift[t->kind]);
  typed_array::ElementValue v = typed_array::get_value(*bytes, at, kind, false);
  if (v.is_bigint()) return JsValue::bigint(std::move(v.big));
  return JsValue::number(v.number);
}

// TypedArraySetElement: the value is converted first (script code may detach or shrink the
// buffer), then written only if the index is still valid.
JsResult<void> Interpreter::typed_array_set(ObjId typed_array, double index, const JsValue& value) {
  auto* t = heap.internal_as<object::TypedArraySlot>(typed_array, InternalKind::TypedArray);
  if (t == nullptr || t->kind >= typed_array::kNotTypedArray) return {};
  auto kind = static_cast<typed_array::TypedArrayKind>(t->kind);
  typed_array::ElementValue element;
  if (typed_array::is_bigint_kind(kind)) {
    JsValue b = TRY(coerce_to_bigint(&value));
    element = typed_array::ElementValue::bigint(b.as_bigint());
  } else {
    element = typed_array::ElementValue::num(TRY(coerce_to_number(value)));
  }
  if (!is_valid_integer_index(typed_array, index)) return {};
  // The conversion may have run script code; read the record again.
  t = heap.internal_as<object::TypedArraySlot>(typed_array, InternalKind::TypedArray);
  auto bytes = heap.array_buffer_bytes_mut(t->buffer);
  if (!bytes) return {};
  uint64_t at =
      t->byte_offset + (static_cast<uint64_t>(index) << typed_array::kElementSizeShift[t->kind]);
  typed_array::set_value(*bytes, at, kind, false, element);
  return {};
}

}  // namespace fenk_js_engine::interpreter

#pragma once
// Key and receiver tests shared by the property reads and writes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "fenk_js_engine/interpreter.h"
#include "typed_array/typed_array.h"

namespace fenk_js_engine::interpreter {

/// The index a key denotes on a string: canonical decimal digits of an unsigned 64-bit
/// integer.
inline std::optional<uint64_t> string_index(std::string_view key) {
  if (key.empty() || key.size() > 20 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  uint64_t v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t next = v * 10 + static_cast<uint64_t>(c - '0');
    if (next / 10 != v) return std::nullopt;
    v = next;
  }
  return v;
}

/// The string a String wrapper object holds, or null for any other object.
inline const JsValue* wrapped_string(const object::ObjectHeap& heap, ObjId id) {
  auto* w =
      heap.internal_as<object::PrimitiveWrapperSlot>(id, object::InternalKind::PrimitiveWrapper);
  if (w == nullptr || !w->value.is_string()) return nullptr;
  return &w->value;
}

inline bool is_typed_array(const object::ObjectHeap& heap, ObjId id) {
  return heap.internal_as<object::Internal>(id, object::InternalKind::TypedArray) != nullptr;
}

/// The bytes of element `index` of the typed array `t` when the number key `index` is a
/// valid integer index of it right now, else null: the buffer is attached, the view lies
/// inside it, and `index` is an integer below the live length (-0 counts as 0, as the key
/// of -0 is "0"). The index is compared as a double before any cast, and the offset is at
/// most the buffer's size minus one element, so it cannot overflow.
[[gnu::always_inline]] inline uint8_t* typed_element_bytes(const object::ObjectHeap& heap,
                                                           const object::TypedArraySlot& t,
                                                           double index) {
  auto* b = heap.internal_as<object::ArrayBufferSlot>(t.buffer, object::InternalKind::ArrayBuffer);
  if (b == nullptr || b->detached != 0 || t.byte_offset > b->length) return nullptr;
  unsigned shift = typed_array::kElementSizeShift[t.kind];
  uint64_t length = (b->length - t.byte_offset) >> shift;
  if (t.fixed_length) {
    if (*t.fixed_length > length) return nullptr;  // the buffer shrank below the view
    length = *t.fixed_length;
  }
  if (!(index >= 0) || !(index < static_cast<double>(length))) return nullptr;
  // The length is below 2^53, so an index in range converts exactly, as a signed integer.
  auto i = static_cast<int64_t>(index);
  if (static_cast<double>(i) != index) return nullptr;
  return b->bytes + t.byte_offset + (static_cast<uint64_t>(i) << shift);
}

/// Whether `t` is of one of the ten number kinds (not a BigInt kind).
inline bool is_number_kind(const object::TypedArraySlot& t) {
  return t.kind < typed_array::kNotTypedArray &&
         !typed_array::is_bigint_kind(static_cast<typed_array::TypedArrayKind>(t.kind));
}

[[gnu::always_inline]] inline const Interpreter::TypedView* Interpreter::cached_typed_view(ObjId id) {
  const TypedView& v = typed_views_[id & 3];
  if (v.id != id) return nullptr;
  const object::ArrayBufferSlot& b = *v.buffer;
  if (b.bytes != v.buffer_bytes || b.length != v.buffer_length || b.detached != 0) return nullptr;
  return &v;
}

/// The bytes of element `index` of the view `v` when `index` is an integer below its length
/// (-0 counts as 0), else null: the test of typed_element_bytes.
[[gnu::always_inline]] inline uint8_t* view_element_bytes(const Interpreter::TypedView& v,
                                                          double index) {
  if (!(index >= 0) || !(index < v.length)) return nullptr;
  auto i = static_cast<int64_t>(index);
  if (static_cast<double>(i) != index) return nullptr;
  return v.first + (static_cast<uint64_t>(i) << v.shift);
}

/// [[Get]] of the typed array `t` of a number kind for the Number key `index`: the element,
/// or undefined for an index that is not valid. Nothing in it can fail or run script.
[[gnu::always_inline]] inline JsValue typed_number_element(const object::ObjectHeap& heap,
                                                           const object::TypedArraySlot& t,
                                                           double index) {
  const uint8_t* p = typed_element_bytes(heap, t, index);
  if (p == nullptr) return JsValue();
  return JsValue::number(
      typed_array::load_number(p, static_cast<typed_array::TypedArrayKind>(t.kind)));
}

/// [[Get]] of the typed array `id`, whose record is `t`, for a numeric key: the element, or
/// undefined for an index that is not valid (a typed array never looks further up its chain
/// for a numeric key).
inline JsResult<JsValue> typed_array_element(Interpreter& in, ObjId id,
                                             const object::TypedArraySlot& t, double index) {
  if (is_number_kind(t)) return typed_number_element(in.heap, t, index);
  if (index == 0) index = 0;  // the key of -0 is "0"
  if (!in.is_valid_integer_index(id, index)) return JsValue();
  return in.typed_array_get(id, index);
}

inline JsResult<JsValue> typed_array_element(Interpreter& in, ObjId id, double index) {
  if (const auto* t =
          in.heap.internal_as<object::TypedArraySlot>(id, object::InternalKind::TypedArray)) {
    return typed_array_element(in, id, *t, index);
  }
  if (index == 0) index = 0;
  if (!in.is_valid_integer_index(id, index)) return JsValue();
  return in.typed_array_get(id, index);
}

/// [[Set]] of a typed array for a numeric key: the value is converted, then written when the
/// index is still valid; success either way. A Number stored into a number kind converts
/// without running script, so it is written at once.
[[gnu::always_inline]] inline JsResult<void> typed_array_put(Interpreter& in, ObjId id,
                                                             const object::TypedArraySlot& t,
                                                             double index, const JsValue& value) {
  if (value.is_number() && is_number_kind(t)) {
    if (uint8_t* p = typed_element_bytes(in.heap, t, index)) {
      typed_array::store_number(p, static_cast<typed_array::TypedArrayKind>(t.kind),
                                value.as_number());
    }
    return {};
  }
  if (index == 0) index = 0;  // the key of -0 is "0"
  return in.typed_array_set(id, index, value);
}

inline JsResult<void> typed_array_put(Interpreter& in, ObjId id, double index,
                                      const JsValue& value) {
  if (const auto* t =
          in.heap.internal_as<object::TypedArraySlot>(id, object::InternalKind::TypedArray)) {
    return typed_array_put(in, id, *t, index, value);
  }
  if (index == 0) index = 0;
  return in.typed_array_set(id, index, value);
}

}  // namespace fenk_js_engine::interpreter

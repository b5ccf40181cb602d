#pragma once
// Key and receiver tests shared by the property reads and writes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "fenk_js_engine/interpreter.h"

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

/// [[Get]] of a typed array for a numeric key: the element, or undefined for an index that
/// is not valid (a typed array never looks further up its chain for a numeric key).
inline JsResult<JsValue> typed_array_element(Interpreter& in, ObjId id, double index) {
  if (index == 0) index = 0;  // the key of -0 is "0"
  if (!in.is_valid_integer_index(id, index)) return JsValue();
  return in.typed_array_get(id, index);
}

}  // namespace fenk_js_engine::interpreter

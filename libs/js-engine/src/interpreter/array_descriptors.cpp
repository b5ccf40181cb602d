// Property definitions on arrays: indices and "length" (ArraySetLength), for the
// Object.defineProperty-style callers that hold a descriptor, and [[DefineOwnProperty]] of
// any record that is not a proxy, typed arrays and arrays included.

#include "builtins/typed_array/typed_array_support.h"
#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

namespace {

/// "length" as a property record.
Property length_record(const object::ObjectHeap& heap, ObjId id) {
  return Property::data(JsValue::number(heap.array_len(id)), heap.obj(id).length_read_only == 0,
                        false, false);
}

}  // namespace

JsResult<std::optional<bool>> Interpreter::array_define_index_or_length(ObjId id,
                                                                        std::string_view key,
                                                                        ObjId descriptor) {
  if (!heap.obj(id).is_array()) return std::optional<bool>();
  std::optional<uint32_t> index = object::ObjectHeap::array_index(key);
  if (key != "length" && !index) return std::optional<bool>();
  // Past the end of a read-only length the definition is refused before the descriptor
  // object is read, so none of its getters run.
  if (index && *index >= heap.array_len(id) && heap.obj(id).length_read_only != 0) {
    return std::optional<bool>(false);
  }
  DescFields desc = TRY(read_property_descriptor(descriptor));
  return array_define_with_fields(id, key, desc);
}

JsResult<std::optional<bool>> Interpreter::array_define_with_fields(ObjId id, std::string_view key,
                                                                    const DescFields& desc) {
  if (!heap.obj(id).is_array()) return std::optional<bool>();
  if (key == "length") return std::optional<bool>(TRY(array_set_length_with_fields(id, desc)));
  std::optional<uint32_t> index = object::ObjectHeap::array_index(key);
  if (!index) return std::optional<bool>();
  if (*index >= heap.array_len(id) && heap.obj(id).length_read_only != 0) {
    return std::optional<bool>(false);
  }
  return std::optional<bool>(TRY(array_define_validated_index(id, *index, desc)));
}

JsResult<bool> Interpreter::define_own_property_with_fields(ObjId id, const MemberKey& key,
                                                            const DescFields& desc) {
  if (!key.is_symbol) {
    std::string_view text = key.text.as_string();
    if (auto ta = TRY(typed::define_index(*this, id, text, desc))) return *ta;
    if (auto array = TRY(array_define_with_fields(id, text, desc))) return *array;
  }
  return define_with_fields(id, key, desc);
}

JsResult<bool> Interpreter::array_define_validated_index(ObjId id, uint32_t index,
                                                         const DescFields& desc) {
  const object::JsObject& o = heap.obj(id);
  std::optional<Property> next = validate_and_build_property(heap.array_index_descriptor(id, index),
                                                             o.non_extensible == 0, desc);
  if (!next) return false;
  // The attributes a plain element has in each elements state: open, sealed, frozen.
  static constexpr uint8_t kPlain[3] = {object::kWEC, object::kWritable | object::kEnumerable,
                                        object::kEnumerable};
  if (!next->is_accessor() && (next->attrs & object::kWEC) == kPlain[o.elements_state]) {
    heap.array_clear_override(id, index);
    auto r = heap.array_define_element(id, index, std::move(next->value));
    if (!r) return std::unexpected(heap_error(r.error()));
    return true;
  }
  auto r = heap.array_define_override(id, index, std::move(*next));
  if (!r) return std::unexpected(heap_error(r.error()));
  return true;
}

JsResult<bool> Interpreter::array_set_length_with_fields(ObjId id, const DescFields& desc) {
  Property current = length_record(heap, id);
  if (!desc.value) {
    std::optional<Property> next = validate_and_build_property(current, true, desc);
    if (!next || next->is_accessor()) return false;
    heap.obj(id).length_read_only = next->writable() ? 0 : 1;
    return true;
  }
  // Two separate conversions, as ArraySetLength makes them.
  uint32_t new_len = to_uint32(TRY(coerce_to_number(*desc.value)));
  double number_len = TRY(coerce_to_number(*desc.value));
  if (number_len != static_cast<double>(new_len)) {
    return std::unexpected(JsError::range_error("Invalid array length"));
  }
  DescFields with_len = desc;
  with_len.value = JsValue::number(new_len);
  // Reading the value may have run script code that changed the array.
  std::optional<Property> next =
      validate_and_build_property(length_record(heap, id), true, with_len);
  if (!next) return false;
  auto reached = heap.array_resize_length(id, new_len);
  if (!reached) return std::unexpected(heap_error(reached.error()));
  heap.obj(id).length_read_only = next->writable() ? 0 : 1;
  return *reached == new_len;
}

}  // namespace fenk_js_engine::interpreter

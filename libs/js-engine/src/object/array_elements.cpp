// Array elements: the dense element vector of an array (Empty marks a hole), its element
// overrides, its "length", and how the store's string-keyed operations answer them.

#include <cmath>

#include "fenk_js_engine/object.h"

namespace fenk_js_engine::object {

namespace {

/// The attributes every present element has in an array of this state.
uint8_t state_attrs(uint8_t state) {
  // Elements can be deleted only in state 0 and written in states 0 and 1; otherwise they are
  // merely enumerable.
  switch (state) {
    case 0:
      return kWEC;
    case 1:
      return kWritable | kEnumerable;
    default:
      return kEnumerable;
  }
}

}  // namespace

// Converts null, booleans, numbers and strings, so true gives 1 and "3" gives 3; other types are
// refused, as are negative, fractional and too large values.
std::expected<uint32_t, HeapError> ObjectHeap::to_array_length(const JsValue& v) {
  double d;
  switch (v.type()) {
    case JsType::Null:
      d = 0;
      break;
    case JsType::Bool:
      d = v.as_bool() ? 1 : 0;
      break;
    case JsType::Number:
      d = v.as_number();
      break;
    case JsType::Str:
      d = value::string_to_number(v.as_string());
      break;
    default:
      return std::unexpected(HeapError::InvalidArrayLength);
  }
  // NaN and the infinities must be turned away before the cast, which is undefined for values
  // outside the target range.
  if (!std::isfinite(d) || d < 0 || d > kMaxArrayLength || std::trunc(d) != d) {
    return std::unexpected(HeapError::InvalidArrayLength);
  }
  return static_cast<uint32_t>(d);
}

// Expects an array, since side() is dereferenced unchecked. An index inside the length can still
// yield nothing, when its slot is Empty and no override exists for it.
std::optional<Property> ObjectHeap::element_property(const JsObject& o, const KeyInfo& k) const {
  const ObjectSide& side = *o.side();
  if (k.is_length) {
    return Property::data(JsValue::number(static_cast<double>(side.elements.size())),
                          o.length_read_only == 0, false, false);
  }
  if (k.index == interner::kNotIndex || k.index >= side.elements.size()) return std::nullopt;
  const JsValue& v = side.elements[k.index];
  // A filled slot wins without a look at the overrides, which works because array_define_override
  // empties the slot it covers.
  if (!v.is_empty()) return Property::data_attrs(v, state_attrs(o.elements_state));
  if (side.has_overrides()) {
    auto it = side.extra->overrides.find(k.index);
    if (it != side.extra->overrides.end()) return it->second;
  }
  return std::nullopt;
}

// A write that the array's state refuses returns success and changes nothing, so a caller cannot
// tell it from a completed write. Errors are kept for invalid lengths and indices.
HeapResult ObjectHeap::array_set(ObjId id, const KeyInfo& k, JsValue value) {
  JsObject& o = obj(id);
  ObjectSide& side = *o.side();
  if (k.is_length) {
    if (o.elements_state != 0 || o.length_read_only != 0) return {};
    auto n = to_array_length(value);
    if (!n) return std::unexpected(n.error());
    if (o.non_extensible != 0 && *n > side.elements.size()) return {};
    auto r = array_resize_length(id, *n);
    if (!r) return std::unexpected(r.error());
    return {};
  }
  uint32_t i = k.index;
  if (i >= kMaxArrayLength) return std::unexpected(HeapError::InvalidArrayLength);
  if (o.elements_state == 2) return {};
  if (side.has_overrides()) {
    auto it = side.extra->overrides.find(i);
    // An override decides the outcome alone: a writable data property takes the value, while a
    // read-only one or an accessor is left as it is. No setter is called here.
    if (it != side.extra->overrides.end()) {
      if (!it->second.is_accessor() && it->second.writable()) it->second.value = std::move(value);
      return {};
    }
  }
  if (i >= side.elements.size()) {
    // Growing past a read-only length is refused like growing a non-extensible array.
    if (o.non_extensible != 0 || o.length_read_only != 0) return {};
    // Writing index 10 of an array of length 3 passes 7 to charge_elements, the new holes without
    // the written slot, then grows the vector to 11.
    charge_elements(size_t{i} - side.elements.size());
    reserve_elements(side.elements, size_t{i} + 1);
    side.elements.resize(i + 1, JsValue::empty());
  } else if (side.elements[i].is_empty() && o.non_extensible != 0) {
    // Filling a hole adds a property, which a non-extensible array refuses.
    return {};
  }
  side.elements[i] = std::move(value);
  return {};
}

// When handled comes back false, this method has removed nothing and the key was not an index, or
// the index had no element here. Deleting never shortens the array.
bool ObjectHeap::array_delete(ObjId id, const KeyInfo& k, bool& handled) {
  JsObject& o = obj(id);
  ObjectSide& side = *o.side();
  handled = true;
  if (k.is_length) return false;
  if (k.index == interner::kNotIndex) {
    handled = false;
    return false;
  }
  uint32_t i = k.index;
  if (o.elements_state != 0) return false;
  // Overrides are checked before the slot, because the slot under an override is Empty and would
  // pass for a hole.
  if (side.has_overrides()) {
    auto it = side.extra->overrides.find(i);
    if (it != side.extra->overrides.end()) {
      if (!it->second.configurable()) return false;
      side.extra->overrides.erase(it);
      return true;
    }
  }
  if (i >= side.elements.size()) {
    handled = false;
    return true;
  }
  if (side.elements[i].is_empty()) {
    handled = false;
    return true;
  }
  side.elements[i] = JsValue::empty();
  return true;
}

HeapResult ObjectHeap::array_define(ObjId id, const KeyInfo& k, Property prop, bool& handled) {
  JsObject& o = obj(id);
  handled = true;
  if (k.is_length) {
    if (!prop.is_accessor()) {
      auto n = to_array_length(prop.value);
      if (!n) return std::unexpected(n.error());
      auto r = array_resize_length(id, *n);
      if (!r) return std::unexpected(r.error());
    }
    // A definition can only turn this flag on; passing a writable property later does not clear
    // it.
    if (!prop.writable()) o.length_read_only = 1;
    return {};
  }
  if (k.index == interner::kNotIndex) {
    handled = false;
    return {};
  }
  // A data property with just the attributes the state implies fits in the plain vector. The old
  // override has to go first, or array_set would keep finding it and never reach the slot. In
  // state 0, a read-only value therefore becomes an override instead.
  if (!prop.is_accessor() && prop.attrs == state_attrs(o.elements_state)) {
    array_clear_override(id, k.index);
    return array_define_element(id, k.index, std::move(prop.value));
  }
  return array_define_override(id, k.index, std::move(prop));
}

// Returns the length actually reached, which can exceed n when an element cannot be removed.
std::expected<uint32_t, HeapError> ObjectHeap::array_resize_length(ObjId id, uint32_t n) {
  if (n > kMaxArrayLength) return std::unexpected(HeapError::InvalidArrayLength);
  JsObject& o = obj(id);
  if (!o.is_array()) return n;
  ObjectSide& side = *o.side();
  auto len = static_cast<uint32_t>(side.elements.size());
  if (n >= len) {
    charge_elements(n - len);
    reserve_elements(side.elements, n);
    side.elements.resize(n, JsValue::empty());
    return n;
  }
  uint32_t target = n;
  // Walks down from the top and stops at the first element that must stay. Shrinking from 10 to 2
  // with a non-configurable override at index 5 ends at length 6. Counting with i and using i - 1
  // keeps the unsigned index from wrapping at 0.
  for (uint32_t i = len; i > n; --i) {
    uint32_t idx = i - 1;
    bool blocks = o.elements_state != 0 && !side.elements[idx].is_empty();
    if (!blocks && side.has_overrides()) {
      auto it = side.extra->overrides.find(idx);
      blocks = it != side.extra->overrides.end() && !it->second.configurable();
    }
    if (blocks) {
      target = idx + 1;
      break;
    }
  }
  charge_elements(len - n);
  side.elements.resize(target);
  if (side.has_overrides()) {
    // Entries from target upwards are configurable, as the walk passed them, and would otherwise
    // reappear if the array grew again.
    std::erase_if(side.extra->overrides, [&](const auto& entry) { return entry.first >= target; });
  }
  return target;
}

// Stores without regard to element state, extensibility or overrides, so callers settle those
// first. Slots skipped while growing become holes.
HeapResult ObjectHeap::array_define_element(ObjId id, uint32_t index, JsValue value) {
  if (index >= kMaxArrayLength) return std::unexpected(HeapError::InvalidArrayLength);
  JsObject& o = obj(id);
  if (!o.is_array()) return {};
  auto& el = o.side()->elements;
  if (index >= el.size()) {
    charge_elements(size_t{index} - el.size());
    reserve_elements(el, size_t{index} + 1);
    el.resize(index + 1, JsValue::empty());
  }
  el[index] = std::move(value);
  return {};
}

HeapResult ObjectHeap::array_define_override(ObjId id, uint32_t index, Property prop) {
  if (index >= kMaxArrayLength) return std::unexpected(HeapError::InvalidArrayLength);
  JsObject& o = obj(id);
  if (!o.is_array()) return {};
  ObjectSide& side = *o.side();
  auto& overrides = extra_of(side).overrides;
  auto it = overrides.find(index);
  // The cap applies to new entries only; an index that already has an override can be redefined at
  // the cap.
  if (it == overrides.end() && overrides.size() >= kMaxElementOverrides) {
    return std::unexpected(HeapError::IndexDescriptorLimit);
  }
  if (index >= side.elements.size()) {
    charge_elements(size_t{index} - side.elements.size());
    side.elements.resize(index + 1, JsValue::empty());
  }
  // A value left here would hide the override, since element_property reads the slot first.
  side.elements[index] = JsValue::empty();
  if (it != overrides.end()) {
    it->second = std::move(prop);
  } else {
    overrides.emplace(index, std::move(prop));
  }
  return {};
}

void ObjectHeap::array_clear_override(ObjId id, uint32_t index) {
  JsObject& o = obj(id);
  if (o.is_array() && o.side()->extra != nullptr) o.side()->extra->overrides.erase(index);
}

std::optional<Property> ObjectHeap::array_index_descriptor(ObjId id, uint32_t index) const {
  const JsObject& o = obj(id);
  if (!o.is_array()) return std::nullopt;
  return element_property(o, KeyInfo{interner::kNotIndex, index, false});
}

}  // namespace fenk_js_engine::object

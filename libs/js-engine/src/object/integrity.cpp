// Class private elements and integrity levels: per-object state outside the property
// maps. Private elements are few per object, so they are searched linearly.

#include <new>

#include "fenk_js_engine/object.h"

namespace fenk_js_engine::object {

// May create the side record, so it suits writers; the read paths below use side() and accept
// null.
ObjectSide& ObjectHeap::side_of(ObjId id) { return *make_side(id); }

// Builds the extra record in meter memory on first use and hands back the same one afterwards.
SideExtra& ObjectHeap::extra_of(ObjectSide& side) {
  if (side.extra == nullptr) {
    void* mem = meter_->allocate(sizeof(SideExtra), alignof(SideExtra));
    side.extra = new (mem) SideExtra(meter_);
  }
  return *side.extra;
}

// A name the object already holds is refused with false and its old element stays untouched.
// Success appends, so elements keep the order in which they were added.
bool ObjectHeap::private_add(ObjId id, uint32_t name_id, PrivateElement element) {
  SideExtra& extra = extra_of(side_of(id));
  for (const auto& [n, e] : extra.private_elements) {
    if (n == name_id) return false;
  }
  extra.private_elements.emplace_back(name_id, std::move(element));
  return true;
}

std::optional<PrivateElement> ObjectHeap::private_get(ObjId id, uint32_t name_id) const {
  const ObjectSide* side = obj(id).side();
  if (side == nullptr || side->extra == nullptr) return std::nullopt;
  for (const auto& [n, e] : side->extra->private_elements) {
    if (n == name_id) return e;
  }
  return std::nullopt;
}

// The pointer refers to the stored element, so writes through it change the object. Do not keep it
// across private_add, which appends to the same container.
PrivateElement* ObjectHeap::private_find(ObjId id, uint32_t name_id) {
  ObjectSide* side = obj(id).side();
  if (side == nullptr || side->extra == nullptr) return nullptr;
  for (auto& [n, e] : side->extra->private_elements) {
    if (n == name_id) return &e;
  }
  return nullptr;
}

// False covers both an absent name and an element that is not a Field; a caller that must tell
// them apart needs private_find.
bool ObjectHeap::private_field_set(ObjId id, uint32_t name_id, JsValue value) {
  ObjectSide* side = obj(id).side();
  if (side == nullptr || side->extra == nullptr) return false;
  for (auto& [n, e] : side->extra->private_elements) {
    if (n != name_id) continue;
    if (e.kind != PrivateElement::Kind::Field) return false;
    e.value = std::move(value);
    return true;
  }
  return false;
}

namespace {

template <class F>
void each_slot(PropTable* t, F&& f) {
  if (t == nullptr) return;
  PropSlot* s = t->slots();
  for (uint32_t i = 0; i < t->used; ++i) {
    if (s[i].key() != kTombstone) f(s[i]);
  }
}

template <class F>
bool any_slot(const PropTable* t, F&& f) {
  if (t == nullptr) return false;
  const PropSlot* s = t->slots();
  for (uint32_t i = 0; i < t->used; ++i) {
    if (s[i].key() != kTombstone && f(s[i])) return true;
  }
  return false;
}

// The is_array test must come first, because an object that is not an array may have no side
// record to dereference.
bool has_elements(const JsObject& o) { return o.is_array() && !o.side()->elements.empty(); }

}  // namespace

// Refuses, changing nothing, when the kind is not 12 and the buffer reports a maximum byte length.
bool ObjectHeap::prevent_extensions(ObjId id) {
  TypedArrayInfo info = typed_array_info(id);
  if (info.kind != 12 && array_buffer_max_byte_len(info.buffer)) return false;
  obj(id).non_extensible = 1;
  return true;
}

// Setting or testing a level looks at every slot of the table: they pay as listing does.
void ObjectHeap::seal(ObjId id) {
  JsObject& o = obj(id);
  // The charge uses used rather than the live count, because the scan steps over tombstones too.
  if (o.props != nullptr) charge_scan(o.props->used);
  o.non_extensible = 1;
  // Only state 0 is raised, so sealing an array that is already frozen (state 2) does not loosen
  // it.
  if (o.elements_state == 0) o.elements_state = 1;
  each_slot(o.props,
            [](PropSlot& s) { s.set_attrs(static_cast<uint8_t>(s.attrs() & ~kConfigurable)); });
}

void ObjectHeap::freeze(ObjId id) {
  JsObject& o = obj(id);
  if (o.props != nullptr) charge_scan(o.props->used);
  o.non_extensible = 1;
  o.elements_state = 2;
  each_slot(o.props, [this](PropSlot& s) {
    s.set_attrs(static_cast<uint8_t>(s.attrs() & ~kConfigurable));
    // Only data slots lose kWritable; accessor slots keep their getter and setter and lose just
    // kConfigurable.
    if ((s.attrs() & kAccessor) == 0) s.set_attrs(static_cast<uint8_t>(s.attrs() & ~kWritable));
    // Reported after both flags are cleared, so note_attrs sees the final attributes.
    note_attrs(s.key(), s.attrs());
  });
  o.length_read_only = 1;
}

// An extensible object answers false before any charge. A non-extensible one with no slots and no
// elements is sealed, whatever its elements_state.
bool ObjectHeap::is_sealed(ObjId id) const {
  const JsObject& o = obj(id);
  if (o.non_extensible == 0) return false;
  if (o.props != nullptr) charge_scan(o.props->used);
  if (has_elements(o) && o.elements_state == 0) return false;
  return !any_slot(o.props, [](const PropSlot& s) { return (s.attrs() & kConfigurable) != 0; });
}

// Stricter than is_sealed: elements need state 2 exactly, and a data slot that is still writable
// fails even when it is not configurable.
bool ObjectHeap::is_frozen(ObjId id) const {
  const JsObject& o = obj(id);
  if (o.non_extensible == 0) return false;
  if (o.props != nullptr) charge_scan(o.props->used);
  if (has_elements(o) && o.elements_state != 2) return false;
  return !any_slot(o.props, [](const PropSlot& s) {
    return (s.attrs() & kConfigurable) != 0 ||
           ((s.attrs() & kAccessor) == 0 && (s.attrs() & kWritable) != 0);
  });
}

}  // namespace fenk_js_engine::object

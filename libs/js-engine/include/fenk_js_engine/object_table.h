#pragma once
// PropTable: the own properties of one object in a single allocation. One insertion-ordered
// vector of (key, attributes, value) slots holds atoms and symbols together; deleted slots
// become tombstones until half the slots are dead, then the vector is compacted. Tables of
// more than eight slots carry an open-addressing index of slot positions. A flag records
// whether any key is an array index, so listing keys sorts only when it must.

#include <cstdint>
#include <memory_resource>
#include <utility>

#include "fenk_js_engine/object_property.h"

namespace fenk_js_engine::object {

/// One property: its value, with the key in the value's spare word and the attributes in its
/// spare byte, so a slot is sixteen bytes. Assigning to `value` keeps key and attributes;
/// copying or moving a whole slot carries them along.
struct PropSlot {
  JsValue value;  ///< data value, or for accessors the getter and setter indices packed

  PropSlot(PropKey k, uint8_t a, JsValue v) : value(std::move(v)) { set_meta(k, a); }
  PropSlot(const PropSlot& o) : value(o.value) { set_meta(o.key(), o.attrs()); }
  PropSlot(PropSlot&& o) noexcept : value(std::move(o.value)) { set_meta(o.key(), o.attrs()); }
  PropSlot& operator=(const PropSlot& o) {
    value = o.value;
    set_meta(o.key(), o.attrs());
    return *this;
  }
  PropSlot& operator=(PropSlot&& o) noexcept {
    PropKey k = o.key();
    uint8_t a = o.attrs();
    value = std::move(o.value);
    set_meta(k, a);
    return *this;
  }
  ~PropSlot() = default;

  PropKey key() const { return value.word(); }
  uint8_t attrs() const { return value.aux(); }
  void set_key(PropKey k) { value.set_word(k); }
  void set_attrs(uint8_t a) { value.set_aux(a); }

 private:
  void set_meta(PropKey k, uint8_t a) {
    value.set_word(k);
    value.set_aux(a);
  }
};
static_assert(sizeof(PropSlot) == 16);

inline constexpr uint32_t kNoFunction = 0xFFFFFFFFu;

/// Packs an accessor's getter and setter (function values or undefined) into a slot value.
JsValue pack_accessor(const JsValue& getter, const JsValue& setter);
JsValue accessor_getter(const PropSlot& slot);
JsValue accessor_setter(const PropSlot& slot);

// Aligned for the slots that follow the header: a slot holds a JsValue, which needs 8.
// Sixteen bytes, so a table of n slots takes 16 * (n + 1) bytes before its index.
struct alignas(8) PropTable {
  uint32_t used;        ///< slots in use, tombstones included
  uint32_t cap;         ///< slot capacity
  uint32_t live;        ///< slots that are not tombstones
  uint8_t index_shift;  ///< 0 without an index, else log2 of its entry count
  uint8_t has_index_keys;

  uint32_t index_cap() const { return index_shift == 0 ? 0 : 1u << index_shift; }
  PropSlot* slots() { return reinterpret_cast<PropSlot*>(this + 1); }
  const PropSlot* slots() const { return reinterpret_cast<const PropSlot*>(this + 1); }
  uint32_t* index() { return reinterpret_cast<uint32_t*>(slots() + cap); }
  const uint32_t* index() const { return reinterpret_cast<const uint32_t*>(slots() + cap); }
};
static_assert(sizeof(PropTable) == 16);

/// Operations on a table pointer; a null pointer is the empty table. `seed` mixes the
/// index hash (one per run).
namespace table {

inline constexpr uint32_t kNotFound = 0xFFFFFFFFu;

/// The slot position of `key`, or kNotFound.
uint32_t find(const PropTable* t, PropKey key, uint32_t seed);
/// Appends a new key (the caller knows it is absent); may reallocate `t`.
PropSlot& append(std::pmr::memory_resource* res, PropTable*& t, PropKey key, uint8_t attrs,
                 JsValue value, uint32_t seed);
/// A new empty table with room for `cap` slots.
PropTable* make(std::pmr::memory_resource* res, uint32_t cap, uint32_t seed);
/// Turns the slot into a tombstone and compacts when half the slots are dead.
void remove(std::pmr::memory_resource* res, PropTable*& t, uint32_t pos, uint32_t seed);
/// Releases the table and the values it holds.
void destroy(std::pmr::memory_resource* res, PropTable* t);

}  // namespace table

}  // namespace fenk_js_engine::object

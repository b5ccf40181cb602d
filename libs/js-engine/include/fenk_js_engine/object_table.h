#pragma once
// PropTable: the own properties of one object in a single allocation. One insertion-ordered
// vector of (key, attributes, value) slots holds atoms and symbols together; deleted slots
// become tombstones until half the slots are dead, then the vector is compacted. Tables of
// more than eight slots carry an open-addressing index of slot positions. A flag records
// whether any key is an array index, so listing keys sorts only when it must.

#include <cstdint>
#include <memory_resource>

#include "fenk_js_engine/object_property.h"

namespace fenk_js_engine::object {

struct PropSlot {
  PropKey key;
  uint8_t attrs;
  JsValue value;  ///< data value, or for accessors the getter and setter indices packed
};

inline constexpr uint32_t kNoFunction = 0xFFFFFFFFu;

/// Packs an accessor's getter and setter (function values or undefined) into a slot value.
JsValue pack_accessor(const JsValue& getter, const JsValue& setter);
JsValue accessor_getter(const PropSlot& slot);
JsValue accessor_setter(const PropSlot& slot);

// Aligned for the slots that follow the header: a slot holds a JsValue, which needs 8.
struct alignas(8) PropTable {
  uint32_t used;       ///< slots in use, tombstones included
  uint32_t cap;        ///< slot capacity
  uint32_t live;       ///< slots that are not tombstones
  uint32_t index_cap;  ///< 0 without an index, else a power of two
  uint8_t has_index_keys;

  PropSlot* slots() { return reinterpret_cast<PropSlot*>(this + 1); }
  const PropSlot* slots() const { return reinterpret_cast<const PropSlot*>(this + 1); }
  uint32_t* index() { return reinterpret_cast<uint32_t*>(slots() + cap); }
  const uint32_t* index() const { return reinterpret_cast<const uint32_t*>(slots() + cap); }
};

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

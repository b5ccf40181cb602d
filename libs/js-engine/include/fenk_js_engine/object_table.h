#pragma once
// PropTable: the own properties of one object in a single allocation. One insertion-ordered
// vector of (key, attributes, value) slots holds atoms and symbols together; deleted slots
// become tombstones until half the slots are dead, then the vector is compacted. Tables of
// more than eight slots carry an open-addressing index of slot positions. A flag records
// whether any key is an array index, so listing keys sorts only when it must.

#include <bit>
#include <cstdint>
#include <memory_resource>
#include <new>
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
// Eight bytes, so a table of n slots takes 8 + 16 * n bytes. A table of more than eight
// slots follows them with its count of live slots and an open-addressing index of slot
// positions (16-bit entries while positions fit, else 32-bit); a smaller table counts its
// live slots when it needs the number.
struct alignas(8) PropTable {
  /// Tables of at most this many slots are searched linearly and have no index.
  static constexpr uint32_t kLinearLimit = 8;
  static constexpr uint32_t kIndexKeysBit = 0x80000000u;
  uint32_t used;  ///< slots in use, tombstones included
  uint32_t bits;  ///< the slot capacity, with kIndexKeysBit once some key is an array index

  uint32_t cap() const { return bits & ~kIndexKeysBit; }
  bool has_index_keys() const { return (bits & kIndexKeysBit) != 0; }
  void mark_index_keys() { bits |= kIndexKeysBit; }
  /// 0 without an index, else log2 of its entry count: at least 16 and twice the capacity.
  static uint32_t index_shift_for(uint32_t cap) {
    if (cap <= kLinearLimit) return 0;
    auto shift = static_cast<uint32_t>(std::bit_width(uint64_t{cap} * 2 - 1));
    return shift < 4 ? 4 : shift;
  }
  /// Whether the index takes 32-bit entries (positions + 1 beyond 16 bits).
  static bool wide_index(uint32_t cap) { return cap >= 0xFFFFu; }
  uint32_t index_cap() const {
    uint32_t shift = index_shift_for(cap());
    return shift == 0 ? 0 : 1u << shift;
  }
  PropSlot* slots() { return reinterpret_cast<PropSlot*>(this + 1); }
  const PropSlot* slots() const { return reinterpret_cast<const PropSlot*>(this + 1); }
  /// The live count of an indexed table (more than kLinearLimit slots).
  uint32_t& live_word() { return *reinterpret_cast<uint32_t*>(slots() + cap()); }
  uint32_t live_word() const { return *reinterpret_cast<const uint32_t*>(slots() + cap()); }
  /// The index entries (uint16_t or uint32_t, see wide_index), after the live count.
  void* index() { return &live_word() + 1; }
  const void* index() const { return reinterpret_cast<const uint32_t*>(slots() + cap()) + 1; }
  /// Slots that are not tombstones.
  uint32_t live() const {
    if (cap() > kLinearLimit) return live_word();
    uint32_t n = 0;
    for (uint32_t i = 0; i < used; ++i) n += slots()[i].key() != kTombstone ? 1 : 0;
    return n;
  }
};
static_assert(sizeof(PropTable) == 8);

/// Operations on a table pointer; a null pointer is the empty table. `seed` mixes the
/// index hash (one per run).
namespace table {

inline constexpr uint32_t kNotFound = 0xFFFFFFFFu;

/// The slot position of `key`, or kNotFound.
uint32_t find(const PropTable* t, PropKey key, uint32_t seed);
/// Appends a new key (the caller knows it is absent); may reallocate `t`.
PropSlot& append(std::pmr::memory_resource* res, PropTable*& t, PropKey key, uint8_t attrs,
                 JsValue value, uint32_t seed);
/// find for a table of at most kLinearLimit slots (searched in line); any other table is
/// searched by find.
inline uint32_t find_small(const PropTable* t, PropKey key, uint32_t seed) {
  if (t == nullptr) return kNotFound;
  if (t->cap() > PropTable::kLinearLimit) return find(t, key, seed);
  const PropSlot* slots = t->slots();
  for (uint32_t i = 0; i < t->used; ++i) {
    if (slots[i].key() == key) return i;
  }
  return kNotFound;
}
/// append of a key the caller knows is absent, done in line when the table has at most
/// kLinearLimit slots and a free one after its last (append would put the key there too);
/// false, with nothing done, otherwise.
inline bool append_in_place(PropTable* t, PropKey key, uint8_t attrs, const JsValue& value) {
  if (t == nullptr || t->used >= t->cap() || t->cap() > PropTable::kLinearLimit) return false;
  new (&t->slots()[t->used]) PropSlot{key, attrs, value};
  ++t->used;
  return true;
}
/// The bytes of a table of at most kLinearLimit slots (such a table has no index).
inline size_t small_bytes(uint32_t cap) { return sizeof(PropTable) + size_t{cap} * sizeof(PropSlot); }
/// A new empty table of `cap` (at most kLinearLimit) slots in `mem` of small_bytes(cap)
/// bytes, 8-byte aligned, from the table's resource.
inline PropTable* make_small_in(void* mem, uint32_t cap) {
  auto* t = static_cast<PropTable*>(mem);
  t->used = 0;
  t->bits = cap;
  return t;
}
/// A new empty table with room for `cap` slots.
PropTable* make(std::pmr::memory_resource* res, uint32_t cap, uint32_t seed);
/// Turns the slot into a tombstone and compacts when half the slots are dead.
void remove(std::pmr::memory_resource* res, PropTable*& t, uint32_t pos, uint32_t seed);
/// Releases the table and the values it holds.
void destroy(std::pmr::memory_resource* res, PropTable* t);

}  // namespace table

}  // namespace fenk_js_engine::object

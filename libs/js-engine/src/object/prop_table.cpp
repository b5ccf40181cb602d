/*
 * Implements an insertion-ordered property table in one memory block: a header, the slots, and
 * above kLinearLimit a live count and a hash index of slot positions. Small tables are searched in
 * slot order and larger ones through the index. Removal leaves a tombstone, and append or remove
 * calls rebuild to drop tombstones or grow, which moves the slots and replaces the caller's table
 * pointer. The seed must be the same for every call on a given table.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "fenk_js_engine/object_table.h"

namespace fenk_js_engine::object {

namespace {

constexpr uint32_t kLinearLimit = PropTable::kLinearLimit;

// The multiplication wraps at 32 bits, and the shift folds high bits into the low ones that the
// index mask keeps.
inline uint32_t key_hash(PropKey key, uint32_t seed) {
  uint32_t h = (key ^ seed) * 0x9E3779B1u;
  return h ^ (h >> 15);
}

// allocate and free_table both size the block with this function, so its result must depend on cap
// alone. Linear tables have no live count or index.
size_t table_bytes(uint32_t cap) {
  size_t bytes = sizeof(PropTable) + size_t{cap} * sizeof(PropSlot);
  uint32_t shift = PropTable::index_shift_for(cap);
  if (shift == 0) return bytes;
  size_t entry = PropTable::wide_index(cap) ? sizeof(uint32_t) : sizeof(uint16_t);
  return bytes + sizeof(uint32_t) + (size_t{1} << shift) * entry;
}

PropTable* allocate(std::pmr::memory_resource* res, uint32_t cap) {
  void* mem = res->allocate(table_bytes(cap), alignof(PropTable));
  auto* t = static_cast<PropTable*>(mem);
  t->used = 0;
  t->bits = cap;
  if (uint32_t index_cap = t->index_cap(); index_cap != 0) {
    t->live_word() = 0;
    size_t entry = PropTable::wide_index(cap) ? sizeof(uint32_t) : sizeof(uint16_t);
    // Zero marks a free index entry, so the index must start cleared.
    std::memset(t->index(), 0, size_t{index_cap} * entry);
  }
  return t;
}

void free_table(std::pmr::memory_resource* res, PropTable* t) {
  res->deallocate(t, table_bytes(t->cap()), alignof(PropTable));
}

template <class Entry>
void index_insert_as(PropTable* t, PropKey key, uint32_t pos, uint32_t seed) {
  uint32_t mask = t->index_cap() - 1;
  auto* idx = static_cast<Entry*>(t->index());
  uint32_t i = key_hash(key, seed) & mask;
  while (idx[i] != 0) i = (i + 1) & mask;
  // Positions are stored plus one to keep zero free: slot 0 is stored as 1. The probe ends only if
  // the index has a free entry.
  idx[i] = static_cast<Entry>(pos + 1);
}

void index_insert(PropTable* t, PropKey key, uint32_t pos, uint32_t seed) {
  if (PropTable::wide_index(t->cap())) {
    index_insert_as<uint32_t>(t, key, pos, seed);
  } else {
    index_insert_as<uint16_t>(t, key, pos, seed);
  }
}

template <class Entry>
uint32_t index_find(const PropTable* t, PropKey key, uint32_t seed) {
  const PropSlot* slots = t->slots();
  uint32_t mask = t->index_cap() - 1;
  const auto* idx = static_cast<const Entry*>(t->index());
  // A removed slot keeps its index entry but holds kTombstone, so the probe passes over it and
  // still reaches keys inserted after it.
  for (uint32_t i = key_hash(key, seed) & mask;; i = (i + 1) & mask) {
    uint32_t e = idx[i];
    if (e == 0) return table::kNotFound;
    if (slots[e - 1].key() == key) return e - 1;
  }
}

// Moves the live slots of `old` into a new table of `cap` slots, with an index sized for it.
PropTable* rebuild(std::pmr::memory_resource* res, PropTable* old, uint32_t cap, uint32_t seed) {
  PropTable* t = allocate(res, cap);
  if (old != nullptr) {
    // The mark is copied, not worked out again, so it can outlive the last index key; listing then
    // does a needless partition but keeps its order.
    if (old->has_index_keys()) t->mark_index_keys();
    bool indexed = t->index_cap() != 0;
    PropSlot* src = old->slots();
    PropSlot* dst = t->slots();
    for (uint32_t i = 0; i < old->used; ++i) {
      if (src[i].key() == kTombstone) continue;
      new (&dst[t->used]) PropSlot(std::move(src[i]));
      src[i].~PropSlot();
      if (indexed) index_insert(t, dst[t->used].key(), t->used, seed);
      ++t->used;
    }
    // Tombstones were skipped above but are still constructed slots, so they are destroyed before
    // the block is freed.
    for (uint32_t i = 0; i < old->used; ++i) {
      if (src[i].key() == kTombstone) src[i].~PropSlot();
    }
    if (indexed) t->live_word() = t->used;
    free_table(res, old);
  }
  return t;
}

}  // namespace

// The getter takes the low 32 bits and the setter the high 32. With getter 5 and no setter, the
// low half is 5 and the high half is kNoFunction. A value that is not a function counts as absent.
JsValue pack_accessor(const JsValue& getter, const JsValue& setter) {
  uint64_t g = getter.is_function() ? getter.as_function() : kNoFunction;
  uint64_t s = setter.is_function() ? setter.as_function() : kNoFunction;
  return JsValue::empty_bits(g | (s << 32));
}

JsValue accessor_getter(const PropSlot& slot) {
  auto g = static_cast<uint32_t>(slot.value.payload_bits());
  return g == kNoFunction ? JsValue() : JsValue::function(g);
}

JsValue accessor_setter(const PropSlot& slot) {
  auto s = static_cast<uint32_t>(slot.value.payload_bits() >> 32);
  return s == kNoFunction ? JsValue() : JsValue::function(s);
}

namespace table {

uint32_t find(const PropTable* t, PropKey key, uint32_t seed) {
  if (t == nullptr) return kNotFound;
  uint32_t cap = t->cap();
  if (cap <= kLinearLimit) {
    const PropSlot* slots = t->slots();
    for (uint32_t i = 0; i < t->used; ++i) {
      if (slots[i].key() == key) return i;
    }
    return kNotFound;
  }
  return PropTable::wide_index(cap) ? index_find<uint32_t>(t, key, seed)
                                    : index_find<uint16_t>(t, key, seed);
}

// The caller must know that the key is absent. The returned reference lasts until the next
// rebuild.
PropSlot& append(std::pmr::memory_resource* res, PropTable*& t, PropKey key, uint8_t attrs,
                 JsValue value, uint32_t seed) {
  if (t == nullptr) {
    t = rebuild(res, nullptr, 4, seed);
  } else if (t->used == t->cap()) {
    // Dead slots make room first; otherwise the table doubles, to at least four slots.
    uint32_t cap = t->cap();
    // With 8 slots used of 8, 4 live ones keep the capacity at 8 and 5 raise it to 16. A full
    // one-slot table goes to 4.
    cap = t->live() * 2 <= cap ? cap : std::max(cap * 2, 4u);
    t = rebuild(res, t, cap, seed);
  }
  uint32_t pos = t->used++;
  PropSlot* slot = new (&t->slots()[pos]) PropSlot{key, attrs, std::move(value)};
  if (t->cap() > kLinearLimit) {
    ++t->live_word();
    index_insert(t, key, pos, seed);
  }
  return *slot;
}

PropTable* make(std::pmr::memory_resource* res, uint32_t cap, uint32_t seed) {
  return rebuild(res, nullptr, cap, seed);
}

void remove(std::pmr::memory_resource* res, PropTable*& t, uint32_t pos, uint32_t seed) {
  PropSlot& slot = t->slots()[pos];
  slot.set_key(kTombstone);
  slot.value = JsValue();
  if (t->cap() > kLinearLimit) --t->live_word();
  // Once at least half of the used slots are dead, the table is compacted at the same capacity.
  // Order is kept but positions change.
  if (t->used >= kLinearLimit && t->live() * 2 <= t->used) t = rebuild(res, t, t->cap(), seed);
}

void destroy(std::pmr::memory_resource* res, PropTable* t) {
  if (t == nullptr) return;
  PropSlot* slots = t->slots();
  // Tombstones are included, since each slot below used was constructed.
  for (uint32_t i = 0; i < t->used; ++i) slots[i].~PropSlot();
  free_table(res, t);
}

}  // namespace table

}  // namespace fenk_js_engine::object

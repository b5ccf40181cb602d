#include <algorithm>
#include <cstring>
#include <new>

#include "fenk_js_engine/object_table.h"

namespace fenk_js_engine::object {

namespace {

constexpr uint32_t kLinearLimit = 8;

inline uint32_t key_hash(PropKey key, uint32_t seed) {
  uint32_t h = (key ^ seed) * 0x9E3779B1u;
  return h ^ (h >> 15);
}

size_t table_bytes(uint32_t cap, uint32_t index_cap) {
  return sizeof(PropTable) + size_t{cap} * sizeof(PropSlot) + size_t{index_cap} * sizeof(uint32_t);
}

// `index_shift` is 0 without an index, else log2 of the index's entry count.
PropTable* allocate(std::pmr::memory_resource* res, uint32_t cap, uint8_t index_shift) {
  uint32_t index_cap = index_shift == 0 ? 0 : 1u << index_shift;
  void* mem = res->allocate(table_bytes(cap, index_cap), alignof(PropTable));
  auto* t = static_cast<PropTable*>(mem);
  t->used = 0;
  t->cap = cap;
  t->live = 0;
  t->index_shift = index_shift;
  t->has_index_keys = 0;
  if (index_cap != 0) std::memset(t->index(), 0, size_t{index_cap} * sizeof(uint32_t));
  return t;
}

void free_table(std::pmr::memory_resource* res, PropTable* t) {
  res->deallocate(t, table_bytes(t->cap, t->index_cap()), alignof(PropTable));
}

void index_insert(PropTable* t, PropKey key, uint32_t pos, uint32_t seed) {
  uint32_t mask = t->index_cap() - 1;
  uint32_t* idx = t->index();
  uint32_t i = key_hash(key, seed) & mask;
  while (idx[i] != 0) i = (i + 1) & mask;
  idx[i] = pos + 1;
}

// Moves the live slots of `old` into a new table of `cap` slots, with an index sized for it.
PropTable* rebuild(std::pmr::memory_resource* res, PropTable* old, uint32_t cap, uint32_t seed) {
  uint8_t index_shift = 0;
  if (cap > kLinearLimit) {
    index_shift = 4;
    while ((uint64_t{1} << index_shift) < uint64_t{cap} * 2) ++index_shift;
  }
  PropTable* t = allocate(res, cap, index_shift);
  if (old != nullptr) {
    t->has_index_keys = old->has_index_keys;
    PropSlot* src = old->slots();
    PropSlot* dst = t->slots();
    for (uint32_t i = 0; i < old->used; ++i) {
      if (src[i].key() == kTombstone) continue;
      new (&dst[t->used]) PropSlot(std::move(src[i]));
      src[i].~PropSlot();
      if (index_shift != 0) index_insert(t, dst[t->used].key(), t->used, seed);
      ++t->used;
    }
    for (uint32_t i = 0; i < old->used; ++i) {
      if (src[i].key() == kTombstone) src[i].~PropSlot();
    }
    t->live = t->used;
    free_table(res, old);
  }
  return t;
}

}  // namespace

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
  const PropSlot* slots = t->slots();
  if (t->index_shift == 0) {
    for (uint32_t i = 0; i < t->used; ++i) {
      if (slots[i].key() == key) return i;
    }
    return kNotFound;
  }
  uint32_t mask = t->index_cap() - 1;
  const uint32_t* idx = t->index();
  for (uint32_t i = key_hash(key, seed) & mask;; i = (i + 1) & mask) {
    uint32_t e = idx[i];
    if (e == 0) return kNotFound;
    if (slots[e - 1].key() == key) return e - 1;
  }
}

PropSlot& append(std::pmr::memory_resource* res, PropTable*& t, PropKey key, uint8_t attrs,
                 JsValue value, uint32_t seed) {
  if (t == nullptr) {
    t = rebuild(res, nullptr, 4, seed);
  } else if (t->used == t->cap) {
    // Dead slots make room first; otherwise the table doubles, to at least four slots.
    uint32_t cap = t->live * 2 <= t->cap ? t->cap : std::max(t->cap * 2, 4u);
    t = rebuild(res, t, cap, seed);
  }
  uint32_t pos = t->used++;
  PropSlot* slot = new (&t->slots()[pos]) PropSlot{key, attrs, std::move(value)};
  ++t->live;
  if (t->index_shift != 0) index_insert(t, key, pos, seed);
  return *slot;
}

PropTable* make(std::pmr::memory_resource* res, uint32_t cap, uint32_t seed) {
  return rebuild(res, nullptr, cap, seed);
}

void remove(std::pmr::memory_resource* res, PropTable*& t, uint32_t pos, uint32_t seed) {
  PropSlot& slot = t->slots()[pos];
  slot.set_key(kTombstone);
  slot.value = JsValue();
  --t->live;
  if (t->live * 2 <= t->used && t->used >= kLinearLimit) t = rebuild(res, t, t->cap, seed);
}

void destroy(std::pmr::memory_resource* res, PropTable* t) {
  if (t == nullptr) return;
  PropSlot* slots = t->slots();
  for (uint32_t i = 0; i < t->used; ++i) slots[i].~PropSlot();
  free_table(res, t);
}

}  // namespace table

}  // namespace fenk_js_engine::object

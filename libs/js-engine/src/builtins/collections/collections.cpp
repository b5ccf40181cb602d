#include "builtins/collections/collections.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "bigint/bigint.h"
#include "interpreter/bigint_ops.h"
#include "value/js_string.h"
#include "value/work.h"

namespace fenk_js_engine::interpreter {

namespace {

constexpr uint32_t kFree = 0;
constexpr uint32_t kTombstone = 0xFFFFFFFFu;

uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

}  // namespace

KeyedEntries::KeyedEntries(const Interpreter& in, bool with_values)
    : in_(&in),
      with_values_(with_values),
      keys_(in.heap.res()),
      values_(in.heap.res()),
      index_(in.heap.res()) {}

uint32_t KeyedEntries::hash(const JsValue& key) const {
  uint64_t seed = in_->heap.table_seed();
  uint64_t h = 0;
  switch (key.type()) {
    case JsType::Number: {
      double d = key.as_number();
      uint64_t bits = 0;
      if (std::isnan(d)) {
        bits = 0x7ff8000000000000ULL;
      } else if (d != 0) {
        std::memcpy(&bits, &d, sizeof bits);
      }
      h = mix(bits ^ seed);
      break;
    }
    case JsType::Str:
      h = mix(in_->key_hash(key) ^ (seed << 7) ^ 0x5555);
      break;
    case JsType::BigInt: {
      const bigint::BigInt& b = key.as_bigint();
      value::charge_limb_work(b.mag().size());
      h = mix(seed ^ (b.negative() ? 0x9e37 : 0x7f4a));
      for (uint32_t limb : b.mag()) h = mix(h ^ limb);
      break;
    }
    default:
      h = mix((static_cast<uint64_t>(key.type()) << 40) ^ key.payload_bits() ^ (seed << 3));
      break;
  }
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool KeyedEntries::same(const JsValue& stored, const JsValue& probe) const {
  if (stored.type() != probe.type()) return false;
  switch (probe.type()) {
    case JsType::Number: {
      double a = stored.as_number();
      double b = probe.as_number();
      return a == b || (std::isnan(a) && std::isnan(b));
    }
    case JsType::Str:
      return value::strings_equal(*stored.str_buf(), *probe.str_buf());
    case JsType::BigInt:
      return bigint_equals(stored, probe);
    default:
      return stored.payload_bits() == probe.payload_bits();
  }
}

std::optional<uint32_t> KeyedEntries::find(const JsValue& key) const {
  if (index_.empty() || live_ == 0) return std::nullopt;
  size_t mask = index_.size() - 1;
  for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
    uint32_t slot = index_[i];
    if (slot == kFree) return std::nullopt;
    if (slot != kTombstone && same(keys_[slot - 1], key)) return slot - 1;
  }
}

void KeyedEntries::rebuild(size_t capacity) {
  index_.assign(capacity, kFree);
  used_ = 0;
  size_t mask = capacity - 1;
  for (uint32_t pos = 0; pos < keys_.size(); ++pos) {
    if (keys_[pos].is_empty()) continue;
    size_t i = hash(keys_[pos]) & mask;
    while (index_[i] != kFree) i = (i + 1) & mask;
    index_[i] = pos + 1;
    ++used_;
  }
}

uint32_t KeyedEntries::append(JsValue key, JsValue value) {
  if (key.is_number() && key.as_number() == 0) key = JsValue::number(0);
  if ((static_cast<size_t>(used_) + 1) * 2 > index_.size()) {
    rebuild(std::bit_ceil(std::max<size_t>(16, (static_cast<size_t>(live_) + 1) * 4)));
  }
  auto pos = static_cast<uint32_t>(keys_.size());
  size_t mask = index_.size() - 1;
  size_t i = hash(key) & mask;
  while (index_[i] != kFree && index_[i] != kTombstone) i = (i + 1) & mask;
  if (index_[i] == kFree) ++used_;
  index_[i] = pos + 1;
  keys_.push_back(std::move(key));
  if (with_values_) values_.push_back(std::move(value));
  ++live_;
  return pos;
}

void KeyedEntries::erase(uint32_t pos) {
  size_t mask = index_.size() - 1;
  for (size_t i = hash(keys_[pos]) & mask;; i = (i + 1) & mask) {
    if (index_[i] == pos + 1) {
      index_[i] = kTombstone;
      break;
    }
  }
  keys_[pos] = JsValue::empty();
  if (with_values_) values_[pos] = JsValue();
  --live_;
}

void KeyedEntries::clear() {
  for (JsValue& k : keys_) k = JsValue::empty();
  for (JsValue& v : values_) v = JsValue();
  std::fill(index_.begin(), index_.end(), kFree);
  used_ = 0;
  live_ = 0;
}

KeyedEntries* collection_entries(Interpreter& in, ObjId id, object::InternalKind kind) {
  auto* slot = in.heap.internal_as<CollectionSlot>(id, kind);
  return slot == nullptr ? nullptr : &slot->entries;
}

void map_data_set(Interpreter& in, ObjId id, JsValue key, JsValue value) {
  KeyedEntries* e = collection_entries(in, id, object::InternalKind::MapData);
  if (e == nullptr) return;
  if (auto pos = e->find(key)) {
    e->set_value(*pos, std::move(value));
  } else {
    e->append(std::move(key), std::move(value));
  }
}

void set_data_add(Interpreter& in, ObjId id, JsValue value) {
  KeyedEntries* e = collection_entries(in, id, object::InternalKind::SetData);
  if (e == nullptr || e->find(value)) return;
  e->append(std::move(value));
}

JsValue alloc_set(Interpreter& in, std::vector<JsValue> values) {
  ObjId id = in.heap.alloc(in.intrinsics.get(Intrinsic::SetPrototype).value_or(object::kNoProto));
  auto* slot = in.heap.make_internal<CollectionSlot>(object::InternalKind::SetData, in);
  for (JsValue& v : values) slot->entries.append(std::move(v));
  in.heap.set_internal(id, slot);
  return JsValue::object(id);
}

}  // namespace fenk_js_engine::interpreter

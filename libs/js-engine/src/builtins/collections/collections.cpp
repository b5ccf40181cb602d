/*
 * Stores Map and Set entries in insertion order and finds them through a seeded open-addressing
 * hash index. Entries sit in parallel key and value vectors; the index holds their positions plus
 * one, and a deletion leaves a hole in the vectors and a tombstone in the index. Walks go through
 * cursors registered with the entries, so that squeezing out holes can move them along. Lookups
 * come before `append`, which does no duplicate check, and a position found earlier may be stale
 * after an erase or clear.
 */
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

// Zero can mean a free slot because the index stores position + 1, so position 0 appears as 1.
constexpr uint32_t kFree = 0;
constexpr uint32_t kTombstone = 0xFFFFFFFFu;
constexpr uint32_t kClosed = 0xFFFFFFFFu;
constexpr uint32_t kNoCursor = 0xFFFFFFFFu;
// Below this many holes a squeeze would cost more than the walks it saves.
constexpr uint32_t kFewHoles = 16;

// The result is a power of two, as the probe masks require, and at least four times the live
// count: 3 live entries give 16, 10 give 44 rounded up to 64.
size_t index_capacity(uint32_t live) {
  return std::bit_ceil(std::max<size_t>(16, (static_cast<size_t>(live) + 1) * 4));
}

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
      index_(in.heap.res()),
      cursors_(in.heap.res()),
      free_cursor_(kNoCursor) {}

// Keys that `same` treats as equal must hash alike, or a lookup would start in the wrong place and
// miss them.
uint32_t KeyedEntries::hash(const JsValue& key) const {
  uint64_t seed = in_->heap.table_seed();
  uint64_t h = 0;
  switch (key.type()) {
    case JsType::Number: {
      double d = key.as_number();
      uint64_t bits = 0;
      // All NaN bit patterns are folded into one, and both zeros keep `bits` at 0, to match the
      // equality in `same`.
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
    // A free slot ends the search, but a tombstone must not: the key may have been placed beyond
    // an entry since deleted. `append` keeps at least half the index free, so the loop ends.
    if (slot == kFree) return std::nullopt;
    if (slot != kTombstone && same(keys_[slot - 1], key)) return slot - 1;
  }
}

// Rehashes the positions the index holds (not the entry vector, which may be mostly
// holes), so the cost follows the index, which follows the live count.
void KeyedEntries::rebuild(size_t capacity) {
  std::pmr::vector<uint32_t> old(index_.get_allocator());
  old.swap(index_);
  index_.assign(capacity, kFree);
  used_ = 0;
  for (uint32_t slot : old) {
    if (slot != kFree && slot != kTombstone) place(slot);
  }
}

// Puts a position + 1 into an index that holds no tombstones and has room.
void KeyedEntries::place(uint32_t slot) {
  size_t mask = index_.size() - 1;
  size_t i = hash(keys_[slot - 1]) & mask;
  while (index_[i] != kFree) i = (i + 1) & mask;
  index_[i] = slot;
  ++used_;
}

// Drops the holes once they outnumber the live entries and the open cursors together, so
// the squeeze (linear in all three) is paid for by the deletions since the last one, and
// a walk never passes more holes than there are live entries and cursors.
void KeyedEntries::squeeze_if_worth_it() {
  uint32_t holes = length() - live_;
  uint32_t open = open_cursors_;
  if (holes < kFewHoles || holes <= live_ + open) return;
  // Where each old position lands: the live entries before it.
  std::pmr::vector<uint32_t> landing(index_.get_allocator());
  // The extra element is for a cursor standing just past the last entry.
  if (open > 0) landing.resize(keys_.size() + 1);
  uint32_t w = 0;
  for (uint32_t pos = 0; pos < keys_.size(); ++pos) {
    if (open > 0) landing[pos] = w;
    if (keys_[pos].is_empty()) continue;
    if (w != pos) {
      keys_[w] = std::move(keys_[pos]);
      if (with_values_) values_[w] = std::move(values_[pos]);
    }
    ++w;
  }
  if (open > 0) {
    landing[keys_.size()] = w;
    // For [A, hole, C, D] `landing` is 0, 1, 1, 2, 3, so a cursor at 2 moves to 1 and still points
    // at C. Closed cursors keep their marker.
    for (Cursor& c : cursors_)
      if (c.pos != kClosed) c.pos = landing[std::min<size_t>(c.pos, keys_.size())];
  }
  keys_.resize(w);
  if (with_values_) values_.resize(w);
  index_.assign(index_capacity(live_), kFree);
  used_ = 0;
  for (uint32_t pos = 0; pos < w; ++pos) place(pos + 1);
}

uint32_t KeyedEntries::append(JsValue key, JsValue value) {
  // Negative zero is stored as positive zero, so iteration never hands back -0 as a key.
  if (key.is_number() && key.as_number() == 0) key = JsValue::number(0);
  // Tombstones count in `used_`, so they too can trigger this. With 16 slots and 8 used, 18 > 16
  // rebuilds; if all 8 are live, the new size is 64. An index still empty gets its first slots
  // here.
  if ((static_cast<size_t>(used_) + 1) * 2 > index_.size()) rebuild(index_capacity(live_));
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

// The position must be live: the probe has no exit on a free slot. It also needs the key for
// hashing, so the key is blanked afterwards.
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
  squeeze_if_worth_it();
}

// Entries become holes instead of being cut off, so open cursors keep valid positions; the squeeze
// then moves them if it runs.
void KeyedEntries::clear() {
  for (JsValue& k : keys_) k = JsValue::empty();
  for (JsValue& v : values_) v = JsValue();
  std::fill(index_.begin(), index_.end(), kFree);
  used_ = 0;
  live_ = 0;
  squeeze_if_worth_it();
}

uint32_t KeyedEntries::open_cursor() {
  // Closed cursors form a free list through `next_free`, and the one closed last is reused first.
  if (free_cursor_ == kNoCursor) {
    cursors_.push_back({0, kNoCursor});
    ++open_cursors_;
    return static_cast<uint32_t>(cursors_.size() - 1);
  }
  ++open_cursors_;
  uint32_t c = free_cursor_;
  free_cursor_ = cursors_[c].next_free;
  cursors_[c] = {0, kNoCursor};
  return c;
}

void KeyedEntries::close_cursor(uint32_t c) {
  cursors_[c] = {kClosed, free_cursor_};
  free_cursor_ = c;
  --open_cursors_;
}

WalkCursor::WalkCursor(Interpreter& in, ObjId collection, object::InternalKind kind)
    : in_(in), collection_(collection), kind_(kind) {
  // When there is no such collection `id_` stays empty, and `next` then reports the end at once.
  if (KeyedEntries* e = collection_entries(in, collection, kind)) id_ = e->open_cursor();
}

WalkCursor::~WalkCursor() {
  if (KeyedEntries* e = entries(); e != nullptr && id_) e->close_cursor(*id_);
}

KeyedEntries* WalkCursor::entries() {
  return id_ ? collection_entries(in_, collection_, kind_) : nullptr;
}

std::optional<uint32_t> WalkCursor::next() {
  KeyedEntries* e = entries();
  if (e == nullptr) return std::nullopt;
  uint32_t i = e->cursor(*id_);
  if (i >= e->length()) return std::nullopt;
  // The cursor advances before the caller acts, so the caller may delete this entry. Liveness
  // isn't tested here, so the position may be a hole.
  e->set_cursor(*id_, i + 1);
  return i;
}

KeyedEntries* collection_entries(Interpreter& in, ObjId id, object::InternalKind kind) {
  auto* slot = in.heap.internal_as<CollectionSlot>(id, kind);
  return slot == nullptr ? nullptr : &slot->entries;
}

void map_data_set(Interpreter& in, ObjId id, JsValue key, JsValue value) {
  KeyedEntries* e = collection_entries(in, id, object::InternalKind::MapData);
  if (e == nullptr) return;
  if (auto pos = e->find(key)) {
    // Overwriting in place keeps the key's original spot in iteration order.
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
  // Values are appended without a lookup, so they must be distinct already; a repeated one would
  // be stored twice.
  for (JsValue& v : values) slot->entries.append(std::move(v));
  in.heap.set_internal(id, slot);
  return JsValue::object(id);
}

}  // namespace fenk_js_engine::interpreter

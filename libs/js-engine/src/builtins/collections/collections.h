#pragma once
// The storage of Map and Set: an insertion-ordered entry vector with holes where entries
// were deleted (never compacted, so a position is a valid cursor for a walk), beside a
// hash index from canonical key to position and a live count. Keys compare by
// SameValueZero; -0 is stored as +0.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <vector>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

/// Entries with a hash index; also used for the working lists of the set methods.
class KeyedEntries {
 public:
  KeyedEntries(const Interpreter& in, bool with_values);

  /// The position of the live entry matching `key`, if any.
  std::optional<uint32_t> find(const JsValue& key) const;
  /// Appends a live entry (the caller knows the key is absent); -0 becomes +0.
  uint32_t append(JsValue key, JsValue value = JsValue());
  /// Turns the live entry at `pos` into a hole.
  void erase(uint32_t pos);
  /// Turns every entry into a hole; the length stays.
  void clear();

  uint32_t length() const { return static_cast<uint32_t>(keys_.size()); }
  uint32_t live() const { return live_; }
  bool is_live(uint32_t pos) const { return !keys_[pos].is_empty(); }
  const JsValue& key(uint32_t pos) const { return keys_[pos]; }
  const JsValue& value(uint32_t pos) const { return values_[pos]; }
  void set_value(uint32_t pos, JsValue v) { values_[pos] = std::move(v); }

 private:
  uint32_t hash(const JsValue& key) const;
  bool same(const JsValue& stored, const JsValue& probe) const;
  void rebuild(size_t capacity);

  const Interpreter* in_;
  bool with_values_;
  std::pmr::vector<JsValue> keys_;    // Empty marks a hole
  std::pmr::vector<JsValue> values_;  // Map entries only
  std::pmr::vector<uint32_t> index_;  // position + 1; 0 free, kTombstone deleted
  uint32_t used_ = 0;                 // index slots not free (tombstones included)
  uint32_t live_ = 0;
};

/// Internal::MapData and Internal::SetData.
struct CollectionSlot final : object::Internal {
  CollectionSlot(object::InternalKind k, const Interpreter& in)
      : Internal(k), entries(in, k == object::InternalKind::MapData) {}
  KeyedEntries entries;
};

/// The entries of a Map (kind MapData) or a Set (SetData) object, else null.
KeyedEntries* collection_entries(Interpreter& in, ObjId id, object::InternalKind kind);

/// map_data_set: replaces the value of a present key, else appends; nothing when the
/// object holds no Map data.
void map_data_set(Interpreter& in, ObjId id, JsValue key, JsValue value);
/// set_data_add: appends an absent value; nothing when the object holds no Set data.
void set_data_add(Interpreter& in, ObjId id, JsValue value);
/// A new Set with %Set.prototype% from canonical, distinct values.
JsValue alloc_set(Interpreter& in, std::vector<JsValue> values);

}  // namespace fenk_js_engine::interpreter

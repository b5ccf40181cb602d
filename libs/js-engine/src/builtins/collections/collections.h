#pragma once
// The storage of Map and Set: an insertion-ordered entry vector with holes where entries
// were deleted, beside a hash index from canonical key to position and a live count. Keys
// compare by SameValueZero; -0 is stored as +0. Holes are squeezed out once they outnumber
// the live entries and the open cursors together, so neither lookups nor walks pay for
// what was deleted long ago; a walk that must survive script code between its steps holds
// a cursor, which the squeeze moves to the same next entry.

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
  /// Turns the live entry at `pos` into a hole; may squeeze the holes out.
  void erase(uint32_t pos);
  /// Turns every entry into a hole; may squeeze the holes out.
  void clear();

  /// Opens a cursor at position 0; what it holds is the next position a walk reads.
  uint32_t open_cursor();
  uint32_t cursor(uint32_t c) const { return cursors_[c].pos; }
  void set_cursor(uint32_t c, uint32_t pos) { cursors_[c].pos = pos; }
  /// Allocates nothing, so a walk can close its cursor on any way out.
  void close_cursor(uint32_t c);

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
  void place(uint32_t slot);
  void squeeze_if_worth_it();

  const Interpreter* in_;
  bool with_values_;
  std::pmr::vector<JsValue> keys_;    // Empty marks a hole
  std::pmr::vector<JsValue> values_;  // Map entries only
  std::pmr::vector<uint32_t> index_;  // position + 1; 0 free, kTombstone deleted
  uint32_t used_ = 0;                 // index slots not free (tombstones included)
  uint32_t live_ = 0;
  struct Cursor {
    uint32_t pos;        // kClosed once closed
    uint32_t next_free;  // the next closed cursor to reuse, while closed
  };
  std::pmr::vector<Cursor> cursors_;
  uint32_t free_cursor_;  // the first closed cursor, or kNoCursor
  uint32_t open_cursors_ = 0;
};

/// A cursor held for the length of a native's walk, found again through the collection
/// (whose storage the walk's script calls may not keep in place) and closed at the end.
class WalkCursor {
 public:
  WalkCursor(Interpreter& in, ObjId collection, object::InternalKind kind);
  ~WalkCursor();
  WalkCursor(const WalkCursor&) = delete;
  WalkCursor& operator=(const WalkCursor&) = delete;

  /// The collection's entries, found again (null once its Set or Map data is gone).
  KeyedEntries* entries();
  /// The next position to read, the cursor moved past it; none at the end of the entries
  /// (holes included) or once the data is gone.
  std::optional<uint32_t> next();

 private:
  Interpreter& in_;
  ObjId collection_;
  object::InternalKind kind_;
  std::optional<uint32_t> id_;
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

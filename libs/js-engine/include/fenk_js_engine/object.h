#pragma once
// ObjectHeap: every object of one run. Objects are appended and never moved or freed
// before the run ends, so an ObjId stays valid for the whole run. The store offers plain
// record operations: it never calls getters or setters, never looks through proxies and
// never raises script errors; keys arrive as converted strings or symbol indices.

#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenk_js_engine/interner.h"
#include "fenk_js_engine/memory_meter.h"
#include "fenk_js_engine/object_internal.h"
#include "fenk_js_engine/object_property.h"
#include "fenk_js_engine/object_table.h"

namespace fenk_js_engine::object {

/// The prototype field of an object without prototype.
inline constexpr ObjId kNoProto = 0xFFFFFFFFu;
/// Prototype walks give up after this many objects (a cycle or an absurd chain).
inline constexpr uint32_t kMaxChainObjects = 100'000;

/// Failures of the store's fallible operations.
enum class HeapError : uint8_t {
  InvalidArrayLength,
  InvalidArrayBufferLength,
  KeyLimit,
  IndexDescriptorLimit,
};
using HeapResult = std::expected<void, HeapError>;

/// Storage that only some objects need: array elements (Empty marks a hole), element
/// overrides and private elements.
struct ObjectSide {
  explicit ObjectSide(std::pmr::memory_resource* res) : elements(res) {}
  std::pmr::vector<JsValue> elements;
  bool is_array = false;
};

/// One object record: 32 bytes, with the property table, the internal slot and the side
/// record allocated only when needed.
struct JsObject {
  PropTable* props;
  Internal* internal;
  ObjectSide* side;
  ObjId proto;               ///< kNoProto for a null prototype
  uint8_t non_extensible;    ///< [[Extensible]] is false
  uint8_t length_read_only;  ///< arrays: "length" is not writable
  uint8_t elements_state;    ///< 0 open, 1 sealed, 2 frozen
  uint8_t reserved;
  bool is_array() const { return side != nullptr && side->is_array; }
};
static_assert(sizeof(JsObject) <= 64);

class ObjectHeap {
 public:
  /// An empty store whose storage comes from `meter`; keys hash with `seed`; at most
  /// `key_limit` distinct string keys.
  ObjectHeap(memory::MemoryMeter& meter, uint64_t seed,
             uint32_t key_limit = interner::StringInterner::kDefaultLimit);
  ~ObjectHeap();
  ObjectHeap(const ObjectHeap&) = delete;
  ObjectHeap& operator=(const ObjectHeap&) = delete;

  /// Appends an empty ordinary object with prototype `proto` (kNoProto for none).
  ObjId alloc(ObjId proto);
  /// Appends an array whose elements are all present.
  ObjId alloc_array(ObjId proto, std::vector<JsValue> values);
  /// Number of objects appended so far.
  uint32_t size() const { return size_; }
  JsObject& obj(ObjId id) {
    if (id >= size_) [[unlikely]]
      bad_id(id);
    return chunks_[id >> kChunkShift][id & kChunkMask];
  }
  const JsObject& obj(ObjId id) const { return const_cast<ObjectHeap*>(this)->obj(id); }
  std::optional<ObjId> proto_of(ObjId id) const {
    ObjId p = obj(id).proto;
    return p == kNoProto ? std::nullopt : std::optional<ObjId>(p);
  }
  void set_proto(ObjId id, std::optional<ObjId> proto) { obj(id).proto = proto.value_or(kNoProto); }

  /// Attaches `slot` (made with make_internal), dropping any earlier slot.
  void set_internal(ObjId id, Internal* slot);
  /// A new slot payload allocated from the run's storage.
  template <class T, class... A>
  T* make_internal(A&&... args) {
    void* mem = res()->allocate(sizeof(T), alignof(T));
    return new (mem) T(std::forward<A>(args)...);
  }
  Internal* internal(ObjId id) const { return obj(id).internal; }
  /// The slot when it is of kind `k`, else null (checked access).
  template <class T>
  T* internal_as(ObjId id, InternalKind k) const {
    Internal* s = obj(id).internal;
    return s != nullptr && s->kind == k ? static_cast<T*>(s) : nullptr;
  }

  // String-keyed properties (text keys; only define and set create atoms).
  /// Creates or replaces an own property without checks; a replaced property keeps its
  /// place. KeyLimit when a new key cannot be interned.
  HeapResult define(ObjId id, std::string_view key, Property prop);
  /// The store's simple assignment (see the store's rules); KeyLimit when refused.
  HeapResult set(ObjId id, std::string_view key, JsValue value);
  /// The value found by lookup; undefined for an accessor or an absent key.
  JsValue get(ObjId id, std::string_view key);
  PropLookup lookup(ObjId id, std::string_view key);
  bool has(ObjId id, std::string_view key);
  bool has_own(ObjId id, std::string_view key) const;
  std::optional<JsValue> get_own(ObjId id, std::string_view key) const;
  std::optional<Property> get_own_property(ObjId id, std::string_view key) const;
  /// Removes a configurable own property; false for a non-configurable one.
  bool delete_key(ObjId id, std::string_view key);

  /// The storage of an own string-keyed property, or null; valid until the object's
  /// properties change.
  PropSlot* own_slot_mut(ObjId id, std::string_view key) {
    return own_slot_hashed(id, key, interner_.hash(key));
  }
  /// The own string-keyed property of `key` (whose interner hash is `hash`), or null.
  PropSlot* own_slot_hashed(ObjId id, std::string_view key, uint32_t hash);

  // Symbol-keyed properties.
  void define_sym(ObjId id, uint32_t sym, Property prop);
  void set_sym(ObjId id, uint32_t sym, JsValue value);
  PropLookup lookup_sym(ObjId id, uint32_t sym);
  bool has_sym(ObjId id, uint32_t sym);
  std::optional<Property> get_own_property_sym(ObjId id, uint32_t sym) const;
  bool delete_sym(ObjId id, uint32_t sym);

  // Atom-keyed fast paths (the atom comes from interner().find or intern).
  PropLookup lookup_atom(ObjId id, uint32_t atom);
  HeapResult set_atom(ObjId id, uint32_t atom, JsValue value);
  void define_atom(ObjId id, uint32_t atom, Property prop);

  /// Own string keys in property order (array indices ascending first).
  std::vector<std::string> own_keys(ObjId id) const;
  std::vector<std::string> own_enumerable_keys(ObjId id) const;
  /// Own symbol keys in insertion order.
  std::vector<uint32_t> own_symbols(ObjId id) const;
  /// The array index a key denotes (the canonical decimal text of 0 ..= 4,294,967,294).
  static std::optional<uint32_t> array_index(std::string_view key) {
    return interner::array_index(key);
  }
  /// Reorders a key list into property order.
  static std::vector<std::string> order_own_string_keys(std::vector<std::string> keys);

  interner::StringInterner& interner() { return interner_; }
  const interner::StringInterner& interner() const { return interner_; }
  std::pmr::memory_resource* res() const { return meter_; }
  uint32_t table_seed() const { return table_seed_; }

  /// Where prototype walks charge their steps (1 per 16 links).
  void set_step_counter(uint64_t* steps) { steps_ = steps; }

 private:
  static constexpr uint32_t kChunkShift = 10;
  static constexpr uint32_t kChunkMask = (1u << kChunkShift) - 1;
  [[noreturn]] static void bad_id(ObjId id);
  std::optional<uint32_t> find_atom(std::string_view key) const { return interner_.find(key); }
  const PropSlot* own_slot(ObjId id, PropKey key) const;
  PropLookup walk(ObjId id, PropKey key);
  bool walk_has(ObjId id, PropKey key);
  void put(ObjId id, PropKey key, Property prop);
  void charge_links(uint32_t links) {
    if (steps_ != nullptr) *steps_ += links / 16;
  }
  std::vector<uint32_t> ordered_atoms(ObjId id, bool enumerable_only) const;

  memory::MemoryMeter* meter_;
  interner::StringInterner interner_;
  std::pmr::vector<JsObject*> chunks_;
  uint32_t size_ = 0;
  uint32_t table_seed_;
  uint64_t* steps_ = nullptr;
};

}  // namespace fenk_js_engine::object

#pragma once
// ObjectHeap: every object of one run. Objects are appended and never moved or freed
// before the run ends, so an ObjId stays valid for the whole run. The store offers plain
// record operations: it never calls getters or setters, never looks through proxies and
// never raises script errors; keys arrive as converted strings or symbol indices.

#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fenk_js_engine/element_vec.h"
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

/// The largest ArrayBuffer, at creation and as a maximum byte length (1 GiB).
inline constexpr uint64_t kMaxArrayBufferBytes = 1'073'741'824;

/// What typed_array_info reports: kind 12 means "not a typed array" (the other fields then
/// mean nothing).
struct TypedArrayInfo {
  uint64_t byte_offset = 0;
  uint64_t length = 0;
  ObjId buffer = 0;
  uint8_t kind = 12;
};

/// One class private element of an object: a field's value, a method's function record,
/// or an accessor's getter and setter records (each optional).
struct PrivateElement {
  enum class Kind : uint8_t { Field, Method, Accessor };
  Kind kind = Kind::Field;
  JsValue value;                   ///< Field
  uint32_t method = 0;             ///< Method
  std::optional<uint32_t> getter;  ///< Accessor
  std::optional<uint32_t> setter;  ///< Accessor

  static PrivateElement field(JsValue v) { return {Kind::Field, std::move(v), 0, {}, {}}; }
  static PrivateElement method_of(uint32_t f) { return {Kind::Method, JsValue(), f, {}, {}}; }
  static PrivateElement accessor(std::optional<uint32_t> get, std::optional<uint32_t> set) {
    return {Kind::Accessor, JsValue(), 0, get, set};
  }
};

/// Array lengths and element indices stay below this bound (lengths may equal it).
inline constexpr uint32_t kMaxArrayLength = 1'048'576;
/// An array holds at most this many element overrides.
inline constexpr uint32_t kMaxElementOverrides = 1'048'576;

/// Storage that few arrays and objects need: element overrides (accessor elements and
/// elements whose attributes differ from the array's state; their element slot is always a
/// hole), class private elements, and the internal slot of an object that also has a side
/// record.
struct SideExtra {
  explicit SideExtra(std::pmr::memory_resource* res) : overrides(res), private_elements(res) {}
  std::pmr::unordered_map<uint32_t, Property> overrides;
  /// (private name id, element) in the order they were added; at most one per id.
  std::pmr::vector<std::pair<uint32_t, PrivateElement>> private_elements;
  Internal* internal = nullptr;
};

/// Makes room for `size` elements before a write that grows an array to that size. An
/// array grown one element at a time takes half again its capacity each time (doubling
/// would leave up to half of a finished array's slots unused, and every array is kept).
inline void reserve_elements(ElementVec& elements, size_t size) {
  size_t cap = elements.capacity();
  if (size <= cap) return;
  size_t grown = cap < 4 ? 4 : cap + cap / 2;
  elements.reserve(size > grown ? size : grown);
}

/// Storage that only some objects need: array elements (Empty marks a hole), and the rarely
/// used overrides and private elements, allocated on their first use. An object that has a
/// side record keeps its internal slot in the side's extra record (few objects have both:
/// every array has a side record and no slot, so the slot's word is not in every side).
struct ObjectSide {
  explicit ObjectSide(std::pmr::memory_resource* res) : elements(res) {}
  ElementVec elements;
  SideExtra* extra = nullptr;
  bool has_overrides() const { return extra != nullptr && !extra->overrides.empty(); }
};
static_assert(sizeof(ObjectSide) == 40);

/// One object record: 24 bytes. The property table is allocated only when needed; one
/// pointer serves the internal slot and the side record: it is the internal slot itself
/// while the object has no side record, and the side record (which then holds the slot)
/// once it has one. Most objects have neither, so neither costs a word of their own.
struct JsObject {
  /// Bits of `layout`.
  static constexpr uint8_t kHasSide = 1;
  static constexpr uint8_t kHasInternal = 2;
  static constexpr uint8_t kIsArray = 4;

  PropTable* props;
  void* ext;                 ///< see above; read through side() and internal()
  ObjId proto;               ///< kNoProto for a null prototype
  uint8_t non_extensible;    ///< [[Extensible]] is false
  uint8_t length_read_only;  ///< arrays: "length" is not writable
  uint8_t elements_state;    ///< 0 open, 1 sealed, 2 frozen
  uint8_t layout;            ///< kHasSide | kHasInternal | kIsArray

  bool is_array() const { return (layout & kIsArray) != 0; }
  bool has_internal() const { return (layout & kHasInternal) != 0; }
  ObjectSide* side() const {
    return (layout & kHasSide) != 0 ? static_cast<ObjectSide*>(ext) : nullptr;
  }
  Internal* internal() const {
    if ((layout & kHasInternal) == 0) return nullptr;
    return (layout & kHasSide) != 0 ? static_cast<ObjectSide*>(ext)->extra->internal
                                    : static_cast<Internal*>(ext);
  }
};
static_assert(sizeof(JsObject) == 24);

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
  /// Appends an array from slots; Empty values are holes.
  ObjId alloc_array_holes(ObjId proto, std::vector<JsValue> slots);
  /// Appends an array of `length` holes; the length is converted without calling script
  /// code and must be an exact integer of at most kMaxArrayLength.
  std::expected<ObjId, HeapError> alloc_array_with_length(ObjId proto, const JsValue& length);

  // Array elements (objects made by the alloc_array family). On other objects the element
  // operations change nothing and report success.
  /// The dense length; 0 for a non-array.
  uint32_t array_len(ObjId id) const {
    const JsObject& o = obj(id);
    return o.is_array() ? static_cast<uint32_t>(o.side()->elements.size()) : 0;
  }
  /// Sets the length, stopping above the first element that may not be removed; the length
  /// reached, or InvalidArrayLength above kMaxArrayLength.
  std::expected<uint32_t, HeapError> array_resize_length(ObjId id, uint32_t n);
  /// Stores a present element (the index must have no override), growing with holes.
  HeapResult array_define_element(ObjId id, uint32_t index, JsValue value);
  /// Stores an element override, making the element slot a hole.
  HeapResult array_define_override(ObjId id, uint32_t index, Property prop);
  void array_clear_override(ObjId id, uint32_t index);
  /// The element's own property: its override, or a present element with the attributes
  /// of the array's state; none for a hole without override.
  std::optional<Property> array_index_descriptor(ObjId id, uint32_t index) const;
  /// The length conversion of array "length" writes: no script code runs; InvalidArrayLength
  /// for anything but an exact integer of at most kMaxArrayLength.
  static std::expected<uint32_t, HeapError> to_array_length(const JsValue& v);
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
  void set_proto(ObjId id, std::optional<ObjId> proto) {
    obj(id).proto = proto.value_or(kNoProto);
    note_proto(obj(id).proto);
  }
  /// Whether some object has ever been given a proxy, a typed array or a String wrapper as
  /// its prototype. Until then every prototype walk may stay in the store; afterwards the
  /// interpreter checks each walk for such a link, where the exotic object's own rules apply.
  bool exotic_protos() const { return exotic_protos_; }
  /// Whether a prototype link to `id` needs those rules: a proxy, a typed array, or a
  /// String wrapper (its indices and "length" are not in its table).
  bool is_exotic_link(ObjId id) const {
    const Internal* s = obj(id).internal();
    if (s == nullptr) return false;
    if (s->kind == InternalKind::PrimitiveWrapper) {
      return static_cast<const PrimitiveWrapperSlot*>(s)->value.is_string();
    }
    return s->kind == InternalKind::Proxy || s->kind == InternalKind::TypedArray;
  }

  /// Attaches `slot` (made with make_internal), dropping any earlier slot.
  void set_internal(ObjId id, Internal* slot);
  /// A new slot payload allocated from the run's storage.
  template <class T, class... A>
  T* make_internal(A&&... args) {
    void* mem = res()->allocate(sizeof(T), alignof(T));
    return new (mem) T(std::forward<A>(args)...);
  }
  Internal* internal(ObjId id) const { return obj(id).internal(); }
  /// The slot when it is of kind `k`, else null (checked access).
  template <class T>
  T* internal_as(ObjId id, InternalKind k) const {
    Internal* s = obj(id).internal();
    return s != nullptr && s->kind == k ? static_cast<T*>(s) : nullptr;
  }

  /// Gives an object without properties room for `n` of them, so that defining that many
  /// never regrows its table; an object that already has a table is left alone.
  void reserve_props(ObjId id, uint32_t n);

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
    auto atom = interner_.find(key);
    return atom ? own_slot_atom(id, *atom) : nullptr;
  }
  /// The own property of `atom` in the ordinary table, or null.
  PropSlot* own_slot_atom(ObjId id, uint32_t atom);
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
  /// As lookup_atom, also telling how many prototype links the walk followed.
  PropLookup lookup_atom_walked(ObjId id, uint32_t atom, uint32_t& links);
  HeapResult set_atom(ObjId id, uint32_t atom, JsValue value);
  /// set_atom for an ordinary object (not an array) known to lack `atom`: appends the
  /// property unless the object is not extensible.
  void add_absent_atom(ObjId id, uint32_t atom, JsValue value);
  /// True when the store's walk for `atom` from `id` can only end absent or at a writable
  /// data property, charging no step: no property of `atom` has ever been an accessor or
  /// read-only anywhere in the store, the key is neither an array index nor "length" (which
  /// arrays answer from their elements), and the chain above `id` ends within 15 links.
  bool walk_finds_no_guard(ObjId id, uint32_t atom) const;
  /// walk_finds_no_guard for an atom the caller knows is neither an array index nor
  /// "length" (a name written after a dot, other than "length").
  bool chain_finds_no_guard(ObjId id, uint32_t atom) const {
    if (atom < guarded_.size() && guarded_[atom] != 0) return false;
    ObjId cur = id;
    for (uint32_t links = 0; links < 16; ++links) {
      cur = obj(cur).proto;
      if (cur == kNoProto) return true;
    }
    return false;
  }
  void define_atom(ObjId id, uint32_t atom, Property prop);

  /// Own string keys in property order (array indices ascending first).
  std::vector<std::string> own_keys(ObjId id) const;
  std::vector<std::string> own_enumerable_keys(ObjId id) const;
  /// Own symbol keys in insertion order.
  std::vector<uint32_t> own_symbols(ObjId id) const;
  /// The atoms of the property table's string keys (all, or the enumerable ones) in
  /// property order: array indices ascending first, then insertion order. Array elements
  /// are not in the table and not listed.
  std::vector<uint32_t> ordered_atoms(ObjId id, bool enumerable_only) const;
  /// The array index a key denotes (the canonical decimal text of 0 ..= 4,294,967,294).
  static std::optional<uint32_t> array_index(std::string_view key) {
    return interner::array_index(key);
  }
  /// Reorders a key list into property order.
  static std::vector<std::string> order_own_string_keys(std::vector<std::string> keys);

  // Class private elements (never removed; a field's value may change).
  /// Adds the element unless the object already holds one under `name_id`; whether added.
  bool private_add(ObjId id, uint32_t name_id, PrivateElement element);
  /// A copy of the element under `name_id`, if any.
  std::optional<PrivateElement> private_get(ObjId id, uint32_t name_id) const;
  /// The element under `name_id` in place, or null; valid until the object's next private
  /// element is added.
  PrivateElement* private_find(ObjId id, uint32_t name_id);
  /// Replaces a private field's value; false (nothing changed) when `name_id` is absent or
  /// names a method or an accessor.
  bool private_field_set(ObjId id, uint32_t name_id, JsValue value);

  // Integrity levels (they only ever tighten).
  /// [[PreventExtensions]]: false, changing nothing, for a typed array over a resizable
  /// buffer, whose length can still change; else the object becomes non-extensible.
  bool prevent_extensions(ObjId id);
  /// SetIntegrityLevel sealed: not extensible, every own property non-configurable.
  void seal(ObjId id);
  /// SetIntegrityLevel frozen: sealed, and every data property read-only.
  void freeze(ObjId id);
  /// TestIntegrityLevel on the stored record (private elements and slots do not count).
  bool is_sealed(ObjId id) const;
  bool is_frozen(ObjId id) const;

  // Proxies (the interpreter runs their traps; the store only keeps the two values).
  /// Appends a proxy object: no prototype, extensible, empty, with its target and handler.
  ObjId alloc_proxy(JsValue target, JsValue handler);
  /// The target and handler of a live proxy; none for a revoked proxy or another object.
  std::optional<std::pair<JsValue, JsValue>> proxy_parts(ObjId id) const;
  /// Drops a proxy's target and handler; anything else, or a revoked proxy, stays as it is.
  void revoke_proxy(ObjId id);

  // ArrayBuffers and the views over them.
  /// A fixed-length buffer of `size` zero bytes; InvalidArrayBufferLength above 1 GiB (no
  /// object is made).
  std::expected<ObjId, HeapError> alloc_array_buffer(std::optional<ObjId> proto, uint64_t size);
  /// A resizable buffer of `size` zero bytes with maximum `max`; InvalidArrayBufferLength
  /// when max < size or max > 1 GiB.
  std::expected<ObjId, HeapError> alloc_resizable_array_buffer(std::optional<ObjId> proto,
                                                               uint64_t size, uint64_t max);
  /// Grows (with zero bytes) or truncates a resizable, attached buffer; false, changing
  /// nothing, for anything else. The caller checks the maximum.
  bool resize_array_buffer(ObjId id, uint64_t new_size);
  /// None for a non-buffer, 0 for a detached buffer, else the byte length.
  std::optional<uint64_t> array_buffer_len(ObjId id) const;
  /// The bytes of an attached buffer; none for a non-buffer or a detached one.
  std::optional<std::span<const uint8_t>> array_buffer_bytes(ObjId id) const;
  std::optional<std::span<uint8_t>> array_buffer_bytes_mut(ObjId id);
  /// The maximum byte length of a resizable buffer; none otherwise.
  std::optional<uint64_t> array_buffer_max_byte_len(ObjId id) const;
  /// A typed array over `buffer` (arguments unchecked: the constructors validate them).
  ObjId alloc_typed_array(std::optional<ObjId> proto, ObjId buffer, uint64_t byte_offset,
                          std::optional<uint64_t> fixed_length, uint8_t kind);
  /// A DataView over `buffer` (arguments unchecked).
  ObjId alloc_data_view(std::optional<ObjId> proto, ObjId buffer, uint64_t byte_offset,
                        std::optional<uint64_t> byte_length);
  /// Offset, current length, buffer and kind of a typed array (kind 12 for other objects).
  TypedArrayInfo typed_array_info(ObjId id) const;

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
  /// A string key as the walks see it: its atom (kNotIndex when it was never interned),
  /// its array index (kNotIndex when none) and whether it is "length".
  struct KeyInfo {
    uint32_t atom;
    uint32_t index;
    bool is_length;
  };
  KeyInfo key_info(std::string_view key) const;
  KeyInfo atom_info(uint32_t atom) const {
    return {atom, interner_.array_index_of(atom), interner_.text(atom) == "length"};
  }
  /// The element layer of an array: the own property a key names there, or none when the
  /// ordinary table decides (non-arrays, other keys, holes without override).
  std::optional<Property> element_property(const JsObject& o, const KeyInfo& k) const;
  PropLookup walk_key(ObjId id, const KeyInfo& k, uint32_t* links = nullptr);
  bool walk_has_key(ObjId id, const KeyInfo& k);
  HeapResult array_set(ObjId id, const KeyInfo& k, JsValue value);
  bool array_delete(ObjId id, const KeyInfo& k, bool& handled);
  HeapResult array_define(ObjId id, const KeyInfo& k, Property prop, bool& handled);
  ObjectSide* make_side(ObjId id);
  std::optional<uint32_t> find_atom(std::string_view key) const { return interner_.find(key); }
  const PropSlot* own_slot(ObjId id, PropKey key) const;
  PropLookup walk(ObjId id, PropKey key);
  bool walk_has(ObjId id, PropKey key);
  void put(ObjId id, PropKey key, Property prop);
  /// Records that a property of `key` has become an accessor or read-only (see
  /// walk_finds_no_guard); symbols are not tracked.
  void note_attrs(PropKey key, uint8_t attrs) {
    if (is_symbol_key(key) || (attrs & (kAccessor | kWritable)) == kWritable) return;
    if (key >= guarded_.size()) guarded_.resize(size_t{key} + 1, 0);
    guarded_[key] = 1;
  }
  void note_proto(ObjId proto) {
    if (proto != kNoProto && is_exotic_link(proto)) exotic_protos_ = true;
  }
  void charge_links(uint32_t links) {
    if (steps_ != nullptr) *steps_ += links / 16;
  }
  /// One step per 16 table slots or elements looked at in a pass over them (listing keys,
  /// whichever of them end up listed; setting or testing an integrity level).
  void charge_scan(uint64_t items) const {
    if (steps_ != nullptr) *steps_ += items / 16;
  }
  /// One step per element slot made or dropped when dense storage is resized (a length
  /// set or defined, a write or definition past the end: the holes it leaves, an array
  /// made by length).
  /// The slots are written at memory speed, far below a step's cost, but the rule charges
  /// every element: the next step's check then answers the ceiling and the cancel flag.
  void charge_elements(uint64_t slots) const {
    if (steps_ != nullptr) *steps_ += slots;
  }
  ObjectSide& side_of(ObjId id);
  SideExtra& extra_of(ObjectSide& side);

  memory::MemoryMeter* meter_;
  interner::StringInterner interner_;
  std::pmr::vector<JsObject*> chunks_;
  uint32_t size_ = 0;
  uint32_t table_seed_;
  uint64_t* steps_ = nullptr;
  bool exotic_protos_ = false;
  /// Per atom, 1 once some property of it has been an accessor or read-only (never reset).
  std::pmr::vector<uint8_t> guarded_;
};

}  // namespace fenk_js_engine::object

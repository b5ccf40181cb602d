/*
 * Stores objects in fixed-size chunks addressed by id and answers property reads, writes, deletes
 * and listings on them. A string key is resolved to an atom, an array index or both; arrays try
 * their element storage first and fall back to the property table, while symbols go straight to
 * the table. Own-property calls look at one object, and the walk functions repeat that lookup
 * along the prototype links, charging for the links followed. Writes append to or update the
 * table, which may move its slots, so slot pointers are short-lived. One table seed serves every
 * find and append here.
 */
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "fenk_js_engine/object.h"

namespace fenk_js_engine::object {

namespace {

Property slot_property(const PropSlot& s) {
  if ((s.attrs() & kAccessor) != 0) {
    return Property::accessor(accessor_getter(s), accessor_setter(s),
                              (s.attrs() & kEnumerable) != 0, (s.attrs() & kConfigurable) != 0);
  }
  return Property::data_attrs(s.value, s.attrs());
}

// The value is copied out of the slot, so the result stays usable after the table is rebuilt.
PropLookup slot_lookup(const PropSlot& s) {
  PropLookup r;
  if ((s.attrs() & kAccessor) != 0) {
    r.kind = PropLookup::Kind::Accessor;
    r.getter = accessor_getter(s);
    r.setter = accessor_setter(s);
  } else {
    r.kind = PropLookup::Kind::Data;
    r.value = s.value;
    r.writable = (s.attrs() & kWritable) != 0;
  }
  return r;
}

// Counterpart of slot_property: an accessor's two functions are packed into the single value a
// slot has room for.
JsValue slot_value(const Property& p) {
  return p.is_accessor() ? pack_accessor(p.getter, p.setter) : p.value;
}

}  // namespace

// The table seed is bits 17 to 48 of the seed with the lowest bit forced on, so it is never zero.
// It must stay fixed once a table has an index, since find probes from the hash that append used.
ObjectHeap::ObjectHeap(memory::MemoryMeter& meter, uint64_t seed, uint32_t key_limit)
    : meter_(&meter),
      interner_(&meter, seed, key_limit),
      chunks_(&meter),
      table_seed_(static_cast<uint32_t>(seed >> 17) | 1u),
      guarded_(&meter) {}

ObjectHeap::~ObjectHeap() {
  // Property tables, side records and strings live in the meter, which releases them
  // wholesale; only slot payloads may hold other resources.
  for (uint32_t id = 0; id < size_; ++id) {
    JsObject& o = obj(id);
    if (Internal* slot = o.internal()) slot->~Internal();
  }
}

void ObjectHeap::bad_id(ObjId id) {
  std::fprintf(stderr, "fenk_js_engine: object id %u names no object\n", id);
  std::abort();
}

ObjId ObjectHeap::alloc(ObjId proto) {
  // Low bits of zero mean that the last chunk is full or that none exists yet.
  if ((size_ & kChunkMask) == 0) {
    // Room for the pointer is made first, so push_back has no need to grow once the chunk is
    // allocated.
    chunks_.reserve(chunks_.size() + 1);
    void* mem = meter_->allocate_lasting(sizeof(JsObject) << kChunkShift);
    chunks_.push_back(static_cast<JsObject*>(mem));
  }
  ObjId id = size_;
  // Growing chunks_ moves only the chunk pointers. The objects stay put, so a JsObject reference
  // remains valid across later calls to alloc.
  chunks_[id >> kChunkShift][id & kChunkMask] = JsObject{nullptr, nullptr, proto, 0, 0, 0, 0};
  ++size_;
  note_proto(proto);
  return id;
}

void ObjectHeap::reserve_props(ObjId id, uint32_t n) {
  JsObject& o = obj(id);
  // Without it the first append makes a table of four slots; the size asked for is smaller
  // below four and spares the regrowth above it.
  if (o.props != nullptr || n == 0) return;
  // Most objects reserve a few slots: their table comes straight from the meter.
  if (n <= PropTable::kLinearLimit) {
    // The small table gets exactly n slots. If more properties arrive than were reserved, append
    // moves them to a larger table.
    o.props = table::make_small_in(meter_->allocate_small(table::small_bytes(n)), n);
    return;
  }
  o.props = table::make(meter_, n, table_seed_);
}

// Repeated calls return the same record. Before the first one, ext holds the Internal pointer
// directly or null; afterwards it holds the side record.
ObjectSide* ObjectHeap::make_side(ObjId id) {
  JsObject& o = obj(id);
  if (ObjectSide* side = o.side()) return side;
  // Must be read before ext is overwritten below, or the internal slot would be lost.
  Internal* slot = o.internal();
  void* mem = meter_->allocate(sizeof(ObjectSide), alignof(ObjectSide));
  auto* side = new (mem) ObjectSide(meter_);
  // The slot the pointer held moves into the side's extra record.
  if (slot != nullptr) extra_of(*side).internal = slot;
  // The pointer and the kHasSide bit change together, because the bit tells what ext points to.
  obj(id).ext = side;
  obj(id).layout |= JsObject::kHasSide;
  return side;
}

// Each array gets its side record here, before any use, which is why other code dereferences
// side() after is_array() without a null check.
ObjId ObjectHeap::alloc_array(ObjId proto, std::vector<JsValue> values) {
  ObjId id = alloc(proto);
  ObjectSide* side = make_side(id);
  obj(id).layout |= JsObject::kIsArray;
  side->elements.reserve(values.size());
  for (JsValue& v : values) side->elements.push_back(std::move(v));
  return id;
}

// A hole is an entry holding the empty JsValue, so holes need no treatment of their own when they
// are moved in.
ObjId ObjectHeap::alloc_array_holes(ObjId proto, std::vector<JsValue> slots) {
  return alloc_array(proto, std::move(slots));
}

std::expected<ObjId, HeapError> ObjectHeap::alloc_array_with_length(ObjId proto,
                                                                    const JsValue& length) {
  // The length is checked before anything is allocated, so a bad length leaves no object behind.
  auto n = to_array_length(length);
  if (!n) return std::unexpected(n.error());
  ObjId id = alloc_array(proto, {});
  // Charged before the resize, so a huge length is accounted for before its memory is requested. A
  // length of 3 yields three empty entries, which read as holes.
  charge_elements(*n);
  obj(id).side()->elements.resize(*n, JsValue::empty());
  return id;
}

// kNotIndex stands for both "no atom" and "no index". For example, "7" that was never interned
// gives no atom but index 7, so an array element can be found without interning its key.
ObjectHeap::KeyInfo ObjectHeap::key_info(std::string_view key) const {
  KeyInfo k{interner::kNotIndex, interner::kNotIndex, key == "length"};
  if (auto atom = interner_.find(key)) return {*atom, interner_.array_index_of(*atom), k.is_length};
  if (auto idx = array_index(key)) k.index = *idx;
  return k;
}

void ObjectHeap::set_internal(ObjId id, Internal* slot) {
  JsObject& o = obj(id);
  // The old payload is destroyed before the new one is stored, so slot must not be the pointer
  // already held.
  if (Internal* old = o.internal()) old->~Internal();
  if (ObjectSide* side = o.side()) {
    // Clearing a slot on a side without an extra record skips extra_of, which would otherwise
    // allocate one just to hold null.
    if (slot != nullptr || side->extra != nullptr) extra_of(*side).internal = slot;
  } else {
    o.ext = slot;
  }
  if (slot != nullptr) {
    o.layout |= JsObject::kHasInternal;
  } else {
    o.layout &= static_cast<uint8_t>(~JsObject::kHasInternal);
  }
}

// The pointer is good only until the next append or remove on this object, as either may rebuild
// the table.
const PropSlot* ObjectHeap::own_slot(ObjId id, PropKey key) const {
  const PropTable* t = obj(id).props;
  uint32_t pos = table::find(t, key, table_seed_);
  return pos == table::kNotFound ? nullptr : &t->slots()[pos];
}

PropSlot* ObjectHeap::own_slot_atom(ObjId id, uint32_t atom) {
  PropTable* t = obj(id).props;
  uint32_t pos = table::find(t, atom_key(atom), table_seed_);
  return pos == table::kNotFound ? nullptr : &t->slots()[pos];
}

// The hash must be the interner's own hash of the key. A string that was never interned cannot be
// a table key, so the table is not searched for it.
PropSlot* ObjectHeap::own_slot_hashed(ObjId id, std::string_view key, uint32_t hash) {
  auto atom = interner_.find_hashed(key, hash);
  if (!atom) return nullptr;
  PropTable* t = obj(id).props;
  uint32_t pos = table::find(t, atom_key(*atom), table_seed_);
  return pos == table::kNotFound ? nullptr : &t->slots()[pos];
}

// Creates or overwrites without consulting the old attributes or non_extensible; set_atom is the
// path that honours them.
void ObjectHeap::put(ObjId id, PropKey key, Property prop) {
  JsObject& o = obj(id);
  uint32_t pos = table::find(o.props, key, table_seed_);
  note_attrs(key, prop.attrs);
  if (pos != table::kNotFound) {
    PropSlot& s = o.props->slots()[pos];
    s.set_attrs(prop.attrs);
    s.value = slot_value(prop);
    return;
  }
  JsValue v = slot_value(prop);
  table::append(meter_, o.props, key, prop.attrs, std::move(v), table_seed_);
  // The mark lets ordered_atoms skip sorting for tables that never held an index key. Symbols are
  // excluded first because their keys are not atoms.
  if (!is_symbol_key(key) && interner_.array_index_of(key) != interner::kNotIndex) {
    o.props->mark_index_keys();
  }
}

// Symbols never name array elements, so their loop searches only the tables; string keys go to
// walk_key.
PropLookup ObjectHeap::walk(ObjId id, PropKey key) {
  if (is_symbol_key(key)) {
    ObjId cur = id;
    for (uint32_t visited = 1;; ++visited) {
      const JsObject& o = obj(cur);
      uint32_t pos = table::find(o.props, key, table_seed_);
      if (pos != table::kNotFound) {
        // visited counts objects and the charge counts links: a hit on the prototype's prototype
        // has visited 3 and charges 2.
        charge_links(visited - 1);
        return slot_lookup(o.props->slots()[pos]);
      }
      // The cap ends the walk even if the prototype links form a cycle; reaching it counts as not
      // found.
      if (visited == kMaxChainObjects || o.proto == kNoProto) {
        charge_links(visited - 1);
        return PropLookup{};
      }
      cur = o.proto;
    }
  }
  return walk_key(id, atom_info(key));
}

// An optional links pointer receives the number of links followed, whether the key is found or
// not.
PropLookup ObjectHeap::walk_key(ObjId id, const KeyInfo& k, uint32_t* links) {
  ObjId cur = id;
  for (uint32_t visited = 1;; ++visited) {
    // Updated on each round, so it is correct at every return below.
    if (links != nullptr) *links = visited - 1;
    const JsObject& o = obj(cur);
    if (o.is_array()) {
      // Elements are asked before the table, so an array's own element hides anything further
      // along the chain.
      if (auto p = element_property(o, k)) {
        charge_links(visited - 1);
        PropLookup r;
        if (p->is_accessor()) {
          r.kind = PropLookup::Kind::Accessor;
          r.getter = std::move(p->getter);
          r.setter = std::move(p->setter);
        } else {
          r.kind = PropLookup::Kind::Data;
          r.value = std::move(p->value);
          r.writable = p->writable();
        }
        return r;
      }
    }
    // A key with an index but no atom can match only array elements, yet the walk must go on,
    // since a prototype may be an array.
    if (k.atom != interner::kNotIndex) {
      uint32_t pos = table::find(o.props, atom_key(k.atom), table_seed_);
      if (pos != table::kNotFound) {
        charge_links(visited - 1);
        return slot_lookup(o.props->slots()[pos]);
      }
    }
    if (visited == kMaxChainObjects || o.proto == kNoProto) {
      charge_links(visited - 1);
      return PropLookup{};
    }
    cur = o.proto;
  }
}

bool ObjectHeap::walk_has(ObjId id, PropKey key) {
  if (!is_symbol_key(key)) return walk_has_key(id, atom_info(key));
  ObjId cur = id;
  for (uint32_t visited = 1;; ++visited) {
    const JsObject& o = obj(cur);
    if (table::find(o.props, key, table_seed_) != table::kNotFound) {
      charge_links(visited - 1);
      return true;
    }
    if (visited == kMaxChainObjects || o.proto == kNoProto) {
      charge_links(visited - 1);
      return false;
    }
    cur = o.proto;
  }
}

bool ObjectHeap::walk_has_key(ObjId id, const KeyInfo& k) {
  ObjId cur = id;
  for (uint32_t visited = 1;; ++visited) {
    const JsObject& o = obj(cur);
    if ((o.is_array() && element_property(o, k)) ||
        (k.atom != interner::kNotIndex &&
         table::find(o.props, atom_key(k.atom), table_seed_) != table::kNotFound)) {
      charge_links(visited - 1);
      return true;
    }
    if (visited == kMaxChainObjects || o.proto == kNoProto) {
      charge_links(visited - 1);
      return false;
    }
    cur = o.proto;
  }
}

HeapResult ObjectHeap::define(ObjId id, std::string_view key, Property prop) {
  if (obj(id).is_array()) {
    bool handled = false;
    // prop is passed without being moved because the table path still needs it when array_define
    // leaves handled false.
    HeapResult r = array_define(id, key_info(key), prop, handled);
    if (handled) return r;
  }
  auto atom = interner_.find(key);
  // Interning waits until the array path has declined, so keys handled as elements do not count
  // against the key limit.
  if (!atom) atom = interner_.intern_hashed(key, interner_.hash(key));
  if (!atom) return std::unexpected(HeapError::KeyLimit);
  put(id, atom_key(*atom), std::move(prop));
  return {};
}

void ObjectHeap::define_atom(ObjId id, uint32_t atom, Property prop) {
  if (obj(id).is_array()) {
    bool handled = false;
    (void)array_define(id, atom_info(atom), prop, handled);
    if (handled) return;
  }
  put(id, atom_key(atom), std::move(prop));
}

// Writes with assignment rules on the object itself, without looking at prototypes. Success does
// not mean the value was stored: read-only properties, accessors and non-extensible objects ignore
// the write quietly.
HeapResult ObjectHeap::set_atom(ObjId id, uint32_t atom, JsValue value) {
  JsObject& o = obj(id);
  if (o.is_array()) {
    KeyInfo k = atom_info(atom);
    if (k.is_length || k.index != interner::kNotIndex) return array_set(id, k, std::move(value));
  }
  uint32_t pos = table::find(o.props, atom_key(atom), table_seed_);
  if (pos != table::kNotFound) {
    PropSlot& s = o.props->slots()[pos];
    // The mask demands kWritable set and kAccessor clear in one comparison; an accessor's packed
    // functions must not be overwritten by a plain value.
    if ((s.attrs() & (kAccessor | kWritable)) == kWritable) s.value = std::move(value);
    return {};
  }
  if (o.non_extensible) return {};
  table::append(meter_, o.props, atom_key(atom), kWEC, std::move(value), table_seed_);
  if (interner_.array_index_of(atom) != interner::kNotIndex) o.props->mark_index_keys();
  return {};
}

// The atom must not be in the table already, because append does not look for duplicates and would
// add a second slot with the same key.
void ObjectHeap::add_absent_atom(ObjId id, uint32_t atom, JsValue value) {
  JsObject& o = obj(id);
  if (o.non_extensible) return;
  table::append(meter_, o.props, atom_key(atom), kWEC, std::move(value), table_seed_);
  if (interner_.array_index_of(atom) != interner::kNotIndex) o.props->mark_index_keys();
}

// Index keys and "length" answer false at once, since an array on the chain may serve them outside
// its table.
bool ObjectHeap::walk_finds_no_guard(ObjId id, uint32_t atom) const {
  if (interner_.array_index_of(atom) != interner::kNotIndex || interner_.text(atom) == "length")
    return false;
  // Within 15 links the walk charges no step (1 per 16 links).
  return chain_finds_no_guard(id, atom);
}

HeapResult ObjectHeap::set(ObjId id, std::string_view key, JsValue value) {
  if (obj(id).is_array()) {
    KeyInfo k = key_info(key);
    if (k.is_length || k.index != interner::kNotIndex) return array_set(id, k, std::move(value));
  }
  if (auto atom = interner_.find(key)) return set_atom(id, *atom, std::move(value));
  // Tested before interning, so a write that will be ignored does not use up a key.
  if (obj(id).non_extensible) return {};
  auto atom = interner_.intern_hashed(key, interner_.hash(key));
  if (!atom) return std::unexpected(HeapError::KeyLimit);
  return set_atom(id, *atom, std::move(value));
}

// Does not run getters: an accessor and a missing property both give the default JsValue.
JsValue ObjectHeap::get(ObjId id, std::string_view key) {
  PropLookup r = lookup(id, key);
  return r.kind == PropLookup::Kind::Data ? std::move(r.value) : JsValue();
}

PropLookup ObjectHeap::lookup(ObjId id, std::string_view key) {
  KeyInfo k = key_info(key);
  // No table can hold a string that was never interned, and without an index no element can match,
  // so the chain is not walked or charged.
  if (k.atom == interner::kNotIndex && k.index == interner::kNotIndex) return PropLookup{};
  return walk_key(id, k);
}

PropLookup ObjectHeap::lookup_atom(ObjId id, uint32_t atom) { return walk(id, atom_key(atom)); }

PropLookup ObjectHeap::lookup_atom_walked(ObjId id, uint32_t atom, uint32_t& links) {
  return walk_key(id, atom_info(atom), &links);
}

bool ObjectHeap::has(ObjId id, std::string_view key) {
  KeyInfo k = key_info(key);
  if (k.atom == interner::kNotIndex && k.index == interner::kNotIndex) return false;
  return walk_has_key(id, k);
}

bool ObjectHeap::has_own(ObjId id, std::string_view key) const {
  const JsObject& o = obj(id);
  if (o.is_array() && element_property(o, key_info(key))) return true;
  auto atom = find_atom(key);
  return atom && own_slot(id, atom_key(*atom)) != nullptr;
}

// An accessor gives nullopt, the same as an absent key; get_own_property tells the two apart.
std::optional<JsValue> ObjectHeap::get_own(ObjId id, std::string_view key) const {
  const JsObject& o = obj(id);
  if (o.is_array()) {
    if (auto p = element_property(o, key_info(key))) {
      if (p->is_accessor()) return std::nullopt;
      return std::move(p->value);
    }
  }
  auto atom = find_atom(key);
  if (!atom) return std::nullopt;
  const PropSlot* s = own_slot(id, atom_key(*atom));
  if (s == nullptr || (s->attrs() & kAccessor) != 0) return std::nullopt;
  return s->value;
}

std::optional<Property> ObjectHeap::get_own_property(ObjId id, std::string_view key) const {
  const JsObject& o = obj(id);
  if (o.is_array()) {
    if (auto p = element_property(o, key_info(key))) return p;
  }
  auto atom = find_atom(key);
  if (!atom) return std::nullopt;
  const PropSlot* s = own_slot(id, atom_key(*atom));
  if (s == nullptr) return std::nullopt;
  return slot_property(*s);
}

// Deleting an absent key succeeds. In the table, only a slot without kConfigurable gives false.
bool ObjectHeap::delete_key(ObjId id, std::string_view key) {
  JsObject& o = obj(id);
  if (o.is_array()) {
    bool handled = false;
    bool r = array_delete(id, key_info(key), handled);
    if (handled) return r;
  }
  auto atom = find_atom(key);
  if (!atom) return true;
  uint32_t pos = table::find(o.props, atom_key(*atom), table_seed_);
  if (pos == table::kNotFound) return true;
  if ((o.props->slots()[pos].attrs() & kConfigurable) == 0) return false;
  // This may compact the table and replace o.props, so pos and earlier slot pointers are stale
  // afterwards.
  table::remove(meter_, o.props, pos, table_seed_);
  return true;
}

void ObjectHeap::define_sym(ObjId id, uint32_t sym, Property prop) {
  put(id, symbol_key(sym), std::move(prop));
}

void ObjectHeap::set_sym(ObjId id, uint32_t sym, JsValue value) {
  JsObject& o = obj(id);
  uint32_t pos = table::find(o.props, symbol_key(sym), table_seed_);
  if (pos != table::kNotFound) {
    PropSlot& s = o.props->slots()[pos];
    if ((s.attrs() & (kAccessor | kWritable)) == kWritable) s.value = std::move(value);
    return;
  }
  if (o.non_extensible) return;
  table::append(meter_, o.props, symbol_key(sym), kWEC, std::move(value), table_seed_);
}

PropLookup ObjectHeap::lookup_sym(ObjId id, uint32_t sym) { return walk(id, symbol_key(sym)); }

bool ObjectHeap::has_sym(ObjId id, uint32_t sym) { return walk_has(id, symbol_key(sym)); }

std::optional<Property> ObjectHeap::get_own_property_sym(ObjId id, uint32_t sym) const {
  const PropSlot* s = own_slot(id, symbol_key(sym));
  if (s == nullptr) return std::nullopt;
  return slot_property(*s);
}

bool ObjectHeap::delete_sym(ObjId id, uint32_t sym) {
  JsObject& o = obj(id);
  uint32_t pos = table::find(o.props, symbol_key(sym), table_seed_);
  if (pos == table::kNotFound) return true;
  if ((o.props->slots()[pos].attrs() & kConfigurable) == 0) return false;
  table::remove(meter_, o.props, pos, table_seed_);
  return true;
}

// Returns index keys in ascending order, then the other strings in the order they were added: "b",
// "10", "a", "2" come out as "2", "10", "b", "a".
std::vector<uint32_t> ObjectHeap::ordered_atoms(ObjId id, bool enumerable_only) const {
  std::vector<uint32_t> atoms;
  const PropTable* t = obj(id).props;
  if (t == nullptr) return atoms;
  atoms.reserve(t->live());
  charge_scan(t->used);
  const PropSlot* slots = t->slots();
  for (uint32_t i = 0; i < t->used; ++i) {
    PropKey k = slots[i].key();
    if (k == kTombstone || is_symbol_key(k)) continue;
    if (enumerable_only && (slots[i].attrs() & kEnumerable) == 0) continue;
    atoms.push_back(k);
  }
  if (t->has_index_keys()) {
    auto is_index = [this](uint32_t a) {
      return interner_.array_index_of(a) != interner::kNotIndex;
    };
    // Stability keeps the keys that are not indices in insertion order.
    auto mid = std::stable_partition(atoms.begin(), atoms.end(), is_index);
    // The sort compares about n log n pairs.
    auto n = static_cast<uint64_t>(mid - atoms.begin());
    // For 8 index keys the bit width is 4, so 32 is charged; with none the charge is 0.
    charge_scan(n * static_cast<uint64_t>(std::bit_width(n)));
    std::stable_sort(atoms.begin(), mid, [this](uint32_t a, uint32_t b) {
      return interner_.array_index_of(a) < interner_.array_index_of(b);
    });
  }
  return atoms;
}

namespace {

/// The indices of an array's own elements (present ones and overrides), ascending.
void element_keys(const ObjectSide& side, bool enumerable_only, std::vector<std::string>& out) {
  // Overrides are gathered and sorted first so that one pass over the elements can merge them in
  // by index.
  std::vector<uint32_t> over;
  if (side.extra != nullptr) {
    for (const auto& [i, p] : side.extra->overrides) {
      if (!enumerable_only || p.enumerable()) over.push_back(i);
    }
  }
  std::sort(over.begin(), over.end());
  size_t oi = 0;
  char buf[16];
  for (uint32_t i = 0; i < side.elements.size(); ++i) {
    bool own = !side.elements[i].is_empty();
    // The merge relies on overrides sitting where the element is empty. One placed over a present
    // element would hold oi back and hide the overrides after it.
    if (!own && oi < over.size() && over[oi] == i) {
      own = true;
      ++oi;
    }
    if (!own) continue;
    int n = std::snprintf(buf, sizeof buf, "%u", i);
    out.emplace_back(buf, static_cast<size_t>(n));
  }
}

}  // namespace

std::vector<std::string> ObjectHeap::own_keys(ObjId id) const {
  std::vector<std::string> keys;
  const JsObject& o = obj(id);
  if (o.is_array()) {
    // The charge covers the whole length, holes included, as element_keys visits each position.
    charge_scan(o.side()->elements.size());
    element_keys(*o.side(), false, keys);
  }
  for (uint32_t a : ordered_atoms(id, false)) keys.emplace_back(interner_.text(a));
  return keys;
}

std::vector<std::string> ObjectHeap::own_enumerable_keys(ObjId id) const {
  std::vector<std::string> keys;
  const JsObject& o = obj(id);
  if (o.is_array()) {
    charge_scan(o.side()->elements.size());
    element_keys(*o.side(), true, keys);
  }
  for (uint32_t a : ordered_atoms(id, true)) keys.emplace_back(interner_.text(a));
  return keys;
}

std::vector<uint32_t> ObjectHeap::own_symbols(ObjId id) const {
  std::vector<uint32_t> syms;
  const PropTable* t = obj(id).props;
  if (t == nullptr) return syms;
  const PropSlot* slots = t->slots();
  for (uint32_t i = 0; i < t->used; ++i) {
    PropKey k = slots[i].key();
    // Symbols come out in insertion order, with the tag bit stripped so callers get the number
    // they passed to define_sym.
    if (k != kTombstone && is_symbol_key(k)) syms.push_back(k & ~kSymbolBit);
  }
  return syms;
}

std::vector<std::string> ObjectHeap::order_own_string_keys(std::vector<std::string> keys) {
  auto idx = [](const std::string& k) { return interner::array_index(k); };
  auto mid = std::stable_partition(keys.begin(), keys.end(),
                                   [&](const std::string& k) { return idx(k).has_value(); });
  // The comparison parses both keys again and dereferences the results, which holds only because
  // the partition put nothing but index keys before mid.
  std::stable_sort(keys.begin(), mid,
                   [&](const std::string& a, const std::string& b) { return *idx(a) < *idx(b); });
  return keys;
}

}  // namespace fenk_js_engine::object

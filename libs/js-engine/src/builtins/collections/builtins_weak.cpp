// WeakMap and WeakSet. The engine frees no object during a run, so both hold their keys
// strongly; "weak" means only which values may be keys and that there is no size,
// iteration or clearing. Entries sit in one vector with an identity hash index beside it;
// order is never observable, so a delete moves the last entry into the freed place.

#include <memory_resource>
#include <string>
#include <unordered_map>
#include <vector>

#include "builtins/builtins.h"
#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

namespace {

/// The identity of a valid key: its type and its id (object, function record or symbol).
uint64_t identity(const JsValue& v) {
  // The index compares this number and never the stored keys themselves, so two different keys
  // must not share it. Mixing the type in above bit 40 keeps an object and a symbol with equal
  // payload bits apart.
  return (static_cast<uint64_t>(v.type()) << 40) ^ v.payload_bits();
}

/// Entries and their index; a set's entries carry no value.
struct WeakSlot final : object::Internal {
  WeakSlot(object::InternalKind k, std::pmr::memory_resource* res)
      : Internal(k), keys(res), values(res), index(res) {}
  // Position i means the same entry in both vectors, and `index` maps `identity(keys[i])` back to
  // i. Each change has to keep the three in step; for a set, `values` stays empty.
  std::pmr::vector<JsValue> keys;
  std::pmr::vector<JsValue> values;  ///< maps only
  std::pmr::unordered_map<uint64_t, uint32_t> index;

  // The position holds until the next `remove`, which may move another entry into it, so callers
  // use it at once.
  std::optional<uint32_t> find(const JsValue& key) const {
    auto it = index.find(identity(key));
    if (it == index.end()) return std::nullopt;
    return it->second;
  }
  void put(const JsValue& key, JsValue value) {
    // A key already present keeps its position. A map overwrites the value there, while a set has
    // nothing to change, so adding twice is harmless.
    if (auto at = find(key)) {
      if (kind == object::InternalKind::WeakMapData) values[*at] = std::move(value);
      return;
    }
    // The index entry is made before the push, while `keys.size()` is still the position the new
    // key is about to take.
    index.emplace(identity(key), static_cast<uint32_t>(keys.size()));
    keys.push_back(key);
    if (kind == object::InternalKind::WeakMapData) values.push_back(std::move(value));
  }
  bool remove(const JsValue& key) {
    auto it = index.find(identity(key));
    if (it == index.end()) return false;
    uint32_t at = it->second;
    index.erase(it);
    auto last = static_cast<uint32_t>(keys.size() - 1);
    bool is_map = kind == object::InternalKind::WeakMapData;
    // With keys [a, b, c], removing a moves c to position 0, sets its index entry to 0 and drops
    // the tail. When the removed entry is itself the last, this step must be skipped, since the
    // index assignment would bring back the entry just erased.
    if (at != last) {
      keys[at] = std::move(keys[last]);
      if (is_map) values[at] = std::move(values[last]);
      index[identity(keys[at])] = at;
    }
    keys.pop_back();
    if (is_map) values.pop_back();
    return true;
  }
};

/// CanBeHeldWeakly: objects, functions and symbols not in the Symbol.for registry.
bool valid_key(const Interpreter& in, const JsValue& v) {
  // Functions pass here as keys, although `weak_slot` accepts as receivers just the values for
  // which `is_object` holds.
  if (v.is_object_like()) return true;
  return v.is_symbol() && !in.registry_key(v.as_symbol());
}

// Null means an incompatible receiver, which the two receiver helpers turn into a TypeError. Both
// collections use the same C++ slot type, so `kind` is what tells a WeakMap from a WeakSet.
WeakSlot* weak_slot(const Interpreter& in, const JsValue& self, object::InternalKind kind) {
  if (!self.is_object()) return nullptr;
  return in.heap.internal_as<WeakSlot>(self.as_object(), kind);
}

constexpr const char* kInvalidMapKey = "Invalid value used as WeakMap key";
constexpr const char* kInvalidSetValue = "Invalid value used in WeakSet";

JsResult<WeakSlot*> map_receiver(Interpreter& in, const JsValue& self, const char* method) {
  if (WeakSlot* s = weak_slot(in, self, object::InternalKind::WeakMapData)) return s;
  return std::unexpected(JsError::type_error(std::string("WeakMap.prototype.") + method +
                                             " called on incompatible receiver"));
}

JsResult<WeakSlot*> set_receiver(Interpreter& in, const JsValue& self, const char* method) {
  if (WeakSlot* s = weak_slot(in, self, object::InternalKind::WeakSetData)) return s;
  return std::unexpected(JsError::type_error(std::string("WeakSet.prototype.") + method +
                                             " called on incompatible receiver"));
}

/// The construction both constructors share: only the object the construction path has
/// just made for them is accepted as `this`, so no other object is ever retyped.
JsResult<ObjId> construction_target(Interpreter& in, const JsValue& self, const char* name) {
  // The slot must still be unset as well. The constructors attach theirs before they read the
  // iterable, so a second constructor call on the same object fails here even if the marker still
  // names it.
  if (!self.is_object() || in.construction_marker != self.as_object() ||
      in.heap.internal(self.as_object()) != nullptr)
    return std::unexpected(
        JsError::type_error(std::string("Constructor ") + name + " requires 'new'"));
  return self.as_object();
}

JsResult<JsValue> native_weak_map_ctor(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args) {
  ObjId o = TRY(construction_target(in, self, "WeakMap"));
  auto* slot = in.heap.make_internal<WeakSlot>(object::InternalKind::WeakMapData, in.heap.res());
  in.heap.set_internal(o, slot);
  const JsValue& iterable = arg(args, 0);
  // A null or undefined iterable leaves the new map empty, with its slot already attached, so the
  // methods work on it.
  if (iterable.is_nullish()) return JsValue();
  std::vector<JsValue> items;
  TRY(in.spread_into(iterable, items));
  for (const JsValue& item : items) {
    // Both properties are read before the key is checked, so an item with an invalid key still has
    // its "1" getter run before the TypeError. Either read may run script.
    JsValue k = TRY(in.get_property(item, "0"));
    JsValue v = TRY(in.get_property(item, "1"));
    if (!valid_key(in, k)) return std::unexpected(JsError::type_error(kInvalidMapKey));
    // Script code ran since the slot was made; fetch it again.
    in.heap.internal_as<WeakSlot>(o, object::InternalKind::WeakMapData)->put(k, std::move(v));
  }
  return JsValue();
}

JsResult<JsValue> native_weak_set_ctor(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args) {
  ObjId o = TRY(construction_target(in, self, "WeakSet"));
  auto* slot = in.heap.make_internal<WeakSlot>(object::InternalKind::WeakSetData, in.heap.res());
  in.heap.set_internal(o, slot);
  const JsValue& iterable = arg(args, 0);
  if (iterable.is_nullish()) return JsValue();
  std::vector<JsValue> items;
  TRY(in.spread_into(iterable, items));
  // The slot is fetched after `spread_into`, the last step here that can run script. The loop just
  // checks and stores values, so one pointer serves for all items, unlike in the map constructor,
  // whose loop reads properties.
  WeakSlot* s = in.heap.internal_as<WeakSlot>(o, object::InternalKind::WeakSetData);
  for (const JsValue& item : items) {
    if (!valid_key(in, item)) return std::unexpected(JsError::type_error(kInvalidSetValue));
    s->put(item, JsValue());
  }
  return JsValue();
}

JsResult<JsValue> native_weak_map_get(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  WeakSlot* s = TRY(map_receiver(in, self, "get"));
  const JsValue& key = arg(args, 0);
  // An invalid key can't have been stored, so a lookup answers as for a missing key instead of
  // throwing. `has` and `delete` likewise return false; the inserting methods throw.
  if (!valid_key(in, key)) return JsValue();
  auto at = s->find(key);
  return at ? s->values[*at] : JsValue();
}

JsResult<JsValue> native_weak_map_has(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  WeakSlot* s = TRY(map_receiver(in, self, "has"));
  const JsValue& key = arg(args, 0);
  return JsValue::boolean(valid_key(in, key) && s->find(key).has_value());
}

JsResult<JsValue> native_weak_map_set(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  WeakSlot* s = TRY(map_receiver(in, self, "set"));
  const JsValue& key = arg(args, 0);
  if (!valid_key(in, key)) return std::unexpected(JsError::type_error(kInvalidMapKey));
  s->put(key, arg(args, 1));
  // Returning the receiver lets script chain calls, as in `m.set(a, 1).set(b, 2)`.
  return self;
}

JsResult<JsValue> native_weak_map_delete(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args) {
  WeakSlot* s = TRY(map_receiver(in, self, "delete"));
  const JsValue& key = arg(args, 0);
  // True means an entry was there and has been removed. The validity test comes first and
  // short-circuits, so `remove` isn't reached for an invalid key.
  return JsValue::boolean(valid_key(in, key) && s->remove(key));
}

JsResult<JsValue> native_weak_map_get_or_insert(Interpreter& in, JsValue self,
                                                std::span<const JsValue> args) {
  WeakSlot* s = TRY(map_receiver(in, self, "getOrInsert"));
  const JsValue& key = arg(args, 0);
  if (!valid_key(in, key)) return std::unexpected(JsError::type_error(kInvalidMapKey));
  // Presence decides, not the value: a key stored with undefined counts as found, and the second
  // argument is then ignored.
  if (auto at = s->find(key)) return s->values[*at];
  s->put(key, arg(args, 1));
  return arg(args, 1);
}

JsResult<JsValue> native_weak_map_get_or_insert_computed(Interpreter& in, JsValue self,
                                                         std::span<const JsValue> args) {
  WeakSlot* s = TRY(map_receiver(in, self, "getOrInsertComputed"));
  const JsValue& key = arg(args, 0);
  if (!valid_key(in, key)) return std::unexpected(JsError::type_error(kInvalidMapKey));
  const JsValue& cb = arg(args, 1);
  // The callback is checked before the lookup, so a non-function throws even when the key is
  // present and no call would be needed.
  if (!cb.is_function())
    return std::unexpected(
        JsError::type_error("WeakMap.prototype.getOrInsertComputed callbackfn is not a function"));
  if (auto at = s->find(key)) return s->values[*at];
  JsValue call_args[1] = {key};
  // If the callback throws, TRY leaves here before the `put`, and this method adds nothing.
  // Entries the callback itself made stay.
  JsValue v = TRY(in.call_function(cb.as_function(), JsValue(), call_args));
  // The callback may have run any script code: fetch the slot again.
  s = TRY(map_receiver(in, self, "getOrInsertComputed"));
  // `put` searches again, because the callback may have added this very key. If it set the key to
  // 1 and then returned 2, the entry ends up as 2 and is not duplicated.
  s->put(key, v);
  return v;
}

JsResult<JsValue> native_weak_set_add(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  WeakSlot* s = TRY(set_receiver(in, self, "add"));
  const JsValue& v = arg(args, 0);
  if (!valid_key(in, v)) return std::unexpected(JsError::type_error(kInvalidSetValue));
  // The value argument is a filler: for a set, `put` drops it in both of its branches.
  s->put(v, JsValue());
  return self;
}

JsResult<JsValue> native_weak_set_has(Interpreter& in, JsValue self,
                                      std::span<const JsValue> args) {
  WeakSlot* s = TRY(set_receiver(in, self, "has"));
  const JsValue& v = arg(args, 0);
  return JsValue::boolean(valid_key(in, v) && s->find(v).has_value());
}

JsResult<JsValue> native_weak_set_delete(Interpreter& in, JsValue self,
                                         std::span<const JsValue> args) {
  WeakSlot* s = TRY(set_receiver(in, self, "delete"));
  const JsValue& v = arg(args, 0);
  return JsValue::boolean(valid_key(in, v) && s->remove(v));
}

}  // namespace

std::span<const BuiltinNative> weak_builtins() {
  // Static storage keeps the table alive after the return, which the span needs since it doesn't
  // own the entries. A new method must be listed here under its full dotted name to be part of
  // what this function hands out.
  static const BuiltinNative kTable[] = {
      {"WeakMap", native_weak_map_ctor, 0},
      {"WeakMap.prototype.get", native_weak_map_get, 1},
      {"WeakMap.prototype.set", native_weak_map_set, 2},
      {"WeakMap.prototype.has", native_weak_map_has, 1},
      {"WeakMap.prototype.delete", native_weak_map_delete, 1},
      {"WeakMap.prototype.getOrInsert", native_weak_map_get_or_insert, 2},
      {"WeakMap.prototype.getOrInsertComputed", native_weak_map_get_or_insert_computed, 2},
      {"WeakSet", native_weak_set_ctor, 0},
      {"WeakSet.prototype.add", native_weak_set_add, 1},
      {"WeakSet.prototype.has", native_weak_set_has, 1},
      {"WeakSet.prototype.delete", native_weak_set_delete, 1},
  };
  return kTable;
}

}  // namespace fenk_js_engine::interpreter

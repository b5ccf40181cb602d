// Map and Set: constructors, prototype methods, Map.groupBy, the upsert methods and the
// set methods over set-like records. Storage goes through collections.h.

#include <cmath>
#include <string>
#include <vector>

#include "builtins/builtins.h"
#include "builtins/collections/collections.h"

namespace fenk_js_engine::interpreter {

namespace {

using object::InternalKind;

// The numbers are passed on as the iterator's kind by iterator(), so they must match what
// make_collection_iterator expects.
enum IteratorKind : uint8_t { kKeys = 0, kValues = 1, kEntries = 2 };

// Turns -0 into +0, since -0 == 0 holds, and leaves every other value alone. NaN compares unequal
// to 0 and passes through. Callers apply it before a key is looked up, stored or handed to a
// callback, so script never sees -0 as a key.
JsValue canonical(JsValue v) {
  if (v.is_number() && v.as_number() == 0) return JsValue::number(0);
  return v;
}

// Finds the storage behind `self`, or fails with a TypeError naming the method. A non-object and
// an object without data of this kind fail alike, so a Set method refuses a Map. The pointer is
// meant for use before any script runs; code that calls back into script looks the storage up
// again.
JsResult<KeyedEntries*> receiver(Interpreter& in, const JsValue& self, InternalKind kind,
                                 std::string_view name) {
  KeyedEntries* e = self.is_object() ? collection_entries(in, self.as_object(), kind) : nullptr;
  if (e == nullptr) {
    std::string type = kind == InternalKind::MapData ? "Map" : "Set";
    return std::unexpected(JsError::type_error(type + ".prototype." + std::string(name) +
                                               " called on incompatible receiver"));
  }
  return e;
}

// The construction marker check: only the object the construction path has just made.
JsResult<ObjId> fresh_receiver(Interpreter& in, const JsValue& self, std::string_view name) {
  // An unset marker or one for another object both fail here, which is how a plain call without
  // `new` is told from a construction.
  if (!self.is_object() || in.construction_marker != self.as_object()) {
    return std::unexpected(
        JsError::type_error("Constructor " + std::string(name) + " requires 'new'"));
  }
  // The marker serves once: clearing it stops a second constructor call on the same object from
  // replacing its storage.
  in.construction_marker.reset();
  return self.as_object();
}

/// Steps per value copied into a hashed list: the copy, and the hash and lookup it makes in
/// a table too large for the caches.
constexpr uint64_t kHashedCopySteps = 4;
/// Steps per call of another set's `has`, besides the call's own, and per key its `keys`
/// iterator gives besides the step: a call, a result object and a hashed lookup.
constexpr uint64_t kSetRecordCallSteps = 6;

// ---- Map ----

JsResult<JsValue> map_ctor(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  ObjId id = TRY(fresh_receiver(in, self, "Map"));
  // The storage is attached before the argument is looked at, so a Map made from undefined or null
  // is already a working empty one.
  in.heap.set_internal(id, in.heap.make_internal<CollectionSlot>(InternalKind::MapData, in));
  JsValue iterable = arg(args, 0);
  if (iterable.is_nullish()) return JsValue();
  std::vector<JsValue> items;
  // The iterable is read to its end before any entry is opened, so an error while iterating leaves
  // the map empty.
  TRY(in.spread_into(iterable, items));
  // Each entry's key and value are read (a step each), then hashed and looked up.
  TRY(in.charge(kHashedCopySteps * items.size()));
  for (const JsValue& item : items) {
    // These reads can run getters, so an entry such as ["a", 1] is taken apart first and then
    // stored through the object's id, with no storage pointer held across the reads.
    JsValue k = TRY(in.get_property(item, "0"));
    JsValue v = TRY(in.get_property(item, "1"));
    map_data_set(in, id, std::move(k), std::move(v));
  }
  return JsValue();
}

JsResult<JsValue> map_get(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  KeyedEntries* e = TRY(receiver(in, self, InternalKind::MapData, "get"));
  // A missing key and a key stored with undefined give the same answer; only `has` tells them
  // apart.
  auto pos = e->find(arg(args, 0));
  return pos ? e->value(*pos) : JsValue();
}

JsResult<JsValue> map_has(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  KeyedEntries* e = TRY(receiver(in, self, InternalKind::MapData, "has"));
  return JsValue::boolean(e->find(arg(args, 0)).has_value());
}

JsResult<JsValue> map_set(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  // Only the receiver check is wanted here; the store goes through map_data_set by object id, and
  // the map itself is returned so that calls can be chained.
  TRY(receiver(in, self, InternalKind::MapData, "set"));
  map_data_set(in, self.as_object(), arg(args, 0), arg(args, 1));
  return self;
}

JsResult<JsValue> map_delete(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  KeyedEntries* e = TRY(receiver(in, self, InternalKind::MapData, "delete"));
  auto pos = e->find(arg(args, 0));
  // The result says whether an entry was there: a missing key leaves the storage untouched and
  // gives false.
  if (!pos) return JsValue::boolean(false);
  e->erase(*pos);
  return JsValue::boolean(true);
}

JsResult<JsValue> map_clear(Interpreter& in, JsValue self, std::span<const JsValue>) {
  KeyedEntries* e = TRY(receiver(in, self, InternalKind::MapData, "clear"));
  e->clear();
  return JsValue();
}

JsResult<JsValue> map_size(Interpreter& in, JsValue self, std::span<const JsValue>) {
  KeyedEntries* e = TRY(receiver(in, self, InternalKind::MapData, "size"));
  // Counts live entries only. length() would also count the holes that erased entries leave
  // behind.
  return JsValue::number(e->live());
}

// forEach of both kinds: the walk keeps only a cursor and re-reads the slot each step.
JsResult<JsValue> for_each(Interpreter& in, const JsValue& self, std::span<const JsValue> args,
                           InternalKind kind) {
  std::string type = kind == InternalKind::MapData ? "Map" : "Set";
  TRY(receiver(in, self, kind, "forEach"));
  // The callback is checked before the walk starts, so a bad one is a TypeError even on an empty
  // collection.
  if (args.empty() || !args[0].is_function()) {
    return std::unexpected(
        JsError::type_error(type + ".prototype.forEach callback is not a function"));
  }
  uint32_t callback = args[0].as_function();
  JsValue this_arg = arg(args, 1);
  TRY(in.tick());
  // The callback may add, delete or clear entries during the walk. The cursor therefore gives one
  // position at a time, and the entries are fetched from it again after each advance instead of
  // being kept across a call.
  WalkCursor walk(in, self.as_object(), kind);
  for (;;) {
    TRY(in.check_allocation());
    std::optional<uint32_t> at = walk.next();
    if (!at) return JsValue();
    KeyedEntries* e = walk.entries();
    uint32_t i = *at;
    // A position may be a hole left by a deletion. It makes no call but still costs the tick
    // below, so a walk over many holes stays metered.
    if (e->is_live(i)) {
      // Key and value are copied out before the call, since the callback may erase this very
      // entry.
      JsValue key = e->key(i);
      JsValue value = kind == InternalKind::MapData ? e->value(i) : key;
      // The callback gets value, key and collection, in that order. A Set has no separate value,
      // so its key is passed twice.
      JsValue call_args[3] = {std::move(value), std::move(key), self};
      TRY(in.call_function(callback, this_arg, call_args));
    }
    TRY(in.tick());
  }
}

JsResult<JsValue> map_for_each(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return for_each(in, self, args, InternalKind::MapData);
}

JsResult<JsValue> iterator(Interpreter& in, const JsValue& self, InternalKind kind,
                           std::string_view name, uint8_t iter_kind) {
  // The receiver is checked when the iterator is made, not at its first step, and `name` serves
  // only the error text.
  TRY(receiver(in, self, kind, name));
  Intrinsic proto = kind == InternalKind::MapData ? Intrinsic::MapIteratorPrototype
                                                  : Intrinsic::SetIteratorPrototype;
  JsValue it = in.make_collection_iterator(*in.intrinsics.get(proto), self.as_object(), iter_kind);
  // The iterator service cannot fail; while it is unbuilt its Fatal is pending.
  if (in.pending_fatal()) return std::unexpected(JsError::fatal(*in.pending_fatal()));
  return it;
}

JsResult<JsValue> map_keys(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return iterator(in, self, InternalKind::MapData, "keys", kKeys);
}
JsResult<JsValue> map_values(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return iterator(in, self, InternalKind::MapData, "values", kValues);
}
JsResult<JsValue> map_entries(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return iterator(in, self, InternalKind::MapData, "entries", kEntries);
}

JsResult<JsValue> map_get_or_insert(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  KeyedEntries* e = TRY(receiver(in, self, InternalKind::MapData, "getOrInsert"));
  // The key is made canonical here because this method appends to the storage directly and does
  // not go through map_data_set.
  JsValue key = canonical(arg(args, 0));
  if (auto pos = e->find(key)) return e->value(*pos);
  JsValue value = arg(args, 1);
  // Appending without another lookup keeps keys unique only because the find above has just missed
  // and no script has run since.
  e->append(std::move(key), value);
  return value;
}

JsResult<JsValue> map_get_or_insert_computed(Interpreter& in, JsValue self,
                                             std::span<const JsValue> args) {
  KeyedEntries* e = TRY(receiver(in, self, InternalKind::MapData, "getOrInsertComputed"));
  // The size test also guards the direct uses of args[0] and args[1] below.
  if (args.size() < 2 || !args[1].is_function()) {
    return std::unexpected(
        JsError::type_error("Map.prototype.getOrInsertComputed callbackfn is not a function"));
  }
  JsValue key = canonical(args[0]);
  // A key already present gives its stored value and the callback is never called, even when that
  // value is undefined.
  if (auto pos = e->find(key)) return e->value(*pos);
  // The callback receives the canonical key and may alter or clear the map, so `e` and any
  // position found earlier must not be used after this call. An error from it leaves the map
  // without a new entry from this method.
  JsValue r =
      TRY(in.call_function(args[1].as_function(), JsValue(), std::span<const JsValue>(&key, 1)));
  // The callback may have changed the map: store through a fresh lookup.
  map_data_set(in, self.as_object(), key, r);
  return r;
}

JsResult<JsValue> map_group_by(Interpreter& in, JsValue, std::span<const JsValue> args) {
  if (args.size() < 2 || !args[1].is_function()) {
    return std::unexpected(JsError::type_error("Map.groupBy callbackfn is not a function"));
  }
  std::vector<JsValue> items;
  // All items are gathered before the first callback, so what the callback does to the source
  // cannot change which items are grouped.
  TRY(in.spread_into(args[0], items));
  uint32_t callback = args[1].as_function();
  // Groups by key (the storage's equality), each with its values; built after every call.
  KeyedEntries groups(in, true);
  // lists[i] belongs to the key at position i in `groups`. The two grow together and nothing is
  // erased from `groups`, so a found position can index `lists` directly. Items 1, 2, 3 grouped by
  // parity give keys "odd" and "even" with lists [1, 3] and [2].
  std::vector<std::vector<JsValue>> lists;
  for (size_t k = 0; k < items.size(); ++k) {
    JsValue call_args[2] = {items[k], JsValue::number(static_cast<double>(k))};
    JsValue key = canonical(TRY(in.call_function(callback, JsValue(), call_args)));
    if (auto pos = groups.find(key)) {
      lists[*pos].push_back(items[k]);
    } else {
      // A new key and its first list are added in the same branch. Adding one without the other
      // would shift every later group onto the wrong list.
      groups.append(std::move(key));
      lists.push_back({items[k]});
    }
  }
  ObjId result =
      in.heap.alloc(in.intrinsics.get(Intrinsic::MapPrototype).value_or(object::kNoProto));
  auto* slot = in.heap.make_internal<CollectionSlot>(InternalKind::MapData, in);
  auto array_proto = in.intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto);
  // Groups are visited in the order their keys first appeared, which becomes the order of the Map.
  for (uint32_t g = 0; g < groups.length(); ++g) {
    ObjId arr = in.heap.alloc_array(array_proto, std::move(lists[g]));
    // The keys in `groups` are already distinct and canonical, so they are appended without a
    // lookup.
    slot->entries.append(groups.key(g), JsValue::object(arr));
  }
  in.heap.set_internal(result, slot);
  return JsValue::object(result);
}

// ---- Set ----

JsResult<JsValue> set_ctor(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  ObjId id = TRY(fresh_receiver(in, self, "Set"));
  // As for Map, the storage comes first, so a missing or null iterable gives a usable empty Set.
  in.heap.set_internal(id, in.heap.make_internal<CollectionSlot>(InternalKind::SetData, in));
  JsValue iterable = arg(args, 0);
  if (iterable.is_nullish()) return JsValue();
  std::vector<JsValue> items;
  TRY(in.spread_into(iterable, items));
  // Each item is hashed and looked up before it is added.
  TRY(in.charge(kHashedCopySteps * items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    // The cost was charged for the whole list above; this gives a long fill a place to notice a
    // cancellation along the way.
    TRY(in.cancel_point(i, kHashedCopySteps));
    set_data_add(in, id, std::move(items[i]));
  }
  return JsValue();
}

JsResult<JsValue> set_add(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  TRY(receiver(in, self, InternalKind::SetData, "add"));
  // The store goes by object id, and the Set is returned whether or not the value was already in
  // it.
  set_data_add(in, self.as_object(), arg(args, 0));
  return self;
}

JsResult<JsValue> set_has(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  KeyedEntries* e = TRY(receiver(in, self, InternalKind::SetData, "has"));
  return JsValue::boolean(e->find(arg(args, 0)).has_value());
}

JsResult<JsValue> set_delete(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  KeyedEntries* e = TRY(receiver(in, self, InternalKind::SetData, "delete"));
  auto pos = e->find(arg(args, 0));
  // As in Map's delete, false means that nothing was there to remove.
  if (!pos) return JsValue::boolean(false);
  e->erase(*pos);
  return JsValue::boolean(true);
}

JsResult<JsValue> set_clear(Interpreter& in, JsValue self, std::span<const JsValue>) {
  KeyedEntries* e = TRY(receiver(in, self, InternalKind::SetData, "clear"));
  e->clear();
  return JsValue();
}

JsResult<JsValue> set_size(Interpreter& in, JsValue self, std::span<const JsValue>) {
  KeyedEntries* e = TRY(receiver(in, self, InternalKind::SetData, "size"));
  return JsValue::number(e->live());
}

JsResult<JsValue> set_for_each(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  return for_each(in, self, args, InternalKind::SetData);
}
JsResult<JsValue> set_values(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return iterator(in, self, InternalKind::SetData, "values", kValues);
}
JsResult<JsValue> set_entries(Interpreter& in, JsValue self, std::span<const JsValue>) {
  return iterator(in, self, InternalKind::SetData, "entries", kEntries);
}

// ---- set methods ----

struct SetRecord {
  JsValue object;
  // Once get_set_record has filled it, this is a whole number of at least 0 or Infinity, never
  // NaN. It is what the other object claims, not a count of what its `keys` will give.
  double size = 0;
  // `has` and `keys` are held as function handles read once, so replacing the properties later
  // does not affect an operation already running.
  uint32_t has = 0;
  uint32_t keys = 0;
};

// Reads `size`, `has` and `keys` in that order, each checked before the next is read. Getters and
// number conversion can run script, so the order is visible and the first failure ends the
// reading. Callers look at the receiver's contents only after this returns.
JsResult<SetRecord> get_set_record(Interpreter& in, const JsValue& other) {
  if (!other.is_object_like())
    return std::unexpected(JsError::type_error("Set method argument is not an object"));
  JsValue raw_size = TRY(in.get_property(other, "size"));
  double num_size = TRY(in.coerce_to_number(raw_size));
  // NaN must be refused before the range test, since NaN < 0 is false and would pass. A missing
  // `size` reads as undefined, converts to NaN and ends here.
  if (std::isnan(num_size))
    return std::unexpected(JsError::type_error("Set method argument 'size' is NaN"));
  // Truncation comes before the sign test: 2.7 becomes 2, -0.5 becomes -0 and is accepted, and -1
  // is a RangeError. Infinity stays as it is.
  double int_size = std::trunc(num_size);
  if (int_size < 0)
    return std::unexpected(JsError::range_error("Set method argument 'size' is negative"));
  JsValue has = TRY(in.get_property(other, "has"));
  if (!has.is_function())
    return std::unexpected(JsError::type_error("Set method argument 'has' is not callable"));
  JsValue keys = TRY(in.get_property(other, "keys"));
  if (!keys.is_function())
    return std::unexpected(JsError::type_error("Set method argument 'keys' is not callable"));
  return SetRecord{other, int_size, has.as_function(), keys.as_function()};
}

// The object returned by `keys` is used as the iterator itself; its Symbol.iterator is not
// consulted.
JsResult<IteratorRecord> keys_iterator(Interpreter& in, const SetRecord& rec) {
  JsValue it = TRY(in.call_function(rec.keys, rec.object, {}));
  return in.get_iterator_direct(it);
}

JsResult<bool> has_call(Interpreter& in, const SetRecord& rec, const JsValue& v) {
  // A call of the other set's has, and the hashed lookup it makes.
  TRY(in.charge(kSetRecordCallSteps));
  JsValue r = TRY(in.call_function(rec.has, rec.object, std::span<const JsValue>(&v, 1)));
  // Any truthy answer counts as membership, so a `has` that returns 1 or a non-empty string works
  // like one returning true.
  return r.to_boolean();
}

// A working list with membership by hash, in order, holes for removals.
struct WorkList {
  explicit WorkList(Interpreter& in) : entries(in, false) {}
  KeyedEntries entries;
  bool has(const JsValue& v) const { return entries.find(v).has_value(); }
  void add(JsValue v) {
    // The lookup keeps the list free of duplicates, and a repeated value keeps its first place.
    if (!has(v)) entries.append(std::move(v));
  }
  void remove(const JsValue& v) {
    // Erasing leaves a hole, so the other values keep their positions and order. Readers must test
    // is_live, and a value not in the list is ignored.
    if (auto pos = entries.find(v)) entries.erase(*pos);
  }
  // Copies the live values out in order, so a caller can loop over them while script runs.
  std::vector<JsValue> values() const {
    std::vector<JsValue> out;
    out.reserve(entries.live());
    for (uint32_t i = 0; i < entries.length(); ++i)
      if (entries.is_live(i)) out.push_back(entries.key(i));
    return out;
  }
};

// The receiver's live values at this moment (none when its Set data is gone), each copied
// and hashed: charged before the copy, which reads the cancel flag as it goes.
JsResult<WorkList> snapshot(Interpreter& in, const JsValue& self) {
  WorkList w(in);
  if (KeyedEntries* e = collection_entries(in, self.as_object(), InternalKind::SetData)) {
    // The count is widened to 64 bits before the multiplication, so the charge for a very large
    // set cannot wrap.
    TRY(in.charge(kHashedCopySteps * uint64_t{e->live()}));
    for (uint32_t i = 0; i < e->length(); ++i) {
      TRY(in.cancel_point(i, kHashedCopySteps));
      // Values in the receiver are already distinct, so they go in without the lookup that add()
      // makes. Holes are not copied.
      if (e->is_live(i)) w.entries.append(e->key(i));
    }
  }
  return w;
}

// The new Set of a list's values, each copied and hashed again.
JsResult<JsValue> new_set_of(Interpreter& in, const WorkList& list) {
  TRY(in.charge(kHashedCopySteps * uint64_t{list.entries.live()}));
  std::vector<JsValue> values;
  values.reserve(list.entries.live());
  // Walks positions up to length(), not live(), because holes may stand between live values; the
  // new Set is built without them.
  for (uint32_t i = 0; i < list.entries.length(); ++i) {
    TRY(in.cancel_point(i, kHashedCopySteps));
    if (list.entries.is_live(i)) values.push_back(list.entries.key(i));
  }
  return alloc_set(in, std::move(values));
}

// Runs the iterator shape: one tick, then per turn an allocation check, a step, `work`
// (which may ask to stop), a tick. Gives whether `work` stopped it.
template <class Work>
JsResult<bool> each_key(Interpreter& in, IteratorRecord& it, Work work) {
  TRY(in.tick());
  for (;;) {
    TRY(in.check_allocation());
    TRY(in.charge(kSetRecordCallSteps));
    // An error from the iterator or from `work` leaves through TRY, and this function does not
    // close the iterator in either case.
    std::optional<JsValue> v = TRY(in.iterator_direct_step(it));
    if (!v) return false;
    // The value is made canonical first, so a -0 given by the other set matches a stored 0. On a
    // stop the iterator is still open, and closing it is left to the caller.
    if (TRY(work(canonical(std::move(*v))))) return true;
    TRY(in.tick());
  }
}

JsResult<JsValue> set_union(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  TRY(receiver(in, self, InternalKind::SetData, "union"));
  SetRecord rec = TRY(get_set_record(in, arg(args, 0)));
  // Taken after the record is read, since those reads can run script that changes the receiver,
  // and before `keys` is called, so changes made from then on do not count.
  WorkList result = TRY(snapshot(in, self));
  IteratorRecord it = TRY(keys_iterator(in, rec));
  // Receiver values come first, then new ones in the order `keys` gives them: {1, 2} with {2, 3}
  // gives 1, 2, 3. The work never asks to stop, so the iterator runs to its end.
  TRY(each_key(in, it, [&](JsValue v) -> JsResult<bool> {
    result.add(std::move(v));
    return false;
  }));
  return new_set_of(in, result);
}

JsResult<JsValue> set_intersection(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  TRY(receiver(in, self, InternalKind::SetData, "intersection"));
  SetRecord rec = TRY(get_set_record(in, arg(args, 0)));
  WorkList snap = TRY(snapshot(in, self));
  WorkList result(in);
  // The side that looks smaller drives the loop. With 3 live values against a size of 5, `has` is
  // called 3 times; with 5 against 3, the other's `keys` are walked instead. The choice shows in
  // the result's order: {1, 2, 3} with {3, 2} takes the second path and gives 3, 2.
  if (static_cast<double>(snap.entries.live()) <= rec.size) {
    bool first = true;
    // The loop runs over a fixed copy, so a `has` that changes the receiver neither adds turns nor
    // removes them.
    for (const JsValue& v : snap.values()) {
      // The tick stands between turns, so n values cost n - 1 ticks besides the charges in
      // has_call.
      if (!first) TRY(in.tick());
      first = false;
      TRY(in.check_allocation());
      if (TRY(has_call(in, rec, v))) result.add(v);
    }
  } else {
    IteratorRecord it = TRY(keys_iterator(in, rec));
    TRY(each_key(in, it, [&](JsValue v) -> JsResult<bool> {
      // The other set's `keys` may repeat a value; add() keeps it once.
      if (snap.has(v)) result.add(std::move(v));
      return false;
    }));
  }
  return new_set_of(in, result);
}

JsResult<JsValue> set_difference(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  TRY(receiver(in, self, InternalKind::SetData, "difference"));
  SetRecord rec = TRY(get_set_record(in, arg(args, 0)));
  WorkList snap = TRY(snapshot(in, self));
  // A receiver no larger than the other's claimed size is tested value by value through `has`. A
  // larger one walks the other's keys and strikes them out: {1, 2, 3} without {2} has 3 > 1, so 2
  // is removed and 1, 3 remain.
  if (static_cast<double>(snap.entries.live()) <= rec.size) {
    WorkList result(in);
    bool first = true;
    for (const JsValue& v : snap.values()) {
      if (!first) TRY(in.tick());
      first = false;
      TRY(in.check_allocation());
      if (!TRY(has_call(in, rec, v))) result.add(v);
    }
    return new_set_of(in, result);
  }
  IteratorRecord it = TRY(keys_iterator(in, rec));
  TRY(each_key(in, it, [&](JsValue v) -> JsResult<bool> {
    // Only the snapshot is changed, never the receiver. A key that is absent, or that comes twice,
    // does nothing.
    snap.remove(v);
    return false;
  }));
  return new_set_of(in, snap);
}

JsResult<JsValue> set_symmetric_difference(Interpreter& in, JsValue self,
                                           std::span<const JsValue> args) {
  TRY(receiver(in, self, InternalKind::SetData, "symmetricDifference"));
  SetRecord rec = TRY(get_set_record(in, arg(args, 0)));
  IteratorRecord it = TRY(keys_iterator(in, rec));
  // Here the snapshot follows the call to `keys`, unlike in union, so changes that call makes to
  // the receiver are included in the result.
  WorkList result = TRY(snapshot(in, self));
  TRY(each_key(in, it, [&](JsValue v) -> JsResult<bool> {
    // Membership is asked of the receiver as it is now, fetched again each turn because the
    // iterator's step can run script. The snapshot-based result cannot answer this, as it also
    // holds values added from the other set.
    KeyedEntries* live = collection_entries(in, self.as_object(), InternalKind::SetData);
    if (live != nullptr && live->find(v)) {
      // {1, 2} with {2, 3} starts as 1, 2; the key 2 is in the receiver and is removed, 3 is not
      // and is added, giving 1, 3. A repeated key does no further harm: removing or adding it
      // again changes nothing.
      result.remove(v);
    } else {
      result.add(std::move(v));
    }
    return false;
  }));
  return new_set_of(in, result);
}

JsResult<JsValue> set_is_subset_of(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  TRY(receiver(in, self, InternalKind::SetData, "isSubsetOf"));
  SetRecord rec = TRY(get_set_record(in, arg(args, 0)));
  KeyedEntries* e = collection_entries(in, self.as_object(), InternalKind::SetData);
  double this_size = e == nullptr ? 0 : e->live();
  // More values than the other set claims to hold cannot all be in it, so the answer is false
  // without one call to `has`.
  if (this_size > rec.size) return JsValue::boolean(false);
  TRY(in.tick());
  WalkCursor walk(in, self.as_object(), InternalKind::SetData);
  for (;;) {
    TRY(in.check_allocation());
    std::optional<uint32_t> at = walk.next();
    // Reaching the end means that no value was refused, so an empty receiver is a subset of
    // anything.
    if (!at) return JsValue::boolean(true);
    // Fetched again after each advance, since the previous call to `has` may have changed the
    // receiver. This walk uses the live Set, not a snapshot.
    e = walk.entries();
    uint32_t i = *at;
    if (e->is_live(i)) {
      // The value is copied before the call, because `has` may delete the entry it came from.
      JsValue v = e->key(i);
      if (!TRY(has_call(in, rec, v))) return JsValue::boolean(false);
    }
    TRY(in.tick());
  }
}

JsResult<JsValue> set_is_superset_of(Interpreter& in, JsValue self, std::span<const JsValue> args) {
  TRY(receiver(in, self, InternalKind::SetData, "isSupersetOf"));
  SetRecord rec = TRY(get_set_record(in, arg(args, 0)));
  WorkList snap = TRY(snapshot(in, self));
  // A larger claimed size settles the answer before `keys` is called, so no iterator has been
  // opened that would need closing.
  if (rec.size > static_cast<double>(snap.entries.live())) return JsValue::boolean(false);
  IteratorRecord it = TRY(keys_iterator(in, rec));
  // Stops at the first key that the snapshot lacks. Changes made to the receiver while iterating
  // do not affect the answer.
  bool stopped = TRY(each_key(in, it, [&](JsValue v) -> JsResult<bool> { return !snap.has(v); }));
  if (stopped) {
    // The iterator was left before its end, so it is closed here; an error from closing replaces
    // the false. One that ran to its end is not closed.
    TRY(in.iterator_close(it.iterator));
    return JsValue::boolean(false);
  }
  return JsValue::boolean(true);
}

JsResult<JsValue> set_is_disjoint_from(Interpreter& in, JsValue self,
                                       std::span<const JsValue> args) {
  TRY(receiver(in, self, InternalKind::SetData, "isDisjointFrom"));
  SetRecord rec = TRY(get_set_record(in, arg(args, 0)));
  KeyedEntries* e = collection_entries(in, self.as_object(), InternalKind::SetData);
  double this_size = e == nullptr ? 0 : e->live();
  // The same size rule as in intersection, but the receiver is walked live, without a snapshot,
  // and the first shared value ends the search.
  if (this_size <= rec.size) {
    TRY(in.tick());
    WalkCursor walk(in, self.as_object(), InternalKind::SetData);
    for (;;) {
      TRY(in.check_allocation());
      std::optional<uint32_t> at = walk.next();
      if (!at) return JsValue::boolean(true);
      e = walk.entries();
      uint32_t i = *at;
      if (e->is_live(i)) {
        JsValue v = e->key(i);
        // One value held by both sets is enough for false; the values after it are not asked
        // about.
        if (TRY(has_call(in, rec, v))) return JsValue::boolean(false);
      }
      TRY(in.tick());
    }
  }
  // Reached when the receiver has more values than the other claims, so the other's keys are
  // looked up in the receiver.
  IteratorRecord it = TRY(keys_iterator(in, rec));
  bool stopped = TRY(each_key(in, it, [&](JsValue v) -> JsResult<bool> {
    KeyedEntries* live = collection_entries(in, self.as_object(), InternalKind::SetData);
    // The storage is looked up again for each key, because stepping the iterator can run script.
    // With no storage there is nothing to share, and the walk goes on.
    return live != nullptr && live->find(v).has_value();
  }));
  if (stopped) {
    // A shared key stopped the walk early, so the iterator is closed before false is given, as in
    // isSupersetOf.
    TRY(in.iterator_close(it.iterator));
    return JsValue::boolean(false);
  }
  return JsValue::boolean(true);
}

// Each row gives a path, its native and the function's `length`. Set's keys, values and
// Symbol.iterator rows share one native, since its keys are its values, while Map's
// Symbol.iterator row uses entries. Accessors carry a "get " prefix in their path.
const BuiltinNative kCollectionNatives[] = {
    {"Map", map_ctor, 0},
    {"Map.groupBy", map_group_by, 2},
    {"Map.prototype.set", map_set, 2},
    {"Map.prototype.get", map_get, 1},
    {"Map.prototype.has", map_has, 1},
    {"Map.prototype.delete", map_delete, 1},
    {"Map.prototype.clear", map_clear, 0},
    {"Map.prototype.forEach", map_for_each, 1},
    {"Map.prototype.keys", map_keys, 0},
    {"Map.prototype.values", map_values, 0},
    {"Map.prototype.entries", map_entries, 0},
    {"Map.prototype[Symbol.iterator]", map_entries, 0},
    {"Map.prototype.getOrInsert", map_get_or_insert, 2},
    {"Map.prototype.getOrInsertComputed", map_get_or_insert_computed, 2},
    {"get Map.prototype.size", map_size, 0},
    {"Set", set_ctor, 0},
    {"Set.prototype.add", set_add, 1},
    {"Set.prototype.has", set_has, 1},
    {"Set.prototype.delete", set_delete, 1},
    {"Set.prototype.clear", set_clear, 0},
    {"Set.prototype.forEach", set_for_each, 1},
    {"Set.prototype.values", set_values, 0},
    {"Set.prototype.keys", set_values, 0},
    {"Set.prototype[Symbol.iterator]", set_values, 0},
    {"Set.prototype.entries", set_entries, 0},
    {"Set.prototype.union", set_union, 1},
    {"Set.prototype.intersection", set_intersection, 1},
    {"Set.prototype.difference", set_difference, 1},
    {"Set.prototype.symmetricDifference", set_symmetric_difference, 1},
    {"Set.prototype.isSubsetOf", set_is_subset_of, 1},
    {"Set.prototype.isSupersetOf", set_is_superset_of, 1},
    {"Set.prototype.isDisjointFrom", set_is_disjoint_from, 1},
    {"get Set.prototype.size", set_size, 0},
};

}  // namespace

// The span views a table with static storage, so it stays valid for the life of the program.
std::span<const BuiltinNative> collection_builtins() { return kCollectionNatives; }

}  // namespace fenk_js_engine::interpreter

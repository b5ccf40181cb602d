// Map and Set iterators: a cursor of the collection's entry vector, read afresh at every
// `next`, so entries appended while the iterator runs are visited and deleted ones are
// skipped (one step per hole passed).

#include "builtins/array/array_support.h"
#include "builtins/collections/collections.h"
#include "builtins/iterator/iterator_slots.h"

namespace fenk_js_engine::interpreter {

using object::InternalKind;

// No cursor is opened yet. The first advance that finds a live entry opens it, so an iterator that
// is never stepped registers nothing with the collection.
JsValue Interpreter::make_collection_iterator(ObjId proto, ObjId collection, uint8_t kind) {
  ObjId it = heap.alloc(proto);
  heap.set_internal(
      it, heap.make_internal<MapSetIteratorSlot>(collection, static_cast<IterationKind>(kind)));
  return JsValue::object(it);
}

JsResult<bool> map_set_iterator_advance(Interpreter& in, ObjId self, JsValue& key, JsValue& value) {
  auto* it = in.heap.internal_as<MapSetIteratorSlot>(self, InternalKind::MapSetIterator);
  // An empty `collection` marks an exhausted iterator. It stays finished even if entries are added
  // later.
  if (!it->collection) return false;
  TRY(in.tick());
  ObjId c = *it->collection;
  KeyedEntries* entries = collection_entries(in, c, InternalKind::MapData);
  bool is_map = entries != nullptr;
  if (!is_map) entries = collection_entries(in, c, InternalKind::SetData);
  // Without a cursor the walk starts at position 0. With one, the position comes from the
  // collection, which adjusts it when holes are squeezed out.
  uint32_t i = it->cursor && entries != nullptr ? entries->cursor(*it->cursor) : 0;
  for (;; ++i) {
    if (entries == nullptr || i >= entries->length()) {
      it->collection.reset();
      // The cursor goes back to the collection before the iterator forgets its number; in the
      // other order its place could not be reused.
      if (entries != nullptr && it->cursor) entries->close_cursor(*it->cursor);
      it->cursor.reset();
      return false;
    }
    if (entries->is_live(i)) break;
    TRY(in.charge(1));
  }
  uint32_t pos = i;
  if (!it->cursor) it->cursor = entries->open_cursor();
  // The cursor is parked past the entry returned. For [A, hole, C] with the cursor at 1, the loop
  // charges one step, returns C and stores 3.
  entries->set_cursor(*it->cursor, pos + 1);
  key = entries->key(pos);
  // A set has no values, so its key serves as both and an entries iterator yields [v, v].
  value = is_map ? entries->value(pos) : key;
  return true;
}

JsResult<std::optional<JsValue>> map_set_iterator_step(Interpreter& in, ObjId self) {
  JsValue key;
  JsValue value;
  if (!TRY(map_set_iterator_advance(in, self, key, value))) return std::optional<JsValue>();
  switch (in.heap.internal_as<MapSetIteratorSlot>(self, InternalKind::MapSetIterator)->kind) {
    case IterationKind::Keys:
      return std::optional<JsValue>(std::move(key));
    case IterationKind::Values:
      return std::optional<JsValue>(std::move(value));
    case IterationKind::Entries:
      break;
  }
  array::ValueVec pair = array::value_vec(in);
  pair.push_back(std::move(key));
  pair.push_back(std::move(value));
  return std::optional<JsValue>(array::array_from_values(in, std::move(pair)));
}

JsResult<JsValue> map_set_iterator_next(Interpreter& in, ObjId self) {
  std::optional<JsValue> step = TRY(map_set_iterator_step(in, self));
  if (!step) return make_iter_result(in, JsValue(), true);
  return make_iter_result(in, std::move(*step), false);
}

}  // namespace fenk_js_engine::interpreter

// Map and Set iterators: a position in the collection's entry vector, read afresh at every
// `next`, so entries appended while the iterator runs are visited and deleted ones are
// skipped (one step per empty slot passed).

#include "interpreter/array_support.h"
#include "interpreter/collections.h"
#include "interpreter/iterator_slots.h"

namespace fenk_js_engine::interpreter {

using object::InternalKind;

JsValue Interpreter::make_collection_iterator(ObjId proto, ObjId collection, uint8_t kind) {
  ObjId it = heap.alloc(proto);
  heap.set_internal(
      it, heap.make_internal<MapSetIteratorSlot>(collection, static_cast<IterationKind>(kind)));
  return JsValue::object(it);
}

JsResult<JsValue> map_set_iterator_next(Interpreter& in, ObjId self) {
  auto* it = in.heap.internal_as<MapSetIteratorSlot>(self, InternalKind::MapSetIterator);
  if (!it->collection) return make_iter_result(in, JsValue(), true);
  TRY(in.tick());
  ObjId c = *it->collection;
  KeyedEntries* entries = collection_entries(in, c, InternalKind::MapData);
  bool is_map = entries != nullptr;
  if (!is_map) entries = collection_entries(in, c, InternalKind::SetData);
  uint64_t i = it->position;
  for (;; ++i) {
    if (entries == nullptr || i >= entries->length()) {
      it->collection.reset();
      return make_iter_result(in, JsValue(), true);
    }
    if (entries->is_live(static_cast<uint32_t>(i))) break;
    TRY(in.charge(1));
  }
  auto pos = static_cast<uint32_t>(i);
  JsValue key = entries->key(pos);
  JsValue value = is_map ? entries->value(pos) : key;
  it->position = i + 1;
  switch (it->kind) {
    case IterationKind::Keys:
      return make_iter_result(in, std::move(key), false);
    case IterationKind::Values:
      return make_iter_result(in, std::move(value), false);
    case IterationKind::Entries: {
      array::ValueVec pair = array::value_vec(in);
      pair.push_back(std::move(key));
      pair.push_back(std::move(value));
      return make_iter_result(in, array::array_from_values(in, std::move(pair)), false);
    }
  }
  return make_iter_result(in, JsValue(), true);
}

}  // namespace fenk_js_engine::interpreter

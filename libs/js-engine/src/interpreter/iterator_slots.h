#pragma once
// The cursors of the built-in iterators. One `next` native serves the array, string, Map
// and Set iterator prototypes and tells the cursors apart by their slot kind.

#include <cstdint>
#include <optional>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

/// What an iterator over keys and values yields: 0 keys, 1 values, 2 [key, value] pairs.
enum class IterationKind : uint8_t { Keys, Values, Entries };

/// An array iterator: live over its object (an Array, array-like, proxy or typed array),
/// which it drops for good once it reports done.
struct ArrayIteratorSlot final : object::Internal {
  ArrayIteratorSlot(JsValue o, IterationKind k)
      : Internal(object::InternalKind::ListIterator), object(std::move(o)), kind(k) {}
  JsValue object;  ///< undefined once done
  uint64_t next = 0;
  IterationKind kind;
};

/// A String Iterator: a cursor over a shared string, by byte offset.
struct StringIteratorSlot final : object::Internal {
  explicit StringIteratorSlot(JsValue s)
      : Internal(object::InternalKind::StringIterator), text(std::move(s)) {}
  JsValue text;
  uint32_t byte = 0;
  bool done = false;
};

/// A Map or Set iterator: a position in the collection's entry vector, which is never
/// compacted, so entries appended later are reached and deleted ones are skipped.
struct MapSetIteratorSlot final : object::Internal {
  MapSetIteratorSlot(ObjId c, IterationKind k)
      : Internal(object::InternalKind::MapSetIterator), collection(c), kind(k) {}
  std::optional<ObjId> collection;  ///< none once done
  uint64_t position = 0;
  IterationKind kind;
};

/// The `next` of every built-in iterator prototype (and of %IteratorPrototype%).
JsResult<JsValue> native_list_iterator_next(Interpreter& in, JsValue self,
                                            std::span<const JsValue> args);
/// The `next` step of a Map or Set iterator (`self` holds a MapSetIteratorSlot).
JsResult<JsValue> map_set_iterator_next(Interpreter& in, ObjId self);
/// One step of an array or String Iterator, as its `next` takes it but without the result
/// object: the value, none once done, or the error `next` would throw. Nothing (the outer
/// optional) for any other receiver, whose `next` must be called.
std::optional<JsResult<std::optional<JsValue>>> builtin_iterator_step(Interpreter& in,
                                                                      const JsValue& self);
/// CreateIterResultObject(value, done).
JsResult<JsValue> make_iter_result(Interpreter& in, JsValue value, bool done);

}  // namespace fenk_js_engine::interpreter

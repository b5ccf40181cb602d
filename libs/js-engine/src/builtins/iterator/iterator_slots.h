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

/// A Map or Set iterator: a cursor of the collection's entry vector, which the squeezing
/// of holes moves along, so entries appended later are reached and deleted ones are skipped.
struct MapSetIteratorSlot final : object::Internal {
  MapSetIteratorSlot(ObjId c, IterationKind k)
      : Internal(object::InternalKind::MapSetIterator), collection(c), kind(k) {}
  std::optional<ObjId> collection;  ///< none once done
  std::optional<uint32_t> cursor;   ///< opened at the first entry reached, closed when done
  IterationKind kind;
};

/// One step of an array iterator's cursor, as %ArrayIteratorPrototype%.next takes it but
/// without the result object: `object` is the one iterated (undefined once done, which the
/// step leaves it when it runs out) and `next` the index to read. The value, or none once
/// done. With `entry` given, an entries step leaves its index and element there and gives
/// undefined instead of making the [index, element] array.
JsResult<std::optional<JsValue>> array_cursor_step(Interpreter& in, JsValue& object, uint64_t& next,
                                                   IterationKind kind, JsValue* entry = nullptr);
/// The `next` of every built-in iterator prototype (and of %IteratorPrototype%).
JsResult<JsValue> native_list_iterator_next(Interpreter& in, JsValue self,
                                            std::span<const JsValue> args);
/// The `next` step of a Map or Set iterator (`self` holds a MapSetIteratorSlot).
JsResult<JsValue> map_set_iterator_next(Interpreter& in, ObjId self);
/// That step without the result object: the value, or none once done.
JsResult<std::optional<JsValue>> map_set_iterator_step(Interpreter& in, ObjId self);
/// The entry that step reaches, as a key and a value (the key again for a Set), whatever
/// the iterator's kind; false once done.
JsResult<bool> map_set_iterator_advance(Interpreter& in, ObjId self, JsValue& key, JsValue& value);
/// IteratorStepValue over an array, String, Map or Set iterator whose `next`, already read,
/// is the built-in one: the step that `next` takes without the result object it would make
/// (fresh, with "done" and "value" own data properties, so reading them back could run no
/// script code), charging what the call and the two reads of the result would. Nothing
/// (the outer optional) for any other iterator or `next`, or with the direct iteration
/// paths switched off.
std::optional<JsResult<std::optional<JsValue>>> step_builtin_iterator(Interpreter& in,
                                                                      const JsValue& iterator,
                                                                      const JsValue& next);
/// step_builtin_iterator for an iterator over entries (of an array, Map or Set): the
/// entry's two values are left in `entry[0]` and `entry[1]` instead of in the array the step
/// would make for them; true when an entry was reached, false once done. Nothing for any
/// other iterator, kind or `next`.
std::optional<JsResult<bool>> step_builtin_entry(Interpreter& in, const JsValue& iterator,
                                                 const JsValue& next, JsValue* entry);
/// One step of an array or String Iterator, as its `next` takes it but without the result
/// object: the value, none once done, or the error `next` would throw. Nothing (the outer
/// optional) for any other receiver, whose `next` must be called.
std::optional<JsResult<std::optional<JsValue>>> builtin_iterator_step(Interpreter& in,
                                                                      const JsValue& self);
/// CreateIterResultObject(value, done).
JsResult<JsValue> make_iter_result(Interpreter& in, JsValue value, bool done);

}  // namespace fenk_js_engine::interpreter

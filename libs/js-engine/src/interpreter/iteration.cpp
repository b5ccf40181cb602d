// The iteration protocol (ECMA-262 7.4): GetIterator, IteratorStepValue, IteratorClose and
// its error-path forms, iterator result objects and list iterators. A bare iterator re-reads
// its "next" on every step; an iterator record reads it once. Function values count as
// objects wherever the protocol asks for one. Errors that scripts cannot catch (Syntax and
// Fatal) always pass through, and closing never runs "return" for them.

#include <string>

#include "builtins/iterator/iterator_slots.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/generator.h"

namespace fenk_js_engine::interpreter {

namespace {

/// The type name the "is not iterable" errors report: null reads as "object".
std::string iterable_type_name(const JsValue& v) {
  if (v.is_null()) return "object";
  return std::string(v.type_of());
}

/// IteratorStepValue over a generator whose `next` is the built-in one: its result object
/// would hold only own data properties, so reading them back is all the consumer could do.
JsResult<std::optional<JsValue>> generator_step_value(Interpreter& in, uint32_t gen) {
  // The empty Resumption stands for next() without an argument. Callers must have checked the
  // iterator with direct_generator first, which also supplies the index.
  GeneratorStep step = TRY(call_generator_method(in, gen, Resumption{}));
  // The return value is dropped, as iteration ignores it: a generator that yields 1 and returns 2
  // gives the consumer 1 and then the end.
  if (step.done) return std::optional<JsValue>();
  return std::optional<JsValue>(std::move(step.value));
}

}  // namespace

JsResult<JsValue> Interpreter::get_iterator(const JsValue& value) {
  // Tested before the lookup, so that null and undefined report that they are not iterable rather
  // than a failed property read.
  if (value.is_nullish())
    return std::unexpected(JsError::type_error(iterable_type_name(value) + " is not iterable"));
  JsValue method = TRY(get_property_sym(value, well_known(WellKnown::Iterator)));
  return iterator_from_method(value, method);
}

// Takes a method that has already been read, so a caller that had to inspect it does not trigger a
// getter twice. The value itself is the receiver of the call.
JsResult<JsValue> Interpreter::iterator_from_method(const JsValue& value, const JsValue& method) {
  if (!method.is_function())
    return std::unexpected(JsError::type_error(iterable_type_name(value) + " is not iterable"));
  JsValue it = TRY(call_function(method.as_function(), value, {}));
  if (!it.is_object_like())
    return std::unexpected(JsError::type_error("result of Symbol.iterator is not an object"));
  return it;
}

JsResult<JsValue> Interpreter::get_async_iterator(const JsValue& value) {
  if (value.is_nullish())
    return std::unexpected(
        JsError::type_error(iterable_type_name(value) + " is not async-iterable"));
  JsValue method = TRY(get_property_sym(value, well_known(WellKnown::AsyncIterator)));
  // The fallback hands back the plain sync iterator without a wrapper, so the caller of this
  // method must cope with both sorts.
  if (!method.is_function()) return get_iterator(value);
  JsValue it = TRY(call_function(method.as_function(), value, {}));
  if (!it.is_object_like())
    return std::unexpected(JsError::type_error("result of Symbol.asyncIterator is not an object"));
  return it;
}

// Reads next but does not test it: a next that cannot be called is reported at the first step, by
// iterator_direct_step, and not here.
JsResult<IteratorRecord> Interpreter::get_iterator_direct(const JsValue& v) {
  if (!v.is_object_like())
    return std::unexpected(JsError::type_error("Iterator method called on a non-object"));
  JsValue next = TRY(get_property(v, "next"));
  return IteratorRecord{v, std::move(next)};
}

JsResult<IteratorRecord> Interpreter::get_iterator_sync(const JsValue& value) {
  JsValue method = TRY(get_property_sym(value, well_known(WellKnown::Iterator)));
  if (method.is_nullish()) return std::unexpected(JsError::type_error("value is not iterable"));
  if (!method.is_function())
    return std::unexpected(JsError::type_error("Symbol.iterator is not callable"));
  JsValue it = TRY(call_function(method.as_function(), value, {}));
  if (!it.is_object_like())
    return std::unexpected(JsError::type_error("Symbol.iterator result is not an object"));
  // The result is a record with next already read, unlike get_iterator, which returns the bare
  // iterator object.
  return get_iterator_direct(it);
}

// There are three outcomes: an error if the read fails or the value is not callable, an empty
// optional if the method is missing, and otherwise the function's id. Missing is no error, since
// "return" is optional on an iterator.
JsResult<std::optional<uint32_t>> Interpreter::iterator_method(const JsValue& iterator,
                                                               std::string_view name) {
  JsValue m = TRY(get_property(iterator, name));
  if (m.is_nullish()) return std::optional<uint32_t>();
  if (!m.is_function())
    return std::unexpected(
        JsError::type_error("iterator." + std::string(name) + " is not a function"));
  return std::optional<uint32_t>(m.as_function());
}

JsResult<std::optional<JsValue>> Interpreter::iterator_result_value(const JsValue& result) {
  if (!result.is_object_like())
    return std::unexpected(JsError::type_error("iterator result is not an object"));
  // The last argument picks the field, true for done and false for value. The order matters
  // because scripts can see it through getters: done comes first, and value is not read once done
  // is truthy, so {done: 1, value: 5} ends the iteration with the 5 unread.
  JsValue done = TRY(iter_result_field(*this, result, true));
  if (done.to_boolean()) return std::optional<JsValue>();
  JsValue v = TRY(iter_result_field(*this, result, false));
  return std::optional<JsValue>(std::move(v));
}

JsResult<std::optional<JsValue>> Interpreter::iterator_direct_step(IteratorRecord& record) {
  if (!record.next.is_function())
    return std::unexpected(JsError::type_error("iterator next method is not callable"));
  // The paths go from cheapest to most general: a generator with its own next, another built-in
  // iterator, then a real call. The first two apply only while the built-in next is in place, so a
  // script's replacement is still called.
  if (auto gen = direct_generator(*this, record.iterator, record.next, ResumeKind::Next))
    return generator_step_value(*this, *gen);
  // An empty answer means the iterator is not one this shortcut handles. A filled one holds a
  // result, so an error from the step is passed on too.
  if (auto step = step_builtin_iterator(*this, record.iterator, record.next))
    return std::move(*step);
  JsValue result = TRY(call_function(record.next.as_function(), record.iterator, {}));
  return iterator_result_value(result);
}

JsResult<std::optional<JsValue>> Interpreter::iterator_step(const JsValue& iterator) {
  JsValue next = TRY(get_property(iterator, "next"));
  return iterator_step_with(iterator, next);
}

// Steps like iterator_direct_step, but with a next the caller supplies, so a loop that keeps the
// method avoids the repeated lookup in iterator_step.
JsResult<std::optional<JsValue>> Interpreter::iterator_step_with(const JsValue& iterator,
                                                                 const JsValue& next) {
  if (!next.is_function())
    return std::unexpected(JsError::type_error("iterator.next is not a function"));
  if (auto gen = direct_generator(*this, iterator, next, ResumeKind::Next))
    return generator_step_value(*this, *gen);
  if (auto step = step_builtin_iterator(*this, iterator, next)) return std::move(*step);
  JsValue result = TRY(call_function(next.as_function(), iterator, {}));
  return iterator_result_value(result);
}

// Takes how the loop ended and returns how the whole statement ends. A thrown error outranks
// whatever "return" throws, while after a normal end a failure of "return" becomes the outcome.
JsResult<void> Interpreter::iterator_close_completion(const JsValue& iterator,
                                                      JsResult<void> completion) {
  bool throwing = !completion.has_value();
  if (throwing && !completion.error().is_thrown()) return completion;
  auto method = iterator_method(iterator, "return");
  if (!method) {
    // The original thrown error hides a thrown failure to get "return", but not an uncatchable
    // one, which must still stop the run.
    if (throwing && method.error().is_thrown()) return completion;
    return std::unexpected(std::move(method).error());
  }
  if (!*method) return completion;
  auto result = call_function(**method, iterator, {});
  if (throwing) {
    // The same ranking holds for the call itself. Its result is not inspected while an error is on
    // its way, so a non-object passes unnoticed there.
    if (!result && !result.error().is_thrown()) return std::unexpected(std::move(result).error());
    return completion;
  }
  if (!result) return std::unexpected(std::move(result).error());
  // Checked on a normal end alone: leaving a loop by break over an iterator whose "return" gives 3
  // raises this error.
  if (!result->is_object_like())
    return std::unexpected(JsError::type_error("iterator return result is not an object"));
  return completion;
}

JsResult<void> Interpreter::iterator_close(const JsValue& iterator) {
  return iterator_close_completion(iterator, JsResult<void>());
}

JsError Interpreter::close_on_error(const JsValue& iterator, JsError error) {
  auto r = iterator_close_completion(iterator, std::unexpected(std::move(error)));
  // Closing with an error comes back with an error on every path, either the given one or an
  // uncatchable one in its place, so this branch just completes the function.
  if (r) return JsError::type_error("iterator closed after an error");
  return std::move(r).error();
}

JsError Interpreter::close_all_on_error(std::span<const JsValue> iterators, JsError error) {
  JsResult<void> completion = std::unexpected(std::move(error));
  // Closes from last to first, so a, b, c are closed as c, b, a, and each result feeds the next
  // close. If closing c fails uncatchably, that error takes over and b and a are not asked to
  // return. An empty list gives back the original error.
  for (size_t i = iterators.size(); i-- > 0;)
    completion = iterator_close_completion(iterators[i], std::move(completion));
  if (completion) return JsError::type_error("iterators closed after an error");
  return std::move(completion).error();
}

JsError Interpreter::close_keyed_iters(std::span<const IteratorRecord> records, JsError error) {
  std::vector<JsValue> iterators;
  iterators.reserve(records.size());
  // Closing needs just the iterator objects; the recorded next methods play no part in it.
  for (const IteratorRecord& r : records) iterators.push_back(r.iterator);
  return close_all_on_error(iterators, std::move(error));
}

JsResult<JsValue> Interpreter::iter_result(JsValue value, bool done) {
  return interpreter::make_iter_result(*this, std::move(value), done);
}

// An empty optional means the end, which differs from a present undefined: that gives a result
// with done false.
JsResult<JsValue> Interpreter::make_iter_result(std::optional<JsValue> value) {
  if (value) return iter_result(std::move(*value), false);
  return iter_result(JsValue(), true);
}

JsValue Interpreter::make_list_iterator(std::optional<ObjId> proto, std::vector<JsValue> values) {
  ObjId o = heap.alloc(proto.value_or(object::kNoProto));
  // The values are moved into a vector that draws on the heap's memory resource, because the slot
  // takes over the list and lives with the object.
  std::pmr::vector<JsValue> list(std::make_move_iterator(values.begin()),
                                 std::make_move_iterator(values.end()), heap.res());
  heap.set_internal(o, heap.make_internal<object::ListIteratorSlot>(std::move(list)));
  return JsValue::object(o);
}

}  // namespace fenk_js_engine::interpreter

// The lazy iterator objects: the helpers of map, filter, take, drop and flatMap, the
// objects of Iterator.concat, Iterator.zip and Iterator.zipKeyed, and the one `next` and
// `return` pair that drives all three kinds (ECMA-262 27.1.2.1, 27.1.3.2 and the iterator
// sequencing and joint iteration proposals). Each `next` is one step of a hand-written
// state machine: the running flag refuses re-entry from the script code it calls, and
// every loop that script code cannot bound charges the step ceiling.

#include "builtins/iterator/iterator_helpers.h"

#include <cmath>
#include <string>

#include "builtins/array/array_support.h"
#include "builtins/iterator/iterator_slots.h"
#include "interpreter/generator.h"

namespace fenk_js_engine::interpreter {

using object::InternalKind;

namespace {

constexpr const char* kAlreadyRunning = "Iterator Helper is already running";
constexpr const char* kStrictMismatch =
    "Iterator.zip strict mode: iterables have different lengths";

// The finished result carries undefined as its value. The `next` and `return` paths share it, so a
// helper that is already done answers the same way to both.
JsResult<JsValue> done_result(Interpreter& in) { return in.iter_result(JsValue(), true); }

JsError type_error(const char* text) { return JsError::type_error(text); }

/// The object of a record: an ordinary object with %IteratorHelperPrototype% whose slot
/// holds the record's index.
JsResult<JsValue> make_record_object(Interpreter& in, InternalKind kind, size_t index) {
  // The record must already be in its table when this runs, because the object keeps only the
  // index. The allocation check comes after the slot is attached, so it covers both the object and
  // its slot.
  ObjId o = in.heap.alloc(
      in.intrinsics.get(Intrinsic::IteratorHelperPrototype).value_or(object::kNoProto));
  in.heap.set_internal(o, in.heap.make_internal<object::IndexSlot>(kind, index));
  TRY(in.check_allocation());
  return JsValue::object(o);
}

/// The iterators of `records`, on the run's meter.
std::pmr::vector<JsValue> iterators_of(Interpreter& in, std::span<const IteratorRecord> records) {
  std::pmr::vector<JsValue> out(&in.meter);
  for (const IteratorRecord& r : records) out.push_back(r.iterator);
  return out;
}

// ---- helpers ----

/// One outcome of a driver step: a value, or none for exhaustion.
using StepOutcome = JsResult<std::optional<JsValue>>;

// Pulls one value and passes it through the callback. A failure of the underlying step is returned
// without closing that iterator, since an iterator that threw is not asked to close. A failure of
// the callback does close it, because the iterator itself is still live.
StepOutcome helper_map(Interpreter& in, IteratorHelperState& s) {
  if (!s.underlying.next.is_function())
    return std::unexpected(type_error("iterator next method is not callable"));
  std::optional<JsValue> v = TRY(step_iterator_record(in, s.underlying));
  if (!v) return std::optional<JsValue>();
  JsValue args[2] = {std::move(*v), JsValue::number(s.counter)};
  auto mapped = in.call_function(s.callback.as_function(), JsValue(), args);
  if (!mapped)
    return std::unexpected(in.close_on_error(s.underlying.iterator, std::move(mapped).error()));
  // Counted only after the callback succeeds. With a counter starting at 0 the callback sees 0, 1,
  // 2 as its second argument.
  s.counter += 1;
  return std::optional<JsValue>(std::move(*mapped));
}

// Loops inside one `next` until the callback accepts a value or the source ends. The source may be
// endless and the callback may reject everything, so each rejected value charges a tick before the
// next pull.
StepOutcome helper_filter(Interpreter& in, IteratorHelperState& s) {
  if (!s.underlying.next.is_function())
    return std::unexpected(type_error("iterator next method is not callable"));
  TRY(in.tick());
  for (;;) {
    TRY(in.check_allocation());
    std::optional<JsValue> v = TRY(step_iterator_record(in, s.underlying));
    if (!v) return std::optional<JsValue>();
    // The value is copied here, not moved as in the map helper, because the same `v` is returned
    // if the verdict is truthy.
    JsValue args[2] = {*v, JsValue::number(s.counter)};
    auto verdict = in.call_function(s.callback.as_function(), JsValue(), args);
    if (!verdict)
      return std::unexpected(in.close_on_error(s.underlying.iterator, std::move(verdict).error()));
    s.counter += 1;
    if (verdict->to_boolean()) return v;
    TRY(in.tick());
  }
}

// The counter holds how many values may still be given. With a limit of 2, the first two calls
// lower it to 1 and 0 and each pull a value; the third finds 0, closes the source and reports
// exhaustion without pulling.
StepOutcome helper_take(Interpreter& in, IteratorHelperState& s) {
  if (s.counter <= 0) {
    // The limit is reached: the underlying iterator is closed on the call after the last
    // value, not when that value is produced.
    TRY(in.iterator_close(s.underlying.iterator));
    return std::optional<JsValue>();
  }
  // Lowered before the step, so the count covers the pull itself. An infinite limit is left alone
  // and the helper then ends only with its source or an error.
  if (std::isfinite(s.counter)) s.counter -= 1;
  if (!s.underlying.next.is_function())
    return std::unexpected(type_error("iterator next method is not callable"));
  return step_iterator_record(in, s.underlying);
}

// The skipping happens inside the first `next`. With a limit of 2 over a, b, c, that call discards
// a and b, brings the counter to 0 and gives c; later calls find 0 and go straight to the final
// step.
StepOutcome helper_drop(Interpreter& in, IteratorHelperState& s) {
  if (!s.underlying.next.is_function())
    return std::unexpected(type_error("iterator next method is not callable"));
  while (s.counter > 0) {
    TRY(in.tick());
    // Passing false leaves the skipped value unread, so a `value` getter on a script-made result
    // does not run for it. An infinite limit keeps looping here until the source ends, an error
    // occurs or the tick refuses.
    std::optional<JsValue> skipped = TRY(step_iterator_record(in, s.underlying, false));
    if (!skipped) return std::optional<JsValue>();
    if (std::isfinite(s.counter)) s.counter -= 1;
  }
  return step_iterator_record(in, s.underlying);
}

// Alternates between two states: with an inner iterator open it gives that iterator's values,
// otherwise it pulls from the source, maps the value and opens a new inner one. The loop handles a
// run of empty inner iterators without recursion, and each turn charges a tick so such a run stays
// bounded.
StepOutcome helper_flat_map(Interpreter& in, IteratorHelperState& s) {
  TRY(in.tick());
  for (;;) {
    TRY(in.check_allocation());
    if (s.inner) {
      auto v = step_iterator_record(in, *s.inner);
      if (!v) {
        // The inner iterator failed by itself, so it is dropped unclosed and only the outer source
        // is closed with the error.
        s.inner.reset();
        return std::unexpected(in.close_on_error(s.underlying.iterator, std::move(v).error()));
      }
      // A value leaves the inner iterator in place, and helper_step stores it back so the next
      // call resumes inside it.
      if (*v) return std::move(*v);
      s.inner.reset();
      TRY(in.tick());
      continue;
    }
    std::optional<JsValue> v = TRY(step_iterator_record(in, s.underlying));
    if (!v) return std::optional<JsValue>();
    JsValue args[2] = {std::move(*v), JsValue::number(s.counter)};
    auto mapped = in.call_function(s.callback.as_function(), JsValue(), args);
    if (!mapped)
      return std::unexpected(in.close_on_error(s.underlying.iterator, std::move(mapped).error()));
    s.counter += 1;
    // A string returned by the callback is refused with a TypeError and not flattened into its
    // characters. As with a callback failure, the source is closed first.
    auto inner = get_iterator_flattenable(in, *mapped, PrimitiveHandling::RejectPrimitives);
    if (!inner)
      return std::unexpected(in.close_on_error(s.underlying.iterator, std::move(inner).error()));
    s.inner = std::move(*inner);
    TRY(in.tick());
  }
}

// Runs one step on a local copy of the record and then writes the changes back. The callbacks can
// create further helpers, which appends to the same table, so a reference taken before the step
// must not be used after it.
StepOutcome helper_step(Interpreter& in, size_t h) {
  IteratorHelperState& st = iterator_tables_of(in).helpers[h];
  // Tested before the done flag, so re-entry during a step is an error and does not look like
  // exhaustion.
  if (st.running) return std::unexpected(type_error(kAlreadyRunning));
  if (st.done) return std::optional<JsValue>();
  st.running = true;
  IteratorHelperState s = st;
  StepOutcome outcome;
  switch (s.kind) {
    case HelperKind::Map:
      outcome = helper_map(in, s);
      break;
    case HelperKind::Filter:
      outcome = helper_filter(in, s);
      break;
    case HelperKind::Take:
      outcome = helper_take(in, s);
      break;
    case HelperKind::Drop:
      outcome = helper_drop(in, s);
      break;
    case HelperKind::FlatMap:
      outcome = helper_flat_map(in, s);
      break;
  }
  // The record is looked up again by index. Only the counter and the inner iterator are copied
  // back, because those are the fields the drivers change; a new driver that alters another field
  // must add it here.
  IteratorHelperState& back = iterator_tables_of(in).helpers[h];
  back.counter = s.counter;
  back.inner = std::move(s.inner);
  back.running = false;
  // An error ends the helper just as exhaustion does: later `next` calls answer done and do not
  // touch the source again.
  if (!outcome || !*outcome) {
    back.done = true;
    back.inner.reset();
  }
  return outcome;
}

// Closes the inner iterator first, if flatMap has one open, and then the source. A second `return`
// finds the done flag set and closes nothing twice.
JsResult<JsValue> helper_return(Interpreter& in, size_t h) {
  IteratorHelperState& st = iterator_tables_of(in).helpers[h];
  if (st.running) return std::unexpected(type_error(kAlreadyRunning));
  if (st.done) return done_result(in);
  // Done before any return method runs, so a `next` reached from one answers done.
  st.done = true;
  std::optional<IteratorRecord> inner = std::move(st.inner);
  st.inner.reset();
  // Copied out before any close, since the script code run by a close may grow the table and leave
  // `st` dangling.
  JsValue underlying = st.underlying.iterator;
  if (inner) {
    auto closed = in.iterator_close(inner->iterator);
    // The source is still closed when closing the inner iterator fails, and the inner error is
    // handed on through that close.
    if (!closed) return std::unexpected(in.close_on_error(underlying, std::move(closed).error()));
  }
  TRY(in.iterator_close(underlying));
  return done_result(in);
}

// ---- concat ----

StepOutcome concat_step(Interpreter& in, size_t c) {
  // Items are opened lazily, one at a time. For the items [1] and [2], the first call opens item 0
  // and gives 1; the second finds it exhausted, opens item 1 and gives 2; the third exhausts that,
  // sees next_item equal to count at 2 and reports done.
  IteratorConcatState& st = iterator_tables_of(in).concats[c];
  if (st.running) return std::unexpected(type_error(kAlreadyRunning));
  if (st.done) return std::optional<JsValue>();
  st.running = true;
  std::optional<IteratorRecord> inner = st.inner;
  uint64_t next_item = st.next_item;
  const uint64_t count = st.items.size();
  // The body is a lambda so that an early return from TRY leaves only the lambda. The code after
  // it then runs on each outcome and clears the running flag; a TRY directly in the function would
  // leave the object refusing all later calls.
  StepOutcome outcome = [&]() -> StepOutcome {
    TRY(in.tick());
    for (;;) {
      if (inner) {
        std::optional<JsValue> v = TRY(step_iterator_record(in, *inner));
        if (v) return v;
        inner.reset();
        TRY(in.tick());
        continue;
      }
      if (next_item == count) return std::optional<JsValue>();
      // Copied out of a freshly looked-up record, because the call below runs script code that may
      // add records to the table.
      auto [item, method] = iterator_tables_of(in).concats[c].items[next_item];
      JsValue it = TRY(in.call_function(method.as_function(), item, {}));
      if (!it.is_object_like())
        return std::unexpected(type_error("Symbol.iterator result is not an object"));
      inner = TRY(in.get_iterator_direct(it));
      // Moves on once the item is open, so next_item names the first item not yet opened.
      next_item += 1;
      TRY(in.tick());
    }
  }();
  IteratorConcatState& back = iterator_tables_of(in).concats[c];
  back.running = false;
  back.next_item = next_item;
  if (!outcome || !*outcome) {
    back.done = true;
    // The inner iterator is dropped without a close: at this point it has either ended, thrown or
    // never been opened.
    back.inner.reset();
  } else {
    back.inner = std::move(inner);
  }
  return outcome;
}

JsResult<JsValue> concat_return(Interpreter& in, size_t c) {
  IteratorConcatState& st = iterator_tables_of(in).concats[c];
  if (st.running) return std::unexpected(type_error(kAlreadyRunning));
  if (st.done) return done_result(in);
  std::optional<IteratorRecord> inner = std::move(st.inner);
  st.done = true;
  st.inner.reset();
  // Items not reached yet have no iterator, so when none is open there is nothing to close.
  if (!inner) return done_result(in);
  // Inside an item the sequence resumes abruptly (GeneratorResumeAbrupt): it is running while
  // the item closes, so a `next` or `return` reached from that close is refused.
  st.running = true;
  auto closed = in.iterator_close(inner->iterator);
  // Cleared before the close result is examined, so a failing close does not leave the object
  // marked as running. The done flag set above stays, and later calls answer done.
  iterator_tables_of(in).concats[c].running = false;
  TRY(closed);
  return done_result(in);
}

// ---- zip ----

IteratorZipState& zip_state(Interpreter& in, size_t z) { return iterator_tables_of(in).zips[z]; }

// Closes the sources still listed as open and carries the error through. A source that has itself
// failed or ended must be taken off the open list first, or it would be closed too.
JsError close_open_on_error(Interpreter& in, size_t z, JsError error) {
  std::vector<JsValue> open = zip_open_iters(in, z);
  return in.close_all_on_error(open, std::move(error));
}

// Builds one row by stepping the sources in order; what happens when one ends depends on the mode.
// It leaves the run state to zip_next, so its early returns need no cleanup of that state.
StepOutcome zip_step(Interpreter& in, size_t z) {
  TRY(in.tick());
  const size_t n = zip_state(in, z).sources.size();
  // Without this, zero sources would never end: the loop below would collect nothing and give an
  // empty row on each call.
  if (n == 0) return std::optional<JsValue>();
  const ZipMode mode = zip_state(in, z).mode;
  array::ValueVec values = array::value_vec(in);
  for (size_t i = 0; i < n; ++i) {
    TRY(in.tick());
    std::optional<IteratorRecord> source = zip_state(in, z).sources[i];
    // An empty slot is a source that ended in an earlier row of longest mode; its padding fills
    // the position.
    if (!source) {
      values.push_back(zip_state(in, z).padding[i]);
      continue;
    }
    auto v = step_iterator_record(in, *source);
    if (!v) {
      zip_remove_open(in, z, i);
      return std::unexpected(close_open_on_error(in, z, std::move(v).error()));
    }
    if (*v) {
      values.push_back(std::move(**v));
      continue;
    }
    zip_remove_open(in, z, i);
    switch (mode) {
      case ZipMode::Shortest: {
        std::vector<JsValue> open = zip_open_iters(in, z);
        // The ended source is already off the list, so only the others are closed. Values
        // collected for this row are dropped, and an error from a close becomes the result of the
        // step.
        TRY(close_all_completion(in, open, {}));
        return std::optional<JsValue>();
      }
      case ZipMode::Longest:
        // When the last open source ends, the row so far holds nothing but padding and is dropped.
        // For [1, 2] and [3] with p as the second padding, the rows are 1, 3 and 2, p; the third
        // call empties the open list and reports done.
        if (zip_state(in, z).open.empty()) return std::optional<JsValue>();
        zip_state(in, z).sources[i].reset();
        values.push_back(zip_state(in, z).padding[i]);
        // Inside the switch this continues the loop over the sources, so the row goes on with the
        // next one.
        continue;
      case ZipMode::Strict:
        // Reaching a later index means source 0 has already given a value for this row, so the
        // lengths differ. That source and the others still open are closed with the error.
        if (i != 0) return std::unexpected(close_open_on_error(in, z, type_error(kStrictMismatch)));
        // The first source is done: every other one must be done too.
        for (size_t k = 1; k < n; ++k) {
          TRY(in.tick());
          // The dereference relies on the mode: slots are emptied only in longest mode, so in
          // strict mode each one still holds its record.
          IteratorRecord other = *zip_state(in, z).sources[k];
          auto d = step_iterator_record(in, other, false);
          if (!d) {
            zip_remove_open(in, z, k);
            return std::unexpected(close_open_on_error(in, z, std::move(d).error()));
          }
          // Source k gave a value after source 0 had ended. It is still on the open list, so it is
          // closed together with the sources not checked yet.
          if (*d) return std::unexpected(close_open_on_error(in, z, type_error(kStrictMismatch)));
          zip_remove_open(in, z, k);
        }
        return std::optional<JsValue>();
    }
  }
  const IteratorZipState& st = zip_state(in, z);
  // No keys means a plain zip, whose row is an array. A keyed zip without any keys has no sources
  // either and has already returned above.
  if (st.keys.empty())
    return std::optional<JsValue>(array::array_from_values(in, std::move(values)));
  std::pmr::vector<MemberKey> keys(st.keys, &in.meter);
  // A keyed row is an object without a prototype. Keys and values are paired by index, so there
  // must be one key for each source, in the same order.
  ObjId o = in.heap.alloc(object::kNoProto);
  for (size_t i = 0; i < keys.size(); ++i) {
    Property p = Property::data_attrs(std::move(values[i]), object::kWEC);
    if (keys[i].is_symbol) {
      in.heap.define_sym(o, keys[i].symbol, std::move(p));
    } else {
      auto r = in.heap.define(o, keys[i].text.as_string(), std::move(p));
      if (!r) return std::unexpected(heap_error(r.error()));
    }
  }
  TRY(in.check_allocation());
  return std::optional<JsValue>(JsValue::object(o));
}

StepOutcome zip_next(Interpreter& in, size_t z) {
  IteratorZipState& st = zip_state(in, z);
  if (st.state == ZipRun::Done) return std::optional<JsValue>();
  if (st.state == ZipRun::Running) return std::unexpected(type_error(kAlreadyRunning));
  st.state = ZipRun::Running;
  StepOutcome outcome = zip_step(in, z);
  // The state is set on a fresh lookup after the step. Only a produced row suspends the zip; an
  // error or exhaustion finishes it for good.
  zip_state(in, z).state = outcome && *outcome ? ZipRun::Suspended : ZipRun::Done;
  return outcome;
}

JsResult<JsValue> zip_return(Interpreter& in, size_t z) {
  IteratorZipState& st = zip_state(in, z);
  if (st.state == ZipRun::Running) return std::unexpected(type_error(kAlreadyRunning));
  if (st.state == ZipRun::Done) return done_result(in);
  // Not started: done at once, so a `next` from a return method answers done. Suspended:
  // running while the sources close, so such a `next` is refused.
  st.state = st.state == ZipRun::NotStarted ? ZipRun::Done : ZipRun::Running;
  // A snapshot of the iterators, taken because closing them runs script code that may move the
  // record.
  std::vector<JsValue> open = zip_open_iters(in, z);
  auto closed = close_all_completion(in, open, {});
  // Set before the close result is examined, so the zip ends up done even when a close fails.
  zip_state(in, z).state = ZipRun::Done;
  TRY(closed);
  return done_result(in);
}

/// The kind and record index of a helper, concat or zip object; none for anything else.
std::optional<std::pair<InternalKind, size_t>> driven_record(Interpreter& in, const JsValue& self) {
  if (!self.is_object()) return std::nullopt;
  object::Internal* slot = in.heap.internal(self.as_object());
  if (slot == nullptr) return std::nullopt;
  switch (slot->kind) {
    case InternalKind::IteratorHelper:
    case InternalKind::IteratorConcat:
    case InternalKind::IteratorZip:
      // The cast is valid because the kind was matched first: objects of these three kinds get an
      // IndexSlot from make_record_object.
      return std::pair{slot->kind,
                       static_cast<size_t>(static_cast<object::IndexSlot*>(slot)->index)};
    default:
      return std::nullopt;
  }
}

/// One step of a helper, concat or zip object: its next value, or none when done.
StepOutcome driven_step(Interpreter& in, std::pair<InternalKind, size_t> rec) {
  switch (rec.first) {
    case InternalKind::IteratorConcat:
      return concat_step(in, rec.second);
    case InternalKind::IteratorZip:
      return zip_next(in, rec.second);
    // driven_record yields just three kinds, so what remains here is a helper object. A fourth
    // kind added there needs its own case here and in native_iterator_helper_return.
    default:
      return helper_step(in, rec.second);
  }
}

}  // namespace

// The iterator tables are kept inside the generator tables of the same interpreter.
IteratorTables& iterator_tables_of(Interpreter& in) { return generator_tables_of(in).iterators; }

// Advances an iterator once and reports an error, none for exhaustion, or a value. With read_value
// false a live step gives undefined in place of its value, so callers can test only for presence.
// It never closes the iterator on failure; that is left to the caller, which knows what else is
// open.
JsResult<std::optional<JsValue>> step_iterator_record(Interpreter& in, const IteratorRecord& record,
                                                      bool read_value) {
  if (!record.next.is_function())
    return std::unexpected(type_error("iterator next method is not callable"));
  // A helper, concat or zip object stepped through its own unchanged `next` (a pipeline
  // stage pulling from the one before) gives its value without the result object it would
  // make: that object is fresh and its "done" and "value" are plain own data properties,
  // so reading them could run no script code.
  // A generator stepped through the built-in `next` the same way.
  if (auto gen = direct_generator(in, record.iterator, record.next, ResumeKind::Next)) {
    // A finished generator maps to none, and the value it returned is dropped, as the general path
    // does by not reading `value` once `done` is true.
    GeneratorStep step = TRY(call_generator_method(in, *gen, Resumption{}));
    if (step.done) return std::optional<JsValue>();
    if (!read_value) return std::optional<JsValue>(JsValue());
    return std::optional<JsValue>(std::move(step.value));
  }
  // The shortcuts are chosen by comparing the native function behind `next`. A `next` supplied by
  // a script does not match and takes the general call at the end.
  const NativeFn native = in.functions[record.next.as_function()].native;
  if (native == native_iterator_helper_next) {
    if (auto rec = driven_record(in, record.iterator)) {
      // Stepping a pipeline recurses through this function, one level for each stage, so the
      // direct step runs under with_depth. If the receiver has no driven record, control falls to
      // the general call, where the built-in `next` rejects it.
      auto v = in.with_depth([&] { return driven_step(in, *rec); });
      if (v && *v && !read_value) return std::optional<JsValue>(JsValue());
      return v;
    }
  } else if (native == native_list_iterator_next) {
    // The same for an array or String Iterator read through the built-in `next`.
    auto v = in.with_depth([&]() -> JsResult<std::optional<std::optional<JsValue>>> {
      auto step = builtin_iterator_step(in, record.iterator);
      if (!step) return std::optional<std::optional<JsValue>>();
      if (!*step) return std::unexpected(std::move(*step).error());
      return std::optional<std::optional<JsValue>>(std::move(**step));
    });
    if (!v) return std::unexpected(std::move(v).error());
    if (*v) {
      if (**v && !read_value) return std::optional<JsValue>(JsValue());
      return std::move(**v);
    }
  }
  JsValue result = TRY(in.call_function(record.next.as_function(), record.iterator, {}));
  if (!result.is_object()) return std::unexpected(type_error("iterator result is not an object"));
  // `done` is read before `value`, and `value` is skipped when the iterator is done or the caller
  // does not want it. The order and the skipping are visible to scripts through getters.
  JsValue done = TRY(iter_result_field(in, result, true));
  if (done.to_boolean()) return std::optional<JsValue>();
  if (!read_value) return std::optional<JsValue>(JsValue());
  JsValue v = TRY(iter_result_field(in, result, false));
  return std::optional<JsValue>(std::move(v));
}

// Turns a value into an iterator record. A nullish Symbol.iterator is accepted and the value
// itself is then used as the iterator, so an object with just a `next` method works; a method that
// is neither nullish nor callable is a TypeError.
JsResult<IteratorRecord> get_iterator_flattenable(Interpreter& in, const JsValue& value,
                                                  PrimitiveHandling handling) {
  if (!value.is_object_like() &&
      !(value.is_string() && handling == PrimitiveHandling::IterateStrings)) {
    return std::unexpected(type_error("value is not an object"));
  }
  JsValue method = TRY(in.get_property_sym(value, sym(WellKnown::Iterator)));
  JsValue iterator = value;
  if (method.is_function()) {
    iterator = TRY(in.call_function(method.as_function(), value, {}));
    if (!iterator.is_object_like())
      return std::unexpected(type_error("Symbol.iterator result is not an object"));
  } else if (!method.is_nullish()) {
    return std::unexpected(type_error("Symbol.iterator is not callable"));
  }
  return in.get_iterator_direct(iterator);
}

// Appends the record and then makes the object holding its index, so the first helper gets index
// 0. Records must not be removed or reordered while such objects exist. The counter starts as the
// remaining limit for take and drop, and as the callback index for the other kinds.
JsResult<JsValue> create_iterator_helper(Interpreter& in, IteratorRecord underlying,
                                         HelperKind kind, JsValue callback, double counter) {
  IteratorTables& t = iterator_tables_of(in);
  IteratorHelperState s;
  s.underlying = std::move(underlying);
  s.callback = std::move(callback);
  s.counter = counter;
  s.kind = kind;
  t.helpers.push_back(std::move(s));
  return make_record_object(in, InternalKind::IteratorHelper, t.helpers.size() - 1);
}

// Validates the limit of take and drop, and closes the iterator with the error on each refusal.
// For example 2.9 becomes 2 and Infinity passes unchanged, while NaN and -1 are range errors.
JsResult<double> read_iterator_helper_limit(Interpreter& in, const JsValue& iterator,
                                            const JsValue& limit) {
  auto number = in.coerce_to_number(limit);
  if (!number) return std::unexpected(in.close_on_error(iterator, std::move(number).error()));
  double d = *number;
  if (std::isnan(d)) {
    return std::unexpected(in.close_on_error(
        iterator, JsError::range_error("Iterator take/drop limit must not be NaN")));
  }
  // As ECMA-262 has it, a finite limit above 2^53 - 1 is refused like a negative one.
  if (std::isfinite(d) && d > 9007199254740991.0) {
    return std::unexpected(in.close_on_error(
        iterator, JsError::range_error("Iterator take/drop limit must not exceed 2^53 - 1")));
  }
  // Truncation comes before the sign test, so -0.5 becomes -0 and is accepted as zero. Negative
  // infinity skips this line and is refused by the test below.
  if (std::isfinite(d)) d = std::trunc(d);
  if (d < 0) {
    return std::unexpected(in.close_on_error(
        iterator, JsError::range_error("Iterator take/drop limit must not be negative")));
  }
  // Turns a negative zero into a plain 0.
  return d == 0 ? 0.0 : d;
}

JsResult<std::pair<ZipMode, std::optional<JsValue>>> iterator_zip_options(Interpreter& in,
                                                                          const JsValue& options) {
  using Options = std::pair<ZipMode, std::optional<JsValue>>;
  JsValue o =
      TRY(in.get_options_object(options, "Iterator.zip options must be undefined or an object"));
  JsValue mode_value = TRY(in.get_property(o, "mode"));
  if (mode_value.is_undefined()) return Options{ZipMode::Shortest, std::nullopt};
  // The mode is not coerced: a String object or a number fails the string tests below and gives
  // the TypeError.
  std::string_view text = mode_value.is_string() ? mode_value.as_string() : std::string_view();
  ZipMode mode;
  if (mode_value.is_string() && text == "shortest") {
    mode = ZipMode::Shortest;
  } else if (mode_value.is_string() && text == "longest") {
    mode = ZipMode::Longest;
  } else if (mode_value.is_string() && text == "strict") {
    mode = ZipMode::Strict;
  } else {
    return std::unexpected(
        JsError::type_error("Iterator.zip mode must be \"shortest\", \"longest\", or \"strict\""));
  }
  // The `padding` property is read only in longest mode, so its getter does not run for the other
  // two.
  if (mode != ZipMode::Longest) return Options{mode, std::nullopt};
  JsValue padding = TRY(in.get_property(o, "padding"));
  if (padding.is_undefined()) return Options{mode, std::nullopt};
  if (!padding.is_object_like())
    return std::unexpected(type_error("Iterator.zip padding must be undefined or an object"));
  return Options{mode, std::move(padding)};
}

// Takes sources that are already open, settles the padding and only then creates the record.
// Errors from reading the padding close those sources before being returned.
JsResult<JsValue> iterator_zip_finish(Interpreter& in, std::pmr::vector<IteratorRecord> sources,
                                      std::pmr::vector<MemberKey> keys, ZipMode mode,
                                      std::optional<JsValue> padding_option, bool keyed) {
  const size_t n = sources.size();
  std::pmr::vector<JsValue> padding(&in.meter);
  // Reads `sources` by reference, so it must not be called once the records have been moved into
  // the zip state below.
  auto close_all = [&](JsError e) {
    std::pmr::vector<JsValue> iters = iterators_of(in, sources);
    return std::unexpected(in.close_all_on_error(iters, std::move(e)));
  };
  if (mode == ZipMode::Longest && padding_option) {
    if (keyed) {
      for (const MemberKey& key : keys) {
        TRY(in.tick());
        auto v = in.get_by_key(*padding_option, key);
        if (!v) return close_all(std::move(v).error());
        padding.push_back(std::move(*v));
      }
    } else {
      auto padding_iter = in.get_iterator_sync(*padding_option);
      if (!padding_iter) return close_all(std::move(padding_iter).error());
      // Once the padding iterator ends it is not stepped again, and the remaining positions get
      // undefined. With three sources and a padding of one value x, the result is x, undefined,
      // undefined.
      bool exhausted = false;
      for (size_t i = 0; i < n; ++i) {
        TRY(in.tick());
        if (!exhausted) {
          auto v = step_iterator_record(in, *padding_iter);
          if (!v) return close_all(std::move(v).error());
          if (*v) {
            padding.push_back(std::move(**v));
            continue;
          }
          exhausted = true;
        }
        padding.push_back(JsValue());
      }
      // A padding iterator that still has values after n steps is closed; one that ended by itself
      // is not.
      if (!exhausted) {
        auto closed = in.iterator_close(padding_iter->iterator);
        if (!closed) return close_all(std::move(closed).error());
      }
    }
  } else {
    // Filled even when no padding was given, so zip_step can index it by source without a check.
    padding.assign(n, JsValue());
  }
  IteratorTables& t = iterator_tables_of(in);
  // No script code runs from here until the fields are set, so holding this reference is sound.
  IteratorZipState& st = t.zips.emplace_back(&in.meter);
  for (IteratorRecord& r : sources) st.sources.emplace_back(std::move(r));
  // All sources start open, in ascending order. zip_remove_open keeps that order, which
  // close_all_completion relies on to close the last source first.
  for (size_t i = 0; i < n; ++i) st.open.push_back(i);
  st.padding = std::move(padding);
  st.keys = std::move(keys);
  st.mode = mode;
  return make_record_object(in, InternalKind::IteratorZip, t.zips.size() - 1);
}

// Returns copies of the open iterators in source order, so the list stays valid while closing them
// runs script code and the record changes.
std::vector<JsValue> zip_open_iters(Interpreter& in, size_t zip) {
  const IteratorZipState& st = zip_state(in, zip);
  std::vector<JsValue> out;
  out.reserve(st.open.size());
  for (size_t i : st.open) {
    if (st.sources[i]) out.push_back(st.sources[i]->iterator);
  }
  return out;
}

void zip_remove_open(Interpreter& in, size_t zip, size_t source) {
  auto& open = zip_state(in, zip).open;
  for (auto it = open.begin(); it != open.end(); ++it) {
    if (*it == source) {
      // Each index is listed at most once, so the search stops here; going on would use an
      // iterator that erase has invalidated. An index that is not listed is ignored.
      open.erase(it);
      return;
    }
  }
}

JsResult<void> close_all_completion(Interpreter& in, std::span<const JsValue> iterators,
                                    JsResult<void> completion) {
  // Closes from last to first, handing each close the completion left by the one before. For three
  // iterators the order is 2, 1, 0. The test comes before the decrement, so an empty span returns
  // the completion unchanged without wrapping the unsigned index.
  for (size_t i = iterators.size(); i-- > 0;)
    completion = in.iterator_close_completion(iterators[i], std::move(completion));
  return completion;
}

JsResult<JsValue> native_iterator_helper_next(Interpreter& in, JsValue self,
                                              std::span<const JsValue>) {
  auto rec = driven_record(in, self);
  if (!rec) return std::unexpected(type_error("receiver is not an Iterator Helper"));
  // Exhaustion becomes a done result only here, at the script-facing edge. Steps inside a pipeline
  // use the bare optional and make no result object.
  std::optional<JsValue> v = TRY(driven_step(in, *rec));
  if (!v) return done_result(in);
  return in.iter_result(std::move(*v), false);
}

JsResult<JsValue> native_iterator_helper_return(Interpreter& in, JsValue self,
                                                std::span<const JsValue>) {
  auto rec = driven_record(in, self);
  if (!rec) return std::unexpected(type_error("receiver is not an Iterator Helper"));
  // Each kind has its own return routine because they differ in how they treat re-entry while
  // their iterators close.
  switch (rec->first) {
    case InternalKind::IteratorConcat:
      return concat_return(in, rec->second);
    case InternalKind::IteratorZip:
      return zip_return(in, rec->second);
    default:
      return helper_return(in, rec->second);
  }
}

}  // namespace fenk_js_engine::interpreter

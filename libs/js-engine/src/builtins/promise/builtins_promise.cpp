// The Promise constructor, its statics (resolve, reject, withResolvers, try and the four
// combinators), Promise.prototype's then, catch and finally, and queueMicrotask.

#include "builtins/builtins.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/generator.h"
#include "interpreter/promise.h"

namespace fenk_js_engine::interpreter {

JsResult<void> combinator_settle(Interpreter& in, uint64_t state, uint8_t kind);
// Makes the reaction function for one element. The state and flag arguments are indexes into the
// promise tables, and index is the element's position in the iterable. The kind passed is 0 or 1
// for the two outcomes under allSettled, 2 for all and 4 for any.
uint32_t alloc_combinator(Interpreter& in, uint64_t state, uint64_t index, uint8_t kind,
                          uint32_t flag);
uint32_t alloc_finally(Interpreter& in, uint32_t on_finally, bool is_catch, uint32_t ctor);

namespace {

using object::IndexSlot;
using object::InternalKind;

// The intrinsic is dereferenced unchecked, so Promise must be registered before then or finally
// can run. They use it as the default for the species lookup.
uint32_t promise_ctor(Interpreter& in) { return *in.intrinsics.get(Intrinsic::Promise); }

// Turns the freshly allocated receiver into a promise, then runs the executor synchronously with a
// resolve and a reject function. The promise's state lives in a table; the object gets a slot
// holding its index.
JsResult<JsValue> native_promise_ctor(Interpreter& in, JsValue this_value,
                                      std::span<const JsValue> args) {
  // Only the object the construction path has just allocated may become a promise, so no
  // existing object is ever retyped.
  if (!this_value.is_object() || !in.construction_marker ||
      *in.construction_marker != this_value.as_object()) {
    return std::unexpected(JsError::type_error("Constructor Promise requires 'new'"));
  }
  JsValue executor = arg(args, 0);
  if (!executor.is_function()) {
    return std::unexpected(JsError::type_error("Promise executor is not a function"));
  }
  // Cleared before user code runs, so the permission works once: an executor that calls Promise
  // again on the same receiver fails the check above.
  in.construction_marker.reset();
  PromiseTables& t = promise_tables_of(in);
  t.promises.emplace_back(&in.meter);
  // The new entry's index is the size less one: with 3 promises already in the table, the new one
  // is number 3.
  auto p = static_cast<uint32_t>(t.promises.size() - 1);
  in.heap.set_internal(this_value.as_object(),
                       in.heap.make_internal<IndexSlot>(InternalKind::Promise, p));
  // Both resolving functions get the same flag index, so the first call to either settles the
  // matter for both. An executor that calls resolve(1) and then throws still leaves a promise
  // fulfilled with 1.
  in.resolver_flags.push_back(0);
  auto flag = static_cast<uint32_t>(in.resolver_flags.size() - 1);
  uint32_t resolve = in.alloc_resolver(p, flag, false);
  uint32_t reject = in.alloc_resolver(p, flag, true);
  TRY(in.check_allocation());
  JsValue fns[2] = {JsValue::function(resolve), JsValue::function(reject)};
  auto r = in.call_function(executor.as_function(), JsValue(), fns);
  if (!r) {
    // An error that is not a thrown JavaScript value goes up to the caller instead of becoming a
    // rejection, so scripts cannot catch it through the promise.
    if (!r.error().is_thrown()) return std::unexpected(std::move(r).error());
    TRY(call_settle(in, reject, in.reify_thrown(std::move(r).error())));
  }
  return JsValue();
}

JsResult<JsValue> native_promise_resolve(Interpreter& in, JsValue this_value,
                                         std::span<const JsValue> args) {
  if (!this_value.is_object_like()) {
    return std::unexpected(JsError::type_error("Promise.resolve called on a non-object"));
  }
  return promise_resolve_with_ctor(in, this_value, arg(args, 0));
}

// The argument is passed to reject as it is. Rejecting with a promise therefore makes that promise
// the reason; it is not waited for.
JsResult<JsValue> native_promise_reject(Interpreter& in, JsValue this_value,
                                        std::span<const JsValue> args) {
  PromiseCapability cap = TRY(new_promise_capability_value(in, this_value));
  TRY(call_settle(in, cap.reject, arg(args, 0)));
  return cap.promise;
}

JsResult<JsValue> native_promise_with_resolvers(Interpreter& in, JsValue this_value,
                                                std::span<const JsValue>) {
  PromiseCapability cap = TRY(new_promise_capability_value(in, this_value));
  ObjId o = in.heap.alloc(in.intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto));
  // r keeps the first failure: each later set is skipped once one has failed, so a single check
  // after the chain covers all three properties.
  auto r = in.heap.set(o, "promise", cap.promise);
  if (r) r = in.heap.set(o, "resolve", JsValue::function(cap.resolve));
  if (r) r = in.heap.set(o, "reject", JsValue::function(cap.reject));
  if (!r) return std::unexpected(heap_error(r.error()));
  return JsValue::object(o);
}

// Runs the callback at once and settles a new promise with its outcome. Both type checks precede
// the capability, so a bad receiver or callback throws to the caller and does not give a rejected
// promise.
JsResult<JsValue> native_promise_try(Interpreter& in, JsValue this_value,
                                     std::span<const JsValue> args) {
  if (!this_value.is_object_like()) {
    return std::unexpected(JsError::type_error("Promise.try called on a non-object"));
  }
  JsValue callback = arg(args, 0);
  if (!callback.is_function()) {
    return std::unexpected(JsError::type_error("Promise.try requires a callable"));
  }
  PromiseCapability cap = TRY(new_promise_capability_value(in, this_value));
  std::vector<JsValue> rest;
  // The callback itself is dropped and the remaining arguments are forwarded: Promise.try(f, 1, 2)
  // calls f(1, 2).
  if (args.size() > 1) rest.assign(args.begin() + 1, args.end());
  auto r = in.call_function(callback.as_function(), JsValue(), rest);
  if (r) {
    TRY(call_settle(in, cap.resolve, std::move(*r)));
  } else {
    if (!r.error().is_thrown()) return std::unexpected(std::move(r).error());
    TRY(call_settle(in, cap.reject, in.reify_thrown(std::move(r).error())));
  }
  return cap.promise;
}

// ---- combinators ----

constexpr uint8_t kAllSettled = 0;
// These values share their numbering with the kinds given to alloc_combinator. The value 1 is
// taken there by the rejection side of allSettled, so it must not be reused for another
// combinator.
constexpr uint8_t kAll = 2;
constexpr uint8_t kAny = 4;
constexpr uint8_t kRace = 5;

/// Steps per element of a combinator besides its step: the element's promise, its
/// reaction functions and the reactions that "then" records, each an allocation.
constexpr uint64_t kCombinatorElementSteps = 32;

// The loop behind all four combinators. It wraps each element with the constructor's resolve and
// attaches reactions through then. Except for a race, state must index an existing combinator
// entry; a race passes 0 and does not read it.
JsResult<JsValue> perform_combinator(Interpreter& in, uint8_t kind, const JsValue& c,
                                     const JsValue& iterable, const PromiseCapability& cap,
                                     uint64_t state) {
  // Read once, before the iterator is opened. Replacing resolve during the loop has no effect on
  // this call, and a failure here leaves no iterator to close.
  JsValue resolve = TRY(in.get_property(c, "resolve"));
  if (!resolve.is_function()) {
    return std::unexpected(JsError::type_error("Promise.resolve is not callable"));
  }
  IteratorRecord rec = TRY(in.get_iterator_sync(iterable));
  TRY(in.tick());
  for (uint64_t index = 0;; ++index) {
    TRY(in.check_allocation());
    // A failure of the step itself is returned without closing the iterator. Failures of resolve
    // and then, further down, go through close_on_error, because there the iterator is still in
    // the middle of its work.
    std::optional<JsValue> value = TRY(in.iterator_direct_step(rec));
    if (!value) {
      // Also reached at once for an empty iterable, so the other combinators can settle with no
      // elements. A race has nothing to settle it, and its promise stays pending.
      if (kind != kRace) TRY(combinator_settle(in, state, kind));
      return cap.promise;
    }
    // Charged before the element's work is done: 3 elements cost 96 steps here, on top of the
    // ticks.
    TRY(in.charge(kCombinatorElementSteps));
    auto next = in.call_function(resolve.as_function(), c, std::span<const JsValue>(&*value, 1));
    if (!next) return std::unexpected(in.close_on_error(rec.iterator, std::move(next).error()));
    // The capability's own functions are the default for both sides. A race keeps both, so the
    // first element to settle decides. All replaces the fulfilment side, any replaces the
    // rejection side and allSettled replaces both.
    JsValue on_fulfilled = JsValue::function(cap.resolve);
    JsValue on_rejected = JsValue::function(cap.reject);
    if (kind != kRace) {
      PromiseTables& t = promise_tables_of(in);
      // Reserves the element's place now, so values has index + 1 entries and results keep the
      // iterable's order whichever element settles first. The entry is reached by index, since
      // user code run by the loop may start other combinators and grow the table.
      t.combinators[state].values.emplace_back();
      // One flag per element. Under allSettled its two functions share it, so the element can be
      // counted once whichever of them is called.
      t.element_flags.push_back(0);
      auto flag = static_cast<uint32_t>(t.element_flags.size() - 1);
      if (kind == kAll) {
        on_fulfilled = JsValue::function(alloc_combinator(in, state, index, 2, flag));
      } else if (kind == kAllSettled) {
        on_fulfilled = JsValue::function(alloc_combinator(in, state, index, 0, flag));
        on_rejected = JsValue::function(alloc_combinator(in, state, index, 1, flag));
      } else {
        on_rejected = JsValue::function(alloc_combinator(in, state, index, 4, flag));
      }
      // Counted before then is invoked, because a user-defined then may call the reaction function
      // straight away. Raising the count afterwards would let that element report before it had
      // been counted.
      ++promise_tables_of(in).combinators[state].remaining;
    }
    JsValue then_args[2] = {std::move(on_fulfilled), std::move(on_rejected)};
    // then is looked up by name on whatever resolve returned, so an overridden or foreign then
    // runs here and may throw.
    auto r = in.invoke(*next, "then", then_args);
    if (!r) return std::unexpected(in.close_on_error(rec.iterator, std::move(r).error()));
    TRY(in.tick());
  }
}

// A failure to create the capability goes to the caller, as there is no promise to reject yet.
// Later failures pass through if_abrupt_reject together with the capability.
JsResult<JsValue> combinator(Interpreter& in, uint8_t kind, JsValue this_value,
                             std::span<const JsValue> args) {
  PromiseCapability cap = TRY(new_promise_capability_value(in, this_value));
  uint64_t state = 0;
  if (kind != kRace) {
    PromiseTables& t = promise_tables_of(in);
    t.combinators.emplace_back(&in.meter);
    // Stored because the element functions run after this call has returned and need a way to
    // settle the result.
    t.combinators.back().capability = cap;
    state = t.combinators.size() - 1;
  }
  return if_abrupt_reject(in, perform_combinator(in, kind, this_value, arg(args, 0), cap, state),
                          cap);
}

JsResult<JsValue> native_promise_all(Interpreter& in, JsValue this_value,
                                     std::span<const JsValue> args) {
  return combinator(in, kAll, std::move(this_value), args);
}

JsResult<JsValue> native_promise_all_settled(Interpreter& in, JsValue this_value,
                                             std::span<const JsValue> args) {
  return combinator(in, kAllSettled, std::move(this_value), args);
}

JsResult<JsValue> native_promise_any(Interpreter& in, JsValue this_value,
                                     std::span<const JsValue> args) {
  return combinator(in, kAny, std::move(this_value), args);
}

JsResult<JsValue> native_promise_race(Interpreter& in, JsValue this_value,
                                      std::span<const JsValue> args) {
  return combinator(in, kRace, std::move(this_value), args);
}

// Returns the receiver, so a subclass that does not override the accessor derives its own kind of
// promise from then and finally.
JsResult<JsValue> native_promise_species(Interpreter&, JsValue this_value,
                                         std::span<const JsValue>) {
  return this_value;
}

// ---- Promise.prototype ----

JsResult<JsValue> native_promise_then(Interpreter& in, JsValue this_value,
                                      std::span<const JsValue> args) {
  // then needs a real promise, unlike catch and finally, which just invoke the receiver's then.
  std::optional<uint32_t> p = promise_index(in, this_value);
  if (!p) {
    return std::unexpected(JsError::type_error("Promise.prototype method called on a non-Promise"));
  }
  uint32_t c = TRY(in.species_constructor(this_value, promise_ctor(in)));
  PromiseCapability cap = TRY(new_promise_capability_value(in, JsValue::function(c), false));
  JsValue f = arg(args, 0);
  JsValue r = arg(args, 1);
  // A handler that is not a function is recorded as absent, so then(5) acts like then() and the
  // outcome passes through to the derived promise.
  perform_promise_then_into(
      in, *p, f.is_function() ? std::optional<uint32_t>(f.as_function()) : std::nullopt,
      r.is_function() ? std::optional<uint32_t>(r.as_function()) : std::nullopt, cap);
  return cap.promise;
}

// Delegates to the receiver's then with undefined as the fulfilment handler, so an overridden then
// sees calls to catch as well.
JsResult<JsValue> native_promise_catch(Interpreter& in, JsValue this_value,
                                       std::span<const JsValue> args) {
  JsValue then_args[2] = {JsValue(), arg(args, 0)};
  return in.invoke(this_value, "then", then_args);
}

JsResult<JsValue> native_promise_finally(Interpreter& in, JsValue this_value,
                                         std::span<const JsValue> args) {
  if (!this_value.is_object_like()) {
    return std::unexpected(JsError::type_error("Promise.prototype.finally called on a non-object"));
  }
  uint32_t c = TRY(in.species_constructor(this_value, promise_ctor(in)));
  JsValue on_finally = arg(args, 0);
  // A value that is not callable is passed on untouched for both sides, leaving then to deal with
  // it. A function is replaced by two wrappers that differ in the is_catch flag, which tells them
  // which outcome they must carry on.
  JsValue then_args[2] = {on_finally, on_finally};
  if (on_finally.is_function()) {
    then_args[0] = JsValue::function(alloc_finally(in, on_finally.as_function(), false, c));
    then_args[1] = JsValue::function(alloc_finally(in, on_finally.as_function(), true, c));
    TRY(in.check_allocation());
  }
  return in.invoke(this_value, "then", then_args);
}

// Checks the callback and queues it without calling it. The job goes to the back of the queue, so
// jobs already waiting keep their place ahead of it.
JsResult<JsValue> native_queue_microtask(Interpreter& in, JsValue, std::span<const JsValue> args) {
  JsValue callback = arg(args, 0);
  if (!callback.is_function()) {
    return std::unexpected(JsError::type_error("queueMicrotask argument is not a function"));
  }
  Job job;
  job.kind = Job::Kind::Call;
  job.function = callback.as_function();
  in.jobs.push_back(std::move(job));
  return JsValue();
}

}  // namespace

std::span<const BuiltinNative> promise_builtins() {
  // Static, so the returned span stays valid after the function returns.
  static const BuiltinNative kTable[] = {
      {"Promise", native_promise_ctor, 1},
      {"Promise.resolve", native_promise_resolve, 1},
      {"Promise.reject", native_promise_reject, 1},
      {"Promise.withResolvers", native_promise_with_resolvers, 0},
      {"Promise.all", native_promise_all, 1},
      {"Promise.allSettled", native_promise_all_settled, 1},
      {"Promise.any", native_promise_any, 1},
      {"Promise.race", native_promise_race, 1},
      {"Promise.try", native_promise_try, 1},
      {"get Promise[Symbol.species]", native_promise_species, 0},
      {"Promise.prototype.then", native_promise_then, 2},
      {"Promise.prototype.catch", native_promise_catch, 1},
      {"Promise.prototype.finally", native_promise_finally, 1},
      {"queueMicrotask", native_queue_microtask, 1},
  };
  return kTable;
}

}  // namespace fenk_js_engine::interpreter

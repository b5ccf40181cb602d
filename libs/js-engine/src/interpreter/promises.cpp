// The promise machinery: promise records, capabilities, the resolving functions and the
// resolution procedure with its thenable job, fulfilment and rejection with their
// reaction jobs, PromiseResolve, PerformPromiseThen, the combinator element functions and
// the calls of every machinery function kind (resolvers, capability executors, finally
// callbacks, the async wrapper of a sync dispose method), and the subscription of a
// suspended body to an awaited value.
//
// Each promise carries ECMA-262's [[PromiseIsHandled]] bit; a rejection of an unhandled
// promise is listed, so that the job loop can report the first one still unhandled when
// the queue runs dry.

#include "fenk_js_engine/interpreter.h"
#include "interpreter/generator.h"
#include "interpreter/promise.h"

namespace fenk_js_engine::interpreter {

namespace {

using object::IndexSlot;
using object::InternalKind;

// State behind one resolving function. The resolve and reject functions of a promise are made with
// the same flag, an index into `resolver_flags`, so the first call of either turns later calls of
// both into no-ops.
struct ResolverData {
  uint32_t promise;
  uint32_t flag;
  bool is_reject;
};

// State behind a finally callback. `constructor` is a function number, through which the
// callback's result is turned into a promise before the original outcome is passed on.
struct FinallyData {
  uint32_t on_finally;
  uint32_t constructor;
  bool is_catch;
};

// State behind one combinator element function: `state` picks the combinator record and `index`
// the slot of its `values` to fill. Functions made with the same `flag` exclude one another. Kinds
// 0 and 1 wrap the value in a fulfilled or rejected record, kind 4 collects errors for an
// AggregateError, and other kinds store the value as it is.
struct CombinatorElementData {
  uint64_t state;
  uint64_t index;
  uint32_t flag;
  uint8_t kind;
};

JsValue first_arg(std::span<const JsValue> args) { return args.empty() ? JsValue() : args[0]; }

/// The value script code sees for a thrown error.
JsValue thrown_value(Interpreter& in, JsError e) { return in.reify_thrown(std::move(e)); }

JsResult<JsValue> combinator_element_call(Interpreter& in, const CombinatorElementData& d,
                                          JsValue x);

}  // namespace

PromiseTables& promise_tables_of(Interpreter& in) { return generator_tables_of(in).promise; }

// The meaning of `data` depends on `kind`: a pointer to one of the structs above, or a plain
// integer stored in the pointer, as for CapabilityExecutor and SyncDisposeWrapper.
// `call_machinery_closure` must cast it back the same way, so a new kind needs a matching case
// there. Without a `length`, the function gets neither a "length" nor a "name" property here.
uint32_t alloc_machinery(Interpreter& in, FuncKind kind, void* data,
                         std::optional<uint32_t> length) {
  ObjId props =
      in.heap.alloc(in.intrinsics.get(Intrinsic::FunctionPrototype).value_or(object::kNoProto));
  uint32_t f = in.add_function(FuncRecord{kind, false, props, nullptr, data});
  if (length) {
    (void)in.heap.define(props, "length",
                         Property::data(JsValue::number(*length), false, false, true));
    // One empty string is kept in the tables and shared by these functions. A value that is not a
    // string means it has not been made yet.
    JsValue& name = promise_tables_of(in).empty_name;
    if (!name.is_string()) name = in.make_string("");
    (void)in.heap.define(props, "name", Property::data(name, false, false, true));
  }
  return f;
}

uint32_t Interpreter::alloc_resolver(uint32_t promise, uint32_t flag, bool is_reject) {
  auto* d = machinery_data<ResolverData>(*this, promise, flag, is_reject);
  return alloc_machinery(*this, FuncKind::PromiseResolver, d, 1);
}

// The index of the promise record behind `v`, or nothing when `v` is not a promise. This is a test
// of the internal slot, so an object that merely has a "then" method does not pass, and neither
// does a function.
std::optional<uint32_t> promise_index(Interpreter& in, const JsValue& v) {
  if (!v.is_object()) return std::nullopt;
  const auto* slot = in.heap.internal_as<IndexSlot>(v.as_object(), InternalKind::Promise);
  if (slot == nullptr) return std::nullopt;
  return static_cast<uint32_t>(slot->index);
}

namespace {

// The record is built on the interpreter's meter, which `settle` relies on when it swaps reaction
// lists. The returned index is the promise's identity in slots, resolvers and jobs.
uint32_t new_promise_state(Interpreter& in) {
  PromiseTables& t = promise_tables_of(in);
  t.promises.emplace_back(&in.meter);
  return static_cast<uint32_t>(t.promises.size() - 1);
}

}  // namespace

// Makes a pending promise with its two settling functions. When `exposed` is false, no function
// objects are made: the numbers returned are tagged promise indices that only `call_settle` can
// interpret, so they must not be wrapped as function values. For promise 5 they are
// `kInternalResolver | 5` and `kInternalResolver | kInternalReject | 5`. An index that would reach
// into the tag bits falls back to real functions.
PromiseCapability new_promise_capability(Interpreter& in, bool exposed) {
  uint32_t p = new_promise_state(in);
  ObjId o =
      in.heap.alloc(in.intrinsics.get(Intrinsic::PromisePrototype).value_or(object::kNoProto));
  in.heap.set_internal(o, in.heap.make_internal<IndexSlot>(InternalKind::Promise, p));
  if (!exposed && p < kInternalReject) {
    return PromiseCapability{JsValue::object(o), kInternalResolver | p,
                             kInternalResolver | kInternalReject | p};
  }
  in.resolver_flags.push_back(0);
  auto flag = static_cast<uint32_t>(in.resolver_flags.size() - 1);
  uint32_t resolve = in.alloc_resolver(p, flag, false);
  uint32_t reject = in.alloc_resolver(p, flag, true);
  return PromiseCapability{JsValue::object(o), resolve, reject};
}

// For a constructor other than %Promise%, an executor function is passed to the constructor and
// records the two functions it is called with in `pending_caps[k]`. They are checked after
// construction has returned, since the constructor may call the executor late, with wrong
// arguments or not at all.
JsResult<PromiseCapability> new_promise_capability_value(Interpreter& in, const JsValue& c,
                                                         bool exposed) {
  if (!c.is_function() || !in.is_constructor(c)) {
    return std::unexpected(
        JsError::type_error("Promise combinator requires a constructor receiver"));
  }
  // %Promise% itself, constructed through an executor, gives what NewPromiseCapability for
  // the realm's Promise gives (its "prototype" cannot change, and the executor is never
  // seen by script code), so that case is made directly.
  if (in.intrinsics.is(Intrinsic::Promise, c.as_function())) {
    return new_promise_capability(in, exposed);
  }
  PromiseTables& t = promise_tables_of(in);
  t.pending_caps.emplace_back();
  // The entry's index travels in the executor's data pointer. An index stays valid if the
  // constructor runs script that adds more entries, where a reference could dangle; hence the
  // entry is also looked up afresh after the construction.
  auto k = static_cast<uintptr_t>(t.pending_caps.size() - 1);
  uint32_t executor =
      alloc_machinery(in, FuncKind::CapabilityExecutor, reinterpret_cast<void*>(k), 2);
  TRY(in.check_allocation());
  JsValue arg = JsValue::function(executor);
  JsValue made = TRY(in.construct_with_target(c.as_function(), std::span<const JsValue>(&arg, 1),
                                              c.as_function()));
  auto [resolve, reject] = promise_tables_of(in).pending_caps[k];
  if (!resolve.is_function())
    return std::unexpected(JsError::type_error("Promise resolve function is not callable"));
  if (!reject.is_function())
    return std::unexpected(JsError::type_error("Promise reject function is not callable"));
  return PromiseCapability{std::move(made), resolve.as_function(), reject.as_function()};
}

// Settles through either form of settling function: a tagged number is decoded here, while a real
// function is called with an undefined `this`. A fulfilled or rejected promise is not an error of
// this call; a failure returned here comes from the settling itself.
JsResult<void> call_settle(Interpreter& in, uint32_t f, JsValue value) {
  if (is_internal_resolver(f)) {
    // The mask keeps the bits below `kInternalReject`, which hold the promise index: both tagged
    // numbers of promise 5 give 5.
    uint32_t p = f & (kInternalReject - 1);
    PromiseState& s = promise_tables_of(in).promises[p];
    // `internal_resolved` does for tagged resolvers what the shared flag does for function
    // resolvers. It is separate from `state`, because a promise resolved with a thenable is still
    // pending and yet must ignore further calls.
    if (s.internal_resolved) return {};
    s.internal_resolved = true;
    TRY(in.tick());
    if ((f & kInternalReject) != 0) {
      reject_promise(in, p, std::move(value));
      return {};
    }
    return resolve_promise(in, p, std::move(value));
  }
  TRY(in.call_function(f, JsValue(), std::span<const JsValue>(&value, 1)));
  return {};
}

// PromiseResolve for a given constructor. A promise is returned as it is only when its
// "constructor" is `c`; that read can run a getter and so can fail. Otherwise a new capability of
// `c` is resolved with `x`.
JsResult<JsValue> promise_resolve_with_ctor(Interpreter& in, const JsValue& c, const JsValue& x) {
  if (promise_index(in, x)) {
    JsValue ctor = TRY(in.get_property(x, "constructor"));
    if (same_value(ctor, c)) return x;
  }
  PromiseCapability cap = TRY(new_promise_capability_value(in, c));
  TRY(call_settle(in, cap.resolve, x));
  return cap.promise;
}

// PromiseResolve for internal use, giving a record index. Unlike `promise_resolve_with_ctor`, it
// accepts an existing promise without reading its "constructor". The final dereference holds
// because a capability made here always carries a promise slot.
JsResult<uint32_t> promise_resolve(Interpreter& in, const JsValue& x) {
  if (auto p = promise_index(in, x)) return *p;
  PromiseCapability cap = new_promise_capability(in);
  TRY(in.check_allocation());
  TRY(call_settle(in, cap.resolve, x));
  return *promise_index(in, cap.promise);
}

namespace {

void trigger_reactions(Interpreter& in, std::pmr::vector<PromiseReaction> list,
                       const JsValue& argument) {
  // Jobs go to the back of the queue in list order, so reactions run in the order in which they
  // were registered.
  for (PromiseReaction& r : list) {
    Job job;
    job.kind = Job::Kind::PromiseReaction;
    job.argument = argument;
    job.capability_promise = std::move(r.capability.promise);
    job.resolve = r.capability.resolve;
    job.reject = r.capability.reject;
    job.handler = r.handler;
    job.is_reject = r.is_reject;
    in.jobs.push_back(std::move(job));
  }
}

// The single place where a promise leaves the pending state. The state is not checked here:
// callers must make sure that a promise is settled once, which the resolver flags and
// `internal_resolved` do.
void settle(Interpreter& in, uint32_t p, JsValue value, bool rejected) {
  PromiseTables& t = promise_tables_of(in);
  PromiseState& s = t.promises[p];
  // Swapping pmr vectors requires equal allocators, so the local list is built on the same meter
  // as the promise's own lists. The list of the other outcome is dropped, as those reactions can
  // no longer run.
  std::pmr::vector<PromiseReaction> list(&in.meter);
  list.swap(rejected ? s.reject : s.fulfil);
  s.fulfil.clear();
  s.reject.clear();
  s.result = value;
  s.state = rejected ? 2 : 1;
  // Listed only if nobody has subscribed yet. A later subscription does not remove the entry; it
  // sets `handled`, and `first_unhandled_rejection` then skips it.
  if (rejected && !s.handled) t.rejected.push_back(p);
  trigger_reactions(in, std::move(list), value);
}

}  // namespace

void fulfill_promise(Interpreter& in, uint32_t promise, JsValue value) {
  settle(in, promise, std::move(value), false);
}

void reject_promise(Interpreter& in, uint32_t promise, JsValue reason) {
  settle(in, promise, std::move(reason), true);
}

// Resolving is not the same as fulfilling: a plain value fulfils at once, the promise itself
// rejects with a TypeError, and a thenable leaves the promise pending until a queued job has dealt
// with its "then".
JsResult<void> resolve_promise(Interpreter& in, uint32_t promise, JsValue resolution) {
  // A function with a callable "then" is a thenable as an object is.
  if (!resolution.is_object_like()) {
    fulfill_promise(in, promise, std::move(resolution));
    return {};
  }
  if (promise_index(in, resolution) == promise) {
    ObjId e = in.make_error(NativeErrorKind::TypeError,
                            "Chaining cycle: a promise cannot be resolved with itself");
    reject_promise(in, promise, JsValue::object(e));
    return {};
  }
  // This read can run a getter. What the getter throws becomes the rejection reason, while an
  // error that script cannot catch is returned to the caller and leaves the promise pending.
  auto then = in.get_property(resolution, "then");
  if (!then) {
    if (!then.error().is_thrown()) return std::unexpected(std::move(then).error());
    reject_promise(in, promise, thrown_value(in, std::move(then).error()));
    return {};
  }
  // "then" is not called here but from a job, so resolving never runs the thenable's method
  // synchronously. The function just read is stored in the job, so the property need not be read a
  // second time.
  if (then->is_function()) {
    Job job;
    job.kind = Job::Kind::PromiseResolveThenable;
    job.thenable = std::move(resolution);
    job.promise = promise;
    job.then = then->as_function();
    in.jobs.push_back(std::move(job));
    return {};
  }
  fulfill_promise(in, promise, std::move(resolution));
  return {};
}

void perform_promise_then_into(Interpreter& in, uint32_t promise,
                               std::optional<uint32_t> on_fulfilled,
                               std::optional<uint32_t> on_rejected, PromiseCapability capability) {
  PromiseState& s = promise_tables_of(in).promises[promise];
  // Set whatever the state, so that subscribing to an already rejected promise also takes it off
  // the unhandled report.
  s.handled = true;
  if (s.state == 0) {
    // The capability is copied for the first reaction and moved into the second; the two lines
    // cannot change places without leaving one reaction with a moved-from promise.
    s.fulfil.push_back(PromiseReaction{capability, on_fulfilled, false});
    s.reject.push_back(PromiseReaction{std::move(capability), on_rejected, true});
    return;
  }
  bool rejected = s.state == 2;
  Job job;
  job.kind = Job::Kind::PromiseReaction;
  job.argument = s.result;
  job.capability_promise = std::move(capability.promise);
  job.resolve = capability.resolve;
  job.reject = capability.reject;
  job.handler = rejected ? on_rejected : on_fulfilled;
  job.is_reject = rejected;
  in.jobs.push_back(std::move(job));
}

// Turns a thrown error into a rejection of `capability` and returns its promise as a success. A
// successful result and an error that script cannot catch both pass through unchanged, so callers
// must still check the result.
JsResult<JsValue> if_abrupt_reject(Interpreter& in, JsResult<JsValue> result,
                                   const PromiseCapability& capability) {
  if (result) return result;
  if (!result.error().is_thrown()) return result;
  TRY(call_settle(in, capability.reject, thrown_value(in, std::move(result).error())));
  return capability.promise;
}

// `rejected_seen` is a cursor that moves past handled entries and stops at an unhandled one. With
// promises 4, 7 and 9 listed and 4 handled since, it moves to 1 and gives the reason of 7; a
// repeated call gives the same reason until 7 is handled. The null test comes before the tables
// are asked for: without tables there is no promise to report.
std::optional<JsValue> first_unhandled_rejection(Interpreter& in) {
  if (in.generator_tables == nullptr) return std::nullopt;
  PromiseTables& t = promise_tables_of(in);
  while (t.rejected_seen < t.rejected.size()) {
    const PromiseState& s = t.promises[t.rejected[t.rejected_seen]];
    if (!s.handled) return s.result;
    ++t.rejected_seen;
  }
  return std::nullopt;
}

// ---- combinator element functions and settlement ----

namespace {

JsResult<JsValue> make_settled_record(Interpreter& in, bool rejected, JsValue v) {
  ObjId o = in.heap.alloc(in.intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto));
  auto r = in.heap.set(o, "status", in.make_string(rejected ? "rejected" : "fulfilled"));
  if (r) r = in.heap.set(o, rejected ? "reason" : "value", std::move(v));
  if (!r) return std::unexpected(heap_error(r.error()));
  return JsValue::object(o);
}

}  // namespace

// Counts one element as done and settles the combined promise when the count reaches zero: with
// `remaining` at 3, the first two calls return early and the third settles.
JsResult<void> combinator_settle(Interpreter& in, uint64_t state, uint8_t kind) {
  CombinatorState& c = promise_tables_of(in).combinators[state];
  if (--c.remaining != 0) return {};
  // Values and capability are copied out first, because settling may call a script function, which
  // could start another combinator and move the record.
  std::vector<JsValue> values(c.values.begin(), c.values.end());
  PromiseCapability cap = c.capability;
  if (kind == 4) {
    ObjId e = in.make_aggregate_error(std::move(values), std::nullopt);
    return call_settle(in, cap.reject, JsValue::object(e));
  }
  ObjId arr = in.heap.alloc_array(
      in.intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto), std::move(values));
  return call_settle(in, cap.resolve, JsValue::object(arr));
}

uint32_t alloc_combinator(Interpreter& in, uint64_t state, uint64_t index, uint8_t kind,
                          uint32_t flag) {
  auto* d = machinery_data<CombinatorElementData>(in, state, index, flag, kind);
  return alloc_machinery(in, FuncKind::CombinatorElement, d, 1);
}

namespace {

JsResult<JsValue> combinator_element_call(Interpreter& in, const CombinatorElementData& d,
                                          JsValue x) {
  PromiseTables& t = promise_tables_of(in);
  // A repeated call must not decrement `remaining` again, or the combinator would settle before
  // its other elements are in. The flag is therefore set before any other work.
  if (t.element_flags[d.flag] != 0) return JsValue();
  t.element_flags[d.flag] = 1;
  if (d.kind == 0 || d.kind == 1) x = TRY(make_settled_record(in, d.kind == 1, std::move(x)));
  // Stored by the element's index, so the result follows the input order and not the order of
  // completion.
  promise_tables_of(in).combinators[d.state].values[d.index] = std::move(x);
  TRY(combinator_settle(in, d.state, d.kind));
  return JsValue();
}

/// The async wrapper of a sync dispose method: a promise settled by the method's call.
JsResult<JsValue> sync_dispose_wrapper_call(Interpreter& in, uint32_t method, JsValue this_value) {
  PromiseCapability cap = new_promise_capability(in);
  auto r = in.call_function(method, std::move(this_value), {});
  if (!r) {
    if (!r.error().is_thrown()) return std::unexpected(std::move(r).error());
    TRY(call_settle(in, cap.reject, thrown_value(in, std::move(r).error())));
  } else {
    TRY(call_settle(in, cap.resolve, JsValue()));
  }
  return cap.promise;
}

}  // namespace

JsResult<JsValue> Interpreter::call_machinery_closure(uint32_t f, JsValue this_value,
                                                      std::span<const JsValue> args) {
  // The record is copied because the cases below may run script that adds functions, which could
  // move the table.
  const FuncRecord rec = functions[f];
  JsValue x = first_arg(args);
  switch (rec.kind) {
    case FuncKind::PromiseResolver: {
      const auto d = *static_cast<const ResolverData*>(rec.data);
      if (resolver_flags[d.flag] != 0) return JsValue();
      // Set before resolving, since reading "then" can run script that calls this resolver or its
      // partner again.
      resolver_flags[d.flag] = 1;
      if (d.is_reject) {
        reject_promise(*this, d.promise, std::move(x));
      } else {
        TRY(resolve_promise(*this, d.promise, std::move(x)));
      }
      return JsValue();
    }
    // The entry counts as filled once either slot is not undefined. A constructor may thus call
    // the executor with two undefined arguments and then again with real functions, but a further
    // call throws.
    case FuncKind::CapabilityExecutor: {
      auto k = reinterpret_cast<uintptr_t>(rec.data);
      auto& slot = promise_tables_of(*this).pending_caps[k];
      if (!slot.first.is_undefined())
        return std::unexpected(JsError::type_error("Promise resolve function already set"));
      if (!slot.second.is_undefined())
        return std::unexpected(JsError::type_error("Promise reject function already set"));
      slot.first = std::move(x);
      slot.second = args.size() > 1 ? args[1] : JsValue();
      return JsValue();
    }
    // Runs the callback without arguments, waits for its result through a promise of the
    // constructor, and then hands on the original value `x` through a thunk. If the callback
    // throws, TRY returns that error, which takes the place of the original outcome.
    case FuncKind::FinallyThunk: {
      const auto d = *static_cast<const FinallyData*>(rec.data);
      JsValue result = TRY(call_function(d.on_finally, JsValue(), {}));
      JsValue p = TRY(promise_resolve_with_ctor(*this, JsValue::function(d.constructor), result));
      uint32_t thunk = alloc_value_thunk(std::move(x), d.is_catch);
      TRY(check_allocation());
      JsValue fn = JsValue::function(thunk);
      return invoke(p, "then", std::span<const JsValue>(&fn, 1));
    }
    case FuncKind::CombinatorElement:
      return combinator_element_call(*this, *static_cast<const CombinatorElementData*>(rec.data),
                                     std::move(x));
    case FuncKind::SyncDisposeWrapper:
      return sync_dispose_wrapper_call(*this,
                                       static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rec.data)),
                                       std::move(this_value));
    default:
      break;
  }
  return std::unexpected(JsError::fatal("internal error: unknown function kind"));
}

uint32_t alloc_finally(Interpreter& in, uint32_t on_finally, bool is_catch, uint32_t ctor) {
  auto* d = machinery_data<FinallyData>(in, on_finally, ctor, is_catch);
  return alloc_machinery(in, FuncKind::FinallyThunk, d, 1);
}

// Queues or subscribes the resumption of body `gen`. The reaction reuses the capability fields:
// `resolve` holds the marker `kAwaitResume`, `reject` holds the generator's number and the promise
// field holds the mode as a Number. Code handling such a job must test the marker before treating
// these fields as settling functions.
JsResult<void> await_value(Interpreter& in, uint32_t gen, const JsValue& value, FuncKind kind,
                           uint8_t mode) {
  // Modes 0 to 4 are an async generator's; 8 is an async function's.
  uint32_t code = kind == FuncKind::AwaitResume ? 8 : mode;
  Job job;
  job.kind = Job::Kind::PromiseReaction;
  job.capability_promise = JsValue::number(code);
  job.resolve = kAwaitResume;
  job.reject = gen;
  if (!value.is_object_like()) {
    // A plain value: the promise PromiseResolve would make is fulfilled already and
    // unobservable, so its reaction job is queued at once.
    job.argument = value;
    in.jobs.push_back(std::move(job));
    return {};
  }
  uint32_t p = TRY(promise_resolve(in, value));
  // The derived promise of an await is never observed: its reaction settles nothing.
  perform_promise_then_into(in, p, std::nullopt, std::nullopt,
                            PromiseCapability{JsValue::number(code), kAwaitResume, gen});
  return {};
}

// The receiving end of the codes made by `await_value`: 8 goes to the async function driver, where
// 2 stands for a rejection and 0 for a fulfilment, and the rest go to the async generator with
// their mode.
JsResult<void> resume_awaiting(Interpreter& in, uint32_t gen, uint32_t mode, bool rejected,
                               JsValue value) {
  if (mode == 8) return drive_async(in, gen, rejected ? 2 : 0, std::move(value));
  return async_generator_resume(in, gen, static_cast<uint8_t>(mode), rejected, std::move(value));
}

}  // namespace fenk_js_engine::interpreter

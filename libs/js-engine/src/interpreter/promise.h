#pragma once
// Promise records and the machinery below the Promise built-ins: per-promise state with its
// reaction lists, capabilities, the resolving functions and their shared flags, the
// resolution procedure, reaction jobs, PromiseResolve for `await`, combinator records, and
// the drivers of async functions and async generators that `await` resumes.
//
// Every record lives in an index-stable table of the run; no reference into a table
// survives a call into script code (callers keep indexes and fetch again).

#include <cstdint>
#include <deque>
#include <memory_resource>
#include <optional>
#include <span>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {
struct StepResult;
}

namespace fenk_js_engine::interpreter {

/// The resolve index of a reaction that settles no derived promise (an `await`'s reaction,
/// whose derived promise nobody could observe).
inline constexpr uint32_t kNoCapability = ~uint32_t{0};

/// The resolve index of an await's reaction: the reaction resumes a suspended body
/// directly. Its reject index holds the body's generator index and its promise a number,
/// the resumption mode (see `await_value`); such a body never has script-visible resume
/// functions, so none are made.
inline constexpr uint32_t kAwaitResume = ~uint32_t{0} - 1;

/// The resolving functions of a capability that script code never sees (the derived
/// promise of `then`, an async call's promise, an async generator request) are not made:
/// the capability names them by the promise's index with this tag, and `call_settle` runs
/// them. Their already-resolved flag is the promise record's own.
inline constexpr uint32_t kInternalResolver = 0x4000'0000u;
inline constexpr uint32_t kInternalReject = 0x2000'0000u;
inline bool is_internal_resolver(uint32_t f) { return (f & 0xC000'0000u) == kInternalResolver; }

/// NewPromiseCapability's record: the promise and its two resolving functions.
struct PromiseCapability {
  JsValue promise;
  uint32_t resolve = kNoCapability;
  uint32_t reject = kNoCapability;
};

/// A reaction waiting on a pending promise.
struct PromiseReaction {
  PromiseCapability capability;
  std::optional<uint32_t> handler;
  bool is_reject = false;
};

/// One promise.
struct PromiseState {
  explicit PromiseState(std::pmr::memory_resource* res) : fulfil(res), reject(res) {}
  std::pmr::vector<PromiseReaction> fulfil;
  std::pmr::vector<PromiseReaction> reject;
  JsValue result;
  uint8_t state = 0;  ///< 0 pending, 1 fulfilled, 2 rejected
  bool handled = false;
  bool internal_resolved = false;  ///< the flag of an unmade resolver pair
};

/// The shared record of one Promise.all, allSettled or any call.
struct CombinatorState {
  explicit CombinatorState(std::pmr::memory_resource* res) : values(res) {}
  std::pmr::vector<JsValue> values;
  PromiseCapability capability;
  uint64_t remaining = 1;
};

/// One queued request of an async generator.
struct AsyncGeneratorRequest {
  uint8_t kind = 0;  ///< 0 next, 1 return, 2 throw
  JsValue value;
  PromiseCapability capability;
};

/// The promise tables of a run, made on first use.
struct PromiseTables {
  explicit PromiseTables(std::pmr::memory_resource* res)
      : promises(res), pending_caps(res), combinators(res), element_flags(res), rejected(res) {}
  std::pmr::deque<PromiseState> promises;
  /// The resolve and reject values a GetCapabilitiesExecutor received.
  std::pmr::deque<std::pair<JsValue, JsValue>> pending_caps;
  std::pmr::deque<CombinatorState> combinators;
  std::pmr::vector<uint8_t> element_flags;
  /// Promises rejected while unhandled, in rejection order (a handled one stays listed
  /// and is skipped by its flag).
  std::pmr::vector<uint32_t> rejected;
  size_t rejected_seen = 0;
  JsValue empty_name;  ///< the "" every machinery function is named  ///< entries before this one
                       ///< are known to be handled
};

PromiseTables& promise_tables_of(Interpreter& in);

/// NewPromiseCapability(%Promise%): never fails. Unless `exposed`, the resolving functions
/// are left unmade (the caller never hands them to script code).
PromiseCapability new_promise_capability(Interpreter& in, bool exposed = false);
/// NewPromiseCapability(C); `exposed` as above, for C being %Promise%.
JsResult<PromiseCapability> new_promise_capability_value(Interpreter& in, const JsValue& c,
                                                         bool exposed = true);
/// PromiseResolve(C, x).
JsResult<JsValue> promise_resolve_with_ctor(Interpreter& in, const JsValue& c, const JsValue& x);
/// PromiseResolve(%Promise%, x) as `await` uses it: the promise's index.
JsResult<uint32_t> promise_resolve(Interpreter& in, const JsValue& x);
/// The promise index of a promise object, if it is one.
std::optional<uint32_t> promise_index(Interpreter& in, const JsValue& v);
/// PerformPromiseThen into a capability (kNoCapability: no derived promise).
void perform_promise_then_into(Interpreter& in, uint32_t promise,
                               std::optional<uint32_t> on_fulfilled,
                               std::optional<uint32_t> on_rejected, PromiseCapability capability);
JsResult<void> resolve_promise(Interpreter& in, uint32_t promise, JsValue resolution);
void fulfill_promise(Interpreter& in, uint32_t promise, JsValue value);
void reject_promise(Interpreter& in, uint32_t promise, JsValue reason);
/// Calls a capability's resolve or reject function with one argument.
JsResult<void> call_settle(Interpreter& in, uint32_t f, JsValue value);
/// IfAbruptRejectPromise.
JsResult<JsValue> if_abrupt_reject(Interpreter& in, JsResult<JsValue> result,
                                   const PromiseCapability& capability);
/// The reason of the first rejected promise still unhandled, if any.
std::optional<JsValue> first_unhandled_rejection(Interpreter& in);

/// A function record of one of the machinery kinds, with its data and its backing object;
/// "length" and "name" are defined when `length` is given.
uint32_t alloc_machinery(Interpreter& in, FuncKind kind, void* data,
                         std::optional<uint32_t> length);
/// A record's data block from the run's storage.
template <class T, class... A>
T* machinery_data(Interpreter& in, A&&... args) {
  void* mem = in.meter.allocate(sizeof(T), alignof(T));
  return new (mem) T{std::forward<A>(args)...};
}

// ---- async functions and generators ----
/// After one run of an async body: subscribes it to an awaited value, or settles its
/// promise with the completion.
JsResult<void> settle_async(Interpreter& in, uint32_t gen, JsResult<StepResult> r);
/// One drive of an async function body with a resumption (0 next, 2 throw).
JsResult<void> drive_async(Interpreter& in, uint32_t gen, uint8_t kind, JsValue value);
/// The resume of an async generator's suspension (mode: 0 after an await, 1 after a
/// yield, 2 a return request awaiting its value at start or end, 3 a return request at a
/// yield awaiting its value, 4 the same at a yield* delegation).
JsResult<void> async_generator_resume(Interpreter& in, uint32_t gen, uint8_t mode, bool rejected,
                                      JsValue value);
/// Queues a request on an async generator and serves the queue; the request's promise.
JsResult<JsValue> async_generator_request(Interpreter& in, const JsValue& receiver, uint8_t kind,
                                          JsValue value);
/// Resumes a body suspended at an await with the settled value (the job of an await's
/// reaction): `mode` as `await_value` recorded it.
JsResult<void> resume_awaiting(Interpreter& in, uint32_t gen, uint32_t mode, bool rejected,
                               JsValue value);
/// Subscribes a suspended body to `value`: an async function (`kind` AwaitResume) or an
/// async generator (AsyncGeneratorResume, with the mode of `async_generator_resume`).
JsResult<void> await_value(Interpreter& in, uint32_t gen, const JsValue& value, FuncKind kind,
                           uint8_t mode);

}  // namespace fenk_js_engine::interpreter

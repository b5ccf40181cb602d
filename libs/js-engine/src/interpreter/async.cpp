// Async functions and async generators on the body stepper. An async call returns its
// promise at once; the body runs up to its first suspending await inside the call, and
// every later part inside a promise job, one per settled await. An async generator serves
// its queued next, return and throw requests one at a time, in order.

#include "builtins/builtins.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/generator.h"
#include "interpreter/promise.h"

namespace fenk_js_engine::interpreter {

namespace {

using object::IndexSlot;
using object::InternalKind;

// A missing argument reads as undefined, so next() and next(undefined) queue the same request.
JsValue first_arg(std::span<const JsValue> args) { return args.empty() ? JsValue() : args[0]; }

// State 3 is terminal: drive_async ignores a generator in it, and async_generator_drain answers
// its requests without running the body. The capability and the queued requests are left alone, so
// callers can finish first and settle afterwards.
void finish(GeneratorState& g) {
  g.state = 3;
  g.frames.clear();
  g.pending.reset();
}

}  // namespace

// Turns the outcome of one run of the body into its effect on the call's promise: a return
// resolves it, running off the end resolves it with undefined, a thrown value rejects it, and a
// suspension registers the next resumption. disposeAsync also ends here, with a body that has no
// function behind it.
JsResult<void> settle_async(Interpreter& in, uint32_t gen, JsResult<StepResult> r) {
  GeneratorState& g = generator_tables_of(in).generators[gen];
  PromiseCapability cap = *g.capability;
  if (!r) {
    // An error that is not a script throw goes up to the host caller. The promise stays unsettled
    // and the state stays 2, so a later drive_async call would return without running the body.
    if (!r.error().is_thrown()) return std::unexpected(std::move(r).error());
    finish(g);
    return call_settle(in, cap.reject, in.reify_thrown(std::move(r).error()));
  }
  switch (r->kind) {
    case StepResult::Kind::Returned:
      finish(g);
      return call_settle(in, cap.resolve, std::move(r->value));
    case StepResult::Kind::Finished:
      finish(g);
      return call_settle(in, cap.resolve, JsValue());
    case StepResult::Kind::Suspended:
      // The state must be 1 before the await is registered, because drive_async passes a settled
      // value into the body only from state 1.
      g.state = 1;
      return await_value(in, gen, r->value, FuncKind::AwaitResume, 0);
  }
  return {};
}

namespace {

// ---- async generators ----

JsResult<void> async_generator_complete(Interpreter& in, uint32_t gen, bool is_throw, JsValue value,
                                        bool done) {
  // Answers the oldest request and removes it; with an empty queue it does nothing. `done` matters
  // only for a normal answer, since a throw rejects with the bare value.
  GeneratorState& g = generator_tables_of(in).generators[gen];
  if (g.requests.empty()) return {};
  // The capability is copied out and the request erased before settling. Resolving can run script,
  // which may queue further requests on this same generator, and the front must by then be the
  // next unanswered one.
  PromiseCapability cap = g.requests.front().capability;
  g.requests.erase(g.requests.begin());
  if (is_throw) return call_settle(in, cap.reject, std::move(value));
  JsValue result = TRY(in.iter_result(std::move(value), done));
  return call_settle(in, cap.resolve, std::move(result));
}

// Runs the body until it next stops, then decides whether the front request can be answered now.
// `sent` becomes the result of the expression the body is suspended at, while `abrupt` is raised
// there instead.
JsResult<void> async_generator_step(Interpreter& in, uint32_t gen, std::optional<JsValue> sent,
                                    std::optional<Abrupt> abrupt) {
  {
    GeneratorState& g = generator_tables_of(in).generators[gen];
    if (abrupt) g.pending = std::move(abrupt);
    // State 2 covers both running and awaiting. A request made meanwhile, even by the body itself,
    // is queued, and async_generator_drain returns without entering the body a second time.
    g.state = 2;
  }
  JsResult<StepResult> r = run_generator(in, gen, sent);
  // Looked up again because the body may have called async functions, each of which adds an entry
  // to the table.
  GeneratorState& g = generator_tables_of(in).generators[gen];
  if (!r) {
    if (!r.error().is_thrown()) return std::unexpected(std::move(r).error());
    finish(g);
    return async_generator_complete(in, gen, true, in.reify_thrown(std::move(r).error()), true);
  }
  switch (r->kind) {
    case StepResult::Kind::Returned:
      finish(g);
      return async_generator_complete(in, gen, false, std::move(r->value), true);
    case StepResult::Kind::Finished:
      finish(g);
      return async_generator_complete(in, gen, false, JsValue(), true);
    case StepResult::Kind::Suspended:
      break;
  }
  // A plain await (1) resumes the body with mode 0 and answers nobody. A yield (default) first
  // awaits its operand with mode 1, and the request is answered when that settles. In both cases
  // the state stays 2, which holds the queue until async_generator_resume.
  switch (g.awaiting) {
    case 1:
      return await_value(in, gen, r->value, FuncKind::AsyncGeneratorResume, 0);
    case 2:
      // A value a delegate produced: handed on as it is.
      g.state = 1;
      return async_generator_complete(in, gen, false, std::move(r->value), false);
    default:
      return await_value(in, gen, r->value, FuncKind::AsyncGeneratorResume, 1);
  }
}

/// Awaits the value of a return request before it is answered (mode 2) or raised at the
/// yield (mode 3); a value that cannot be awaited rejects the request.
JsResult<void> await_return(Interpreter& in, uint32_t gen, const JsValue& value, uint8_t mode) {
  // State 2 keeps later requests queued while the value is awaited.
  generator_tables_of(in).generators[gen].state = 2;
  auto r = await_value(in, gen, value, FuncKind::AsyncGeneratorResume, mode);
  // Only a script throw is turned into a rejection below; success and host-level errors go
  // straight back to the caller.
  if (r || !r.error().is_thrown()) return r;
  finish(generator_tables_of(in).generators[gen]);
  return async_generator_complete(in, gen, true, in.reify_thrown(std::move(r).error()), true);
}

// Serves requests from the front until the queue is empty or the body is busy. For two next()
// calls in a row on a fresh generator whose body yields 5, the first starts the body and leaves
// state 2 while 5 is awaited, and the second only queues. When 5 settles, mode 1 answers the first
// request and the drain that follows resumes the body for the second.
JsResult<void> async_generator_drain(Interpreter& in, uint32_t gen) {
  for (;;) {
    GeneratorState& g = generator_tables_of(in).generators[gen];
    if (g.requests.empty()) return {};
    // The kind and value are copied, but the request stays at the front until
    // async_generator_complete removes it, so an await in between still finds the right one to
    // answer.
    uint8_t kind = g.requests.front().kind;
    JsValue value = g.requests.front().value;
    switch (g.state) {
      case 0:
        // The first next starts the body. Its argument is dropped, as no yield is waiting to
        // receive it.
        if (kind == 0) {
          TRY(generator_start(in, gen));
          TRY(async_generator_step(in, gen, std::nullopt, std::nullopt));
        } else if (kind == 1) {
          // A return before the start never runs the body: mode 2 awaits the value, then finishes
          // the generator and answers with it.
          return await_return(in, gen, value, 2);
        } else {
          // A throw before the start also skips the body and rejects with the given value.
          finish(g);
          TRY(async_generator_complete(in, gen, true, std::move(value), true));
        }
        break;
      case 1:
        if (!g.frames.empty() && std::holds_alternative<YieldStarFrame>(g.frames.back())) {
          // A return request is awaited before the delegate sees it.
          if (kind == 1) return await_return(in, gen, value, 4);
          // The cast relies on ResumeKind sharing the request numbering. Only next (0) and throw
          // (2) get here, as return (1) has left for its await above.
          std::get<YieldStarFrame>(g.frames.back()).received =
              Resumption{static_cast<ResumeKind>(kind), std::move(value)};
          TRY(async_generator_step(in, gen, std::nullopt, std::nullopt));
        } else if (kind == 0) {
          TRY(async_generator_step(in, gen, std::move(value), std::nullopt));
        } else if (kind == 1) {
          // Mode 3 raises the awaited value as a return completion at the yield, so the body's
          // finally blocks still get to run.
          return await_return(in, gen, value, 3);
        } else {
          TRY(async_generator_step(in, gen, std::nullopt,
                                   Abrupt::thrown(JsError::thrown(std::move(value)))));
        }
        break;
      // The body is running or awaiting. The request waits for the drain at the end of
      // async_generator_resume, or for the outer loop if the body itself made it.
      case 2:
        return {};
      default:
        // A finished generator still awaits a return value before answering, whereas next and
        // throw are answered at once and the loop moves on to the next request.
        if (kind == 1) return await_return(in, gen, value, 2);
        if (kind == 0) {
          TRY(async_generator_complete(in, gen, false, JsValue(), true));
        } else {
          TRY(async_generator_complete(in, gen, true, std::move(value), true));
        }
        break;
    }
  }
}

// The three natives differ only in the request kind they queue: 0 for next, 1 for return, 2 for
// throw. async_generator_drain and async_generator_resume depend on these numbers.
JsResult<JsValue> native_async_generator_next(Interpreter& in, JsValue this_value,
                                              std::span<const JsValue> args) {
  return async_generator_request(in, this_value, 0, first_arg(args));
}

JsResult<JsValue> native_async_generator_return(Interpreter& in, JsValue this_value,
                                                std::span<const JsValue> args) {
  return async_generator_request(in, this_value, 1, first_arg(args));
}

JsResult<JsValue> native_async_generator_throw(Interpreter& in, JsValue this_value,
                                               std::span<const JsValue> args) {
  return async_generator_request(in, this_value, 2, first_arg(args));
}

// Returns the receiver untouched and unchecked, so an async iterator serves as its own async
// iterable.
JsResult<JsValue> native_async_iterator_self(Interpreter&, JsValue this_value,
                                             std::span<const JsValue>) {
  return this_value;
}

JsResult<JsValue> native_return_undefined(Interpreter&, JsValue, std::span<const JsValue>) {
  return JsValue();
}

// Calls the iterator's `return` method and gives a promise that fulfils with undefined once the
// result of that call has settled.
JsResult<JsValue> native_async_iterator_proto_dispose(Interpreter& in, JsValue this_value,
                                                      std::span<const JsValue>) {
  // Made before anything that can throw, so that script errors from the lookup, the call or the
  // promise conversion reject this promise instead of escaping synchronously.
  PromiseCapability cap = new_promise_capability(in);
  auto reject = [&](JsError e) -> JsResult<JsValue> {
    if (!e.is_thrown()) return std::unexpected(std::move(e));
    TRY(call_settle(in, cap.reject, in.reify_thrown(std::move(e))));
    return cap.promise;
  };
  auto method = in.get_property(this_value, "return");
  if (!method) return reject(std::move(method).error());
  // Without a `return` method there is nothing to close, and the promise resolves at once.
  if (method->is_nullish()) {
    TRY(call_settle(in, cap.resolve, JsValue()));
    return cap.promise;
  }
  if (!method->is_function())
    return reject(JsError::type_error("iterator.return is not a function"));
  auto result = in.call_function(method->as_function(), this_value, {});
  if (!result) return reject(std::move(result).error());
  auto p = promise_resolve(in, *result);
  if (!p) return reject(std::move(p).error());
  // The fulfilment handler discards whatever `return` produced. No rejection handler is given, so
  // a rejection passes on to the promise of `cap`.
  uint32_t unwrap = in.alloc_native_direct(native_return_undefined);
  perform_promise_then_into(in, *p, unwrap, std::nullopt, cap);
  return cap.promise;
}

}  // namespace

JsResult<JsValue> Interpreter::make_async_call(uint32_t f, JsValue this_value,
                                               std::span<const JsValue> args) {
  // The capability comes first because a throw while binding parameters, such as from a default
  // value, must reject the promise rather than reach the caller.
  PromiseCapability cap = new_promise_capability(*this);
  auto env = generator_activation(*this, f, std::move(this_value), args);
  if (!env) {
    // Failures of binding the parameters reject the call's promise.
    if (!env.error().is_thrown()) return std::unexpected(std::move(env).error());
    TRY(call_settle(*this, cap.reject, reify_thrown(std::move(env).error())));
    return cap.promise;
  }
  GeneratorTables& t = generator_tables_of(*this);
  // The index is the size before the append. Later steps and promise jobs refer to the generator
  // by this index and look the entry up afresh.
  auto gen = static_cast<uint32_t>(t.generators.size());
  GeneratorState& g = t.generators.emplace_back(&meter);
  g.start_env = *env;
  // The entry keeps using this environment after the call has returned, so it takes its own hold
  // on it.
  envs.retain(*env);
  g.function = f;
  g.capability = cap;
  TRY(check_allocation());
  // Runs the first part of the body before the promise is returned. The kind and value passed here
  // are unused, since drive_async reads them only in state 1.
  TRY(drive_async(*this, gen, 0, JsValue()));
  return cap.promise;
}

// Starts or resumes an async function body. In state 1, kind 0 makes `value` the result of the
// await and any other kind throws it there.
JsResult<void> drive_async(Interpreter& in, uint32_t gen, uint8_t kind, JsValue value) {
  std::optional<JsValue> sent;
  {
    GeneratorState& g = generator_tables_of(in).generators[gen];
    switch (g.state) {
      case 0: {
        auto started = generator_start(in, gen);
        if (!started) {
          // Hoisting failures reject the promise too.
          return settle_async(in, gen, std::unexpected(std::move(started).error()));
        }
        break;
      }
      case 1:
        if (kind == 0) {
          sent = std::move(value);
        } else {
          g.pending = Abrupt::thrown(JsError::thrown(std::move(value)));
        }
        break;
      // A body that is already running or finished ignores the call, so a stray resumption cannot
      // enter it twice.
      default:
        return {};
    }
  }
  generator_tables_of(in).generators[gen].state = 2;
  JsResult<StepResult> r = run_generator(in, gen, sent);
  return settle_async(in, gen, std::move(r));
}

JsResult<JsValue> Interpreter::make_async_generator(uint32_t f, JsValue this_value,
                                                    std::span<const JsValue> args) {
  return new_generator_object(*this, f, std::move(this_value), args, true);
}

// Common path of next, return and throw. It queues the request and returns its promise, which may
// stay pending while earlier requests are served.
JsResult<JsValue> async_generator_request(Interpreter& in, const JsValue& receiver, uint8_t kind,
                                          JsValue value) {
  PromiseCapability cap = new_promise_capability(in);
  const IndexSlot* slot =
      receiver.is_object()
          ? in.heap.internal_as<IndexSlot>(receiver.as_object(), InternalKind::AsyncGenerator)
          : nullptr;
  // A wrong receiver rejects the returned promise rather than throwing to the caller.
  if (slot == nullptr) {
    ObjId e = in.make_error(NativeErrorKind::TypeError,
                            "AsyncGenerator.prototype method called on incompatible receiver");
    TRY(call_settle(in, cap.reject, JsValue::object(e)));
    return cap.promise;
  }
  auto gen = static_cast<uint32_t>(slot->index);
  // Queued before draining, so a busy generator simply leaves the request in place, behind the
  // older ones.
  generator_tables_of(in).generators[gen].requests.push_back(
      AsyncGeneratorRequest{kind, std::move(value), cap});
  TRY(in.check_allocation());
  TRY(async_generator_drain(in, gen));
  return cap.promise;
}

// Continues after an awaited value settles. The mode records why it was awaited: 0 an await in the
// body, 1 a yield operand, 2 a return that needs no body, 3 a return to raise at a yield, and
// anything else a return meant for a delegate.
JsResult<void> async_generator_resume(Interpreter& in, uint32_t gen, uint8_t mode, bool rejected,
                                      JsValue value) {
  switch (mode) {
    case 0:
      if (rejected) {
        TRY(async_generator_step(in, gen, std::nullopt,
                                 Abrupt::thrown(JsError::thrown(std::move(value)))));
      } else {
        TRY(async_generator_step(in, gen, std::move(value), std::nullopt));
      }
      break;
    case 1:
      // A yield whose operand rejects throws at that yield inside the body, so the body can catch
      // it and the request stays unanswered for now.
      if (rejected) {
        TRY(async_generator_step(in, gen, std::nullopt,
                                 Abrupt::thrown(JsError::thrown(std::move(value)))));
      } else {
        // The generator counts as suspended at the yield before the request is answered, so the
        // drain below can resume it for the next one.
        generator_tables_of(in).generators[gen].state = 1;
        TRY(async_generator_complete(in, gen, false, std::move(value), false));
      }
      break;
    case 2:
      // Finished whether the value fulfilled or rejected; `rejected` only selects how the request
      // is settled.
      finish(generator_tables_of(in).generators[gen]);
      TRY(async_generator_complete(in, gen, rejected, std::move(value), true));
      break;
    case 3:
      if (rejected) {
        TRY(async_generator_step(in, gen, std::nullopt,
                                 Abrupt::thrown(JsError::thrown(std::move(value)))));
      } else {
        TRY(async_generator_step(in, gen, std::nullopt, Abrupt::ret(std::move(value))));
      }
      break;
    default: {
      // The awaited value of a return request goes to the delegate of a yield*.
      GeneratorState& g = generator_tables_of(in).generators[gen];
      if (!g.frames.empty() && std::holds_alternative<YieldStarFrame>(g.frames.back())) {
        std::get<YieldStarFrame>(g.frames.back()).received =
            Resumption{rejected ? ResumeKind::Throw : ResumeKind::Return, std::move(value)};
      }
      TRY(async_generator_step(in, gen, std::nullopt, std::nullopt));
      break;
    }
  }
  // Requests that arrived during the await are served now. If the step above stopped at another
  // await, the state is 2 and this returns at once.
  return async_generator_drain(in, gen);
}

std::span<const BuiltinNative> async_builtins() {
  // Static, because the returned span only points at the table.
  static const BuiltinNative kTable[] = {
      {"%AsyncGeneratorPrototype%.next", native_async_generator_next, 1},
      {"%AsyncGeneratorPrototype%.return", native_async_generator_return, 1},
      {"%AsyncGeneratorPrototype%.throw", native_async_generator_throw, 1},
      {"%AsyncIteratorPrototype%[Symbol.asyncIterator]", native_async_iterator_self, 0},
      {"%AsyncIteratorPrototype%[Symbol.asyncDispose]", native_async_iterator_proto_dispose, 0},
  };
  return kTable;
}

}  // namespace fenk_js_engine::interpreter

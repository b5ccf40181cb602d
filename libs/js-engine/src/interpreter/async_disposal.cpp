// AsyncDisposableStack: the async member of the disposable stacks. It shares the stack
// records and resource lists of DisposableStack; disposeAsync runs the disposal as a body
// of its own on the stepper, so that each callback's result is awaited before the next.

#include "builtins/builtins.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/generator.h"
#include "interpreter/promise.h"

namespace fenk_js_engine::interpreter {

namespace {

using object::IndexSlot;
using object::InternalKind;

// Used both as the kind given to the shared use, adopt and defer helpers and as the is_async mark
// of a record, which async_stack compares with 1.
constexpr uint8_t kAsync = 1;

JsValue arg(std::span<const JsValue> args, size_t i) {
  return i < args.size() ? args[i] : JsValue();
}

// Sync and async stacks carry the same internal kind, so the slot alone does not tell them apart;
// the record's is_async mark does. Gives none instead of an error, which lets disposeAsync reject
// its promise.
std::optional<uint32_t> async_stack(Interpreter& in, const JsValue& receiver) {
  const IndexSlot* slot =
      receiver.is_object()
          ? in.heap.internal_as<IndexSlot>(receiver.as_object(), InternalKind::DisposableStack)
          : nullptr;
  if (slot == nullptr || generator_tables_of(in).disposable_stacks[slot->index].is_async != 1) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(slot->index);
}

JsResult<JsValue> native_async_disposable_stack_ctor(Interpreter& in, JsValue this_value,
                                                     std::span<const JsValue>) {
  return construct_disposable_stack(in, this_value, true);
}

// Errors from pending_stack are returned directly here, as in adopt, defer and move. Only
// disposeAsync reports a bad receiver through a promise.
JsResult<JsValue> native_async_disposable_stack_use(Interpreter& in, JsValue this_value,
                                                    std::span<const JsValue> args) {
  uint32_t s = TRY(pending_stack(in, this_value, true));
  return disposable_stack_use(in, s, arg(args, 0), kAsync);
}

JsResult<JsValue> native_async_disposable_stack_adopt(Interpreter& in, JsValue this_value,
                                                      std::span<const JsValue> args) {
  uint32_t s = TRY(pending_stack(in, this_value, true));
  return disposable_stack_adopt(in, s, args, kAsync, "onDisposeAsync");
}

JsResult<JsValue> native_async_disposable_stack_defer(Interpreter& in, JsValue this_value,
                                                      std::span<const JsValue> args) {
  uint32_t s = TRY(pending_stack(in, this_value, true));
  return disposable_stack_defer(in, s, args, kAsync, "onDisposeAsync");
}

// Moves the stack's resources into a dispose frame and runs that frame as an async body with no
// function behind it. The promise then settles through settle_async, as for an async function.
JsResult<JsValue> native_async_disposable_stack_dispose_async(Interpreter& in, JsValue this_value,
                                                              std::span<const JsValue>) {
  PromiseCapability cap = new_promise_capability(in);
  auto s = async_stack(in, this_value);
  if (!s) {
    ObjId e = in.make_error(NativeErrorKind::TypeError, "receiver is not a AsyncDisposableStack");
    TRY(call_settle(in, cap.reject, JsValue::object(e)));
    return cap.promise;
  }
  GeneratorTables& t = generator_tables_of(in);
  // A repeated call resolves with undefined and runs no callback. It does not wait for an earlier
  // disposal that is still awaiting.
  if (t.disposable_stacks[*s].disposed) {
    TRY(call_settle(in, cap.resolve, JsValue()));
    return cap.promise;
  }
  // Marked before any callback runs, so a callback that calls disposeAsync on the same stack takes
  // the early exit above.
  t.disposable_stacks[*s].disposed = 1;
  uint32_t c = t.disposable_stacks[*s].capability;
  DisposeFrame d;
  // The frame gets its own copy and the shared list is emptied, so the resources belong to this
  // disposal alone.
  d.resources.assign(t.dispose_capabilities[c].begin(), t.dispose_capabilities[c].end());
  t.dispose_capabilities[c].clear();
  d.env = in.envs.new_child(in.global_env, nullptr);
  // The `%` keeps this binding out of reach of script, where no identifier can contain that
  // character.
  in.envs.declare(d.env, "%dispres", true, true, JsValue());
  // Taken after the list is filled and before the frame is moved away: three resources give 3.
  d.remaining = d.resources.size();
  auto gen = static_cast<uint32_t>(t.generators.size());
  GeneratorState& g = t.generators.emplace_back(&in.meter);
  g.capability = cap;
  // Set by hand because this path calls run_generator directly. State 0 would make drive_async
  // call generator_start, but there is no function to start and the frame is already in place. If
  // the run suspends, settle_async sets state 1 and later parts resume normally.
  g.state = 2;
  g.frames.emplace_back(std::move(d));
  TRY(in.check_allocation());
  std::optional<JsValue> none;
  JsResult<StepResult> r = run_generator(in, gen, none);
  TRY(settle_async(in, gen, std::move(r)));
  return cap.promise;
}

JsResult<JsValue> native_async_disposable_stack_move(Interpreter& in, JsValue this_value,
                                                     std::span<const JsValue>) {
  uint32_t s = TRY(pending_stack(in, this_value, true));
  GeneratorTables& t = generator_tables_of(in);
  auto index = static_cast<uint32_t>(t.disposable_stacks.size());
  // The new record takes over the old capability index, so the resources change owner without
  // being copied. If the old stack uses list 4, the new one now uses list 4.
  t.disposable_stacks.push_back(
      DisposableStackRecord{t.disposable_stacks[s].capability, 0, kAsync});
  ObjId o = in.heap.alloc(
      in.intrinsics.get(Intrinsic::AsyncDisposableStackPrototype).value_or(object::kNoProto));
  in.heap.set_internal(o, in.heap.make_internal<IndexSlot>(InternalKind::DisposableStack, index));
  // The old stack gets an empty list of its own and counts as disposed. This has to follow the
  // push above, which still reads the old index; otherwise both records would name the empty list.
  uint32_t fresh = new_dispose_capability(in);
  t.disposable_stacks[s].capability = fresh;
  t.disposable_stacks[s].disposed = 1;
  TRY(in.check_allocation());
  return JsValue::object(o);
}

// The flag is set when disposal starts or the stack is moved, so it can read true while callbacks
// are still being awaited.
JsResult<JsValue> native_async_disposable_stack_disposed(Interpreter& in, JsValue this_value,
                                                         std::span<const JsValue>) {
  uint32_t s = TRY(stack_record(in, this_value, true));
  return JsValue::boolean(generator_tables_of(in).disposable_stacks[s].disposed != 0);
}

}  // namespace

std::span<const BuiltinNative> async_disposal_builtins() {
  static const BuiltinNative kTable[] = {
      {"AsyncDisposableStack", native_async_disposable_stack_ctor, 0},
      {"AsyncDisposableStack.prototype.use", native_async_disposable_stack_use, 1},
      {"AsyncDisposableStack.prototype.adopt", native_async_disposable_stack_adopt, 2},
      {"AsyncDisposableStack.prototype.defer", native_async_disposable_stack_defer, 1},
      {"AsyncDisposableStack.prototype.disposeAsync", native_async_disposable_stack_dispose_async,
       0},
      {"AsyncDisposableStack.prototype.move", native_async_disposable_stack_move, 0},
      {"get AsyncDisposableStack.prototype.disposed", native_async_disposable_stack_disposed, 0},
  };
  return kTable;
}

}  // namespace fenk_js_engine::interpreter

// Disposable resources: the resource lists behind `using` declarations and disposable
// stacks, recording a resource (its dispose method looked up once), running a statement
// list that declares resources and disposing them last-recorded first, the folding of
// disposal errors into SuppressedError chains, DisposableStack and
// Iterator.prototype[Symbol.dispose].

#include "builtins/builtins.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/generator.h"

namespace fenk_js_engine::interpreter {

namespace {

using object::IndexSlot;
using object::InternalKind;

// These values serve both as the hint of a recorded resource and as the is_async field of a stack
// record. stack_record compares that field with plain 1 and 0, and the move method writes a plain
// 0, so the two numbers must not change.
constexpr uint8_t kSync = 0;
constexpr uint8_t kAsync = 1;

/// The asynchronous wrapper of a synchronous dispose method (an `await using` of a value
/// with only Symbol.dispose): a record of its own kind holding the method.
uint32_t alloc_sync_dispose_wrapper(Interpreter& in, uint32_t method) {
  ObjId props =
      in.heap.alloc(in.intrinsics.get(Intrinsic::FunctionPrototype).value_or(object::kNoProto));
  // The pointer field carries the method's function index itself: the index is widened to
  // uintptr_t and then cast. It is a number in disguise, so it must be cast back and not
  // dereferenced.
  return in.add_function(FuncRecord{FuncKind::SyncDisposeWrapper, false, props, nullptr,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(method))});
}

JsResult<JsValue> native_disposable_stack_ctor(Interpreter& in, JsValue this_value,
                                               std::span<const JsValue>) {
  return construct_disposable_stack(in, this_value, false);
}

JsResult<JsValue> native_disposable_stack_use(Interpreter& in, JsValue this_value,
                                              std::span<const JsValue> args) {
  // use, adopt, defer and move go through pending_stack and so refuse a disposed stack. dispose
  // and the disposed getter go through stack_record, because both must still answer after
  // disposal.
  uint32_t s = TRY(pending_stack(in, this_value, false));
  return disposable_stack_use(in, s, arg(args, 0), kSync);
}

JsResult<JsValue> native_disposable_stack_adopt(Interpreter& in, JsValue this_value,
                                                std::span<const JsValue> args) {
  uint32_t s = TRY(pending_stack(in, this_value, false));
  return disposable_stack_adopt(in, s, args, kSync, "onDispose");
}

JsResult<JsValue> native_disposable_stack_defer(Interpreter& in, JsValue this_value,
                                                std::span<const JsValue> args) {
  uint32_t s = TRY(pending_stack(in, this_value, false));
  return disposable_stack_defer(in, s, args, kSync, "onDispose");
}

JsResult<JsValue> native_disposable_stack_dispose(Interpreter& in, JsValue this_value,
                                                  std::span<const JsValue>) {
  uint32_t s = TRY(stack_record(in, this_value, false));
  GeneratorTables& t = generator_tables_of(in);
  // A second dispose() is a quiet no-op that returns undefined, not an error.
  if (t.disposable_stacks[s].disposed) return JsValue();
  // The flag is set before any dispose method runs. A method that calls dispose() on the same
  // stack then returns at the test above, and one that calls use() gets a ReferenceError from
  // pending_stack.
  t.disposable_stacks[s].disposed = 1;
  // Starting from a normal completion, the result is an error only if a dispose method failed. The
  // stack stays disposed in that case too.
  TRY(dispose_resources_sync(in, t.disposable_stacks[s].capability, Completion::normal()));
  return JsValue();
}

JsResult<JsValue> native_disposable_stack_move(Interpreter& in, JsValue this_value,
                                               std::span<const JsValue>) {
  uint32_t s = TRY(pending_stack(in, this_value, false));
  GeneratorTables& t = generator_tables_of(in);
  auto index = static_cast<uint32_t>(t.disposable_stacks.size());
  // The new record takes over the capability index, so the resources stay in their list and keep
  // their order. For example, if stack 0 holds capability 0 and the tables have one entry each,
  // stack 1 gets capability 0 and stack 0 is left with the new, empty capability 1.
  t.disposable_stacks.push_back(DisposableStackRecord{t.disposable_stacks[s].capability, 0, 0});
  ObjId o = in.heap.alloc(
      in.intrinsics.get(Intrinsic::DisposableStackPrototype).value_or(object::kNoProto));
  in.heap.set_internal(o, in.heap.make_internal<IndexSlot>(InternalKind::DisposableStack, index));
  // The old record gets a list of its own, so that two stacks do not share one and the moved
  // resources can be reached only through the new stack.
  uint32_t fresh = new_dispose_capability(in);
  t.disposable_stacks[s].capability = fresh;
  t.disposable_stacks[s].disposed = 1;
  TRY(in.check_allocation());
  return JsValue::object(o);
}

JsResult<JsValue> native_disposable_stack_disposed(Interpreter& in, JsValue this_value,
                                                   std::span<const JsValue>) {
  uint32_t s = TRY(stack_record(in, this_value, false));
  return JsValue::boolean(generator_tables_of(in).disposable_stacks[s].disposed != 0);
}

JsResult<JsValue> native_iterator_proto_dispose(Interpreter& in, JsValue this_value,
                                                std::span<const JsValue>) {
  JsValue m = TRY(in.get_property(this_value, "return"));
  // An iterator without a return method has nothing to close, so null and undefined both count as
  // success. Other values that are not functions are a TypeError.
  if (m.is_nullish()) return JsValue();
  if (!m.is_function())
    return std::unexpected(JsError::type_error("iterator.return is not a function"));
  // The value that return gives back is dropped without a check, but an error it raises is passed
  // on.
  TRY(in.call_function(m.as_function(), this_value, {}));
  return JsValue();
}

}  // namespace

JsResult<uint32_t> stack_record(Interpreter& in, const JsValue& receiver, bool is_async) {
  std::string_view name = is_async ? "AsyncDisposableStack" : "DisposableStack";
  const IndexSlot* slot =
      receiver.is_object()
          ? in.heap.internal_as<IndexSlot>(receiver.as_object(), InternalKind::DisposableStack)
          : nullptr;
  GeneratorTables& t = generator_tables_of(in);
  // Both stack classes use the same internal kind, so the flag in the record is what tells them
  // apart: an async stack handed to DisposableStack.prototype.use fails here. The null test has to
  // come first, because the index is read from the slot.
  if (slot == nullptr || t.disposable_stacks[slot->index].is_async != (is_async ? 1 : 0)) {
    return std::unexpected(JsError::type_error("receiver is not a " + std::string(name)));
  }
  return static_cast<uint32_t>(slot->index);
}

JsResult<uint32_t> pending_stack(Interpreter& in, const JsValue& receiver, bool is_async) {
  // The kind is checked before the state, so a foreign receiver gives a TypeError and only a real
  // but disposed stack gives the ReferenceError.
  uint32_t s = TRY(stack_record(in, receiver, is_async));
  if (generator_tables_of(in).disposable_stacks[s].disposed) {
    return std::unexpected(JsError::reference_error(
        std::string(is_async ? "AsyncDisposableStack" : "DisposableStack") + " is disposed"));
  }
  return s;
}

JsResult<JsValue> construct_disposable_stack(Interpreter& in, const JsValue& this_value,
                                             bool is_async) {
  // Only the object that the construction path has just allocated for this call may
  // become a stack, so an existing object never changes its kind.
  if (!this_value.is_object() || !in.construction_marker ||
      *in.construction_marker != this_value.as_object()) {
    return std::unexpected(JsError::type_error(
        std::string("Constructor ") + (is_async ? "AsyncDisposableStack" : "DisposableStack") +
        " requires 'new'"));
  }
  // The marker is used up here. A later plain call of the constructor on the same object finds no
  // marker and fails above, so the object cannot be given a second record.
  in.construction_marker.reset();
  GeneratorTables& t = generator_tables_of(in);
  uint32_t cap = new_dispose_capability(in);
  auto index = static_cast<uint32_t>(t.disposable_stacks.size());
  t.disposable_stacks.push_back(DisposableStackRecord{cap, 0, is_async ? kAsync : kSync});
  in.heap.set_internal(this_value.as_object(),
                       in.heap.make_internal<IndexSlot>(InternalKind::DisposableStack, index));
  return JsValue();
}

JsResult<JsValue> disposable_stack_use(Interpreter& in, uint32_t s, JsValue value, uint8_t hint) {
  TRY(add_disposable_resource_to(in, generator_tables_of(in).disposable_stacks[s].capability, value,
                                 hint));
  // The value comes back unchanged, so a script can acquire and register in one expression. With
  // the sync hint, null and undefined come back as well, without having been recorded.
  return value;
}

JsResult<JsValue> disposable_stack_adopt(Interpreter& in, uint32_t s, std::span<const JsValue> args,
                                         uint8_t hint, std::string_view callback) {
  JsValue value = arg(args, 0);
  JsValue on_dispose = arg(args, 1);
  if (!on_dispose.is_function()) {
    return std::unexpected(JsError::type_error(std::string(callback) + " is not a function"));
  }
  // Disposal calls a method with the resource as this and no arguments, whereas an adopted
  // callback expects the value as its argument. Binding bridges the two: adopt(5, f) records a
  // function that calls f(5) with this undefined. The value may be a primitive, since no dispose
  // method is looked up on it.
  uint32_t bound = in.alloc_bound(on_dispose.as_function(), JsValue(), {value});
  // Checked before the resource is recorded, so a failure here leaves the stack's list as it was.
  TRY(in.check_allocation());
  TRY(add_disposable_method(in, generator_tables_of(in).disposable_stacks[s].capability,
                            JsValue::function(bound), hint));
  return value;
}

JsResult<JsValue> disposable_stack_defer(Interpreter& in, uint32_t s, std::span<const JsValue> args,
                                         uint8_t hint, std::string_view callback) {
  JsValue on_dispose = arg(args, 0);
  if (!on_dispose.is_function()) {
    return std::unexpected(JsError::type_error(std::string(callback) + " is not a function"));
  }
  // The callback is recorded without a value, so it later runs with this undefined and no
  // arguments.
  TRY(add_disposable_method(in, generator_tables_of(in).disposable_stacks[s].capability, on_dispose,
                            hint));
  return JsValue();
}

uint32_t new_dispose_capability(Interpreter& in) {
  GeneratorTables& t = generator_tables_of(in);
  t.dispose_capabilities.emplace_back();
  // A capability is handed around as an index because the table grows while scripts run. An index
  // stays valid through that growth, where a reference to a list might not.
  return static_cast<uint32_t>(t.dispose_capabilities.size() - 1);
}

// Entries recorded for a null or undefined value count too, since they carry the async hint even
// though they have no method.
bool capability_has_async(Interpreter& in, uint32_t cap) {
  for (const DisposableResource& r : generator_tables_of(in).dispose_capabilities[cap]) {
    if (r.hint == kAsync) return true;
  }
  return false;
}

JsResult<void> add_disposable_resource_to(Interpreter& in, uint32_t cap, JsValue value,
                                          uint8_t hint) {
  if (value.is_nullish()) {
    if (hint == kSync) return {};
    // With the async hint a null value still leaves an entry, so capability_has_async sees it. Its
    // method is undefined, which makes dispose_resources_sync skip it.
    generator_tables_of(in).dispose_capabilities[cap].push_back(
        DisposableResource{std::move(value), JsValue(), kAsync});
    return {};
  }
  if (!value.is_object_like()) {
    return std::unexpected(JsError::type_error("a disposable resource must be an object"));
  }
  JsValue method;
  if (hint == kAsync) {
    method = TRY(in.get_property_sym(value, in.well_known(WellKnown::AsyncDispose)));
    // The synchronous method is only a fallback for a missing async one. An async method that is
    // present but not a function is not replaced and fails the check further down.
    if (method.is_nullish()) {
      JsValue sync = TRY(in.get_property_sym(value, in.well_known(WellKnown::Dispose)));
      if (sync.is_nullish()) {
        return std::unexpected(
            JsError::type_error("value is not disposable: no [Symbol.dispose] method"));
      }
      // This must be tested before wrapping: the wrapper is itself a function, so the common check
      // below would let a bad method through.
      if (!sync.is_function()) {
        return std::unexpected(JsError::type_error("dispose method is not a function"));
      }
      method = JsValue::function(alloc_sync_dispose_wrapper(in, sync.as_function()));
    }
  } else {
    method = TRY(in.get_property_sym(value, in.well_known(WellKnown::Dispose)));
    if (method.is_nullish()) {
      return std::unexpected(
          JsError::type_error("value is not disposable: no [Symbol.dispose] method"));
    }
  }
  if (!method.is_function()) {
    return std::unexpected(JsError::type_error("dispose method is not a function"));
  }
  // The list is fetched afresh here because the property reads above can run script that adds
  // capabilities. Recording comes after each check, so a refused value leaves nothing behind. The
  // stored method is the one called later, even if the object's property has changed by then.
  generator_tables_of(in).dispose_capabilities[cap].push_back(
      DisposableResource{std::move(value), std::move(method), hint});
  return {};
}

JsResult<void> add_disposable_method(Interpreter& in, uint32_t cap, JsValue method, uint8_t hint) {
  if (!method.is_function()) {
    return std::unexpected(JsError::type_error("dispose method is not a function"));
  }
  generator_tables_of(in).dispose_capabilities[cap].push_back(
      DisposableResource{JsValue(), std::move(method), hint});
  return {};
}

JsResult<Completion> fold_dispose_throw(Interpreter& in, JsResult<Completion> completion,
                                        JsError error) {
  // With no earlier error the new one stands alone, and it replaces a pending return, break or
  // continue as well.
  if (completion) return std::unexpected(std::move(error));
  JsValue e = in.reify_thrown(std::move(error));
  JsValue suppressed = in.reify_thrown(std::move(completion).error());
  // The newer error wraps the older one. If the body throws A, and then disposal throws B and C in
  // that order, the result is an error C suppressing an error B suppressing A. Callers pass only
  // thrown errors, since reify_thrown turns other kinds into undefined.
  ObjId s = in.make_suppressed_error(std::move(e), std::move(suppressed), std::nullopt);
  return std::unexpected(JsError::thrown(JsValue::object(s)));
}

JsResult<Completion> dispose_resources_sync(Interpreter& in, uint32_t cap,
                                            JsResult<Completion> completion) {
  // An error that is not a thrown one ends the run, so no dispose method is called after it.
  if (!completion && !completion.error().is_thrown()) return completion;
  GeneratorTables& t = generator_tables_of(in);
  // The list is copied out and cleared before the first call. Dispose methods are script and may
  // change the tables during the loop, and an emptied list keeps a resource from being disposed
  // twice.
  std::vector<DisposableResource> list(t.dispose_capabilities[cap].begin(),
                                       t.dispose_capabilities[cap].end());
  t.dispose_capabilities[cap].clear();
  // Last recorded goes first: three entries are visited as 2, 1, 0. The test happens before the
  // decrement takes effect in the body, so an empty list never enters it.
  for (size_t i = list.size(); i-- > 0;) {
    const DisposableResource& r = list[i];
    if (!r.method.is_function()) continue;
    auto called = in.call_function(r.method.as_function(), r.value, {});
    if (called) continue;
    // A fatal error abandons the remaining resources and also any thrown error folded so far.
    if (!called.error().is_thrown()) return std::unexpected(std::move(called).error());
    // A thrown error does not stop the loop; the remaining resources are still disposed.
    completion = fold_dispose_throw(in, std::move(completion), std::move(called).error());
  }
  return completion;
}

JsResult<void> Interpreter::add_disposable_resource(JsValue value, bool is_async) {
  GeneratorTables& t = generator_tables_of(*this);
  // Every statement list that may declare `using` runs with a scope of its own; a
  // declaration without one would lose its resource.
  if (t.dispose_scopes.empty()) {
    return std::unexpected(
        JsError::fatal("internal error: using declaration without a dispose scope"));
  }
  // The last entry is the innermost open scope, the one of the statement list now running.
  return add_disposable_resource_to(*this, t.dispose_scopes.back(), std::move(value),
                                    is_async ? kAsync : kSync);
}

JsResult<Completion> Interpreter::exec_sequence_disposing(ast::List<const ast::Stmt*> list,
                                                          EnvId env) {
  bool declares = false;
  // Only the list's own statements count. A using inside a nested block belongs to that block's
  // scope.
  for (const ast::Stmt* s : list) {
    if (const auto* d = s->get_if<ast::Stmt::VarDecl>()) {
      declares = declares || d->decl.kind == ast::VarKind::Using ||
                 d->decl.kind == ast::VarKind::AwaitUsing;
    }
  }
  if (!declares) return exec_sequence(list, env);
  uint32_t cap = new_dispose_capability(*this);
  GeneratorTables& t = generator_tables_of(*this);
  t.dispose_scopes.push_back(cap);
  // The result is kept, not passed through TRY, because the scope must be closed and its resources
  // disposed after a throw or a return as well.
  JsResult<Completion> c = exec_sequence(list, env);
  // The scope is closed before disposal, so a dispose method does not run with this list's
  // capability as the current one.
  if (!t.dispose_scopes.empty()) t.dispose_scopes.pop_back();
  return dispose_resources_sync(*this, cap, std::move(c));
}

JsResult<Completion> run_disposing_scope(Interpreter& in,
                                         const std::function<JsResult<Completion>()>& body) {
  // This follows the same steps as exec_sequence_disposing but takes a callable and does no scan.
  // If the body records nothing, the list is empty and its completion comes back unchanged.
  uint32_t cap = new_dispose_capability(in);
  GeneratorTables& t = generator_tables_of(in);
  t.dispose_scopes.push_back(cap);
  JsResult<Completion> c = body();
  if (!t.dispose_scopes.empty()) t.dispose_scopes.pop_back();
  return dispose_resources_sync(in, cap, std::move(c));
}

std::span<const BuiltinNative> disposal_builtins() {
  // The table is static because the returned span points into it and must outlive the call.
  static const BuiltinNative kTable[] = {
      {"DisposableStack", native_disposable_stack_ctor, 0},
      {"DisposableStack.prototype.use", native_disposable_stack_use, 1},
      {"DisposableStack.prototype.adopt", native_disposable_stack_adopt, 2},
      {"DisposableStack.prototype.defer", native_disposable_stack_defer, 1},
      {"DisposableStack.prototype.dispose", native_disposable_stack_dispose, 0},
      {"DisposableStack.prototype.move", native_disposable_stack_move, 0},
      {"get DisposableStack.prototype.disposed", native_disposable_stack_disposed, 0},
      {"Iterator.prototype[Symbol.dispose]", native_iterator_proto_dispose, 0},
  };
  return kTable;
}

}  // namespace fenk_js_engine::interpreter

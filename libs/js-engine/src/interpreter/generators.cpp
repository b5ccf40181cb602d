// Generator objects: the call of a generator function (its activation is built at once,
// its body is hoisted only when it first starts), resumption by next, return and throw
// with the state checks, and the natives of %GeneratorPrototype%.

#include <utility>

#include "builtins/builtins.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/generator.h"

namespace fenk_js_engine::interpreter {

namespace {

using object::IndexSlot;
using object::InternalKind;

// Looks only at statements standing directly in the body: a using declaration inside a nested
// block does not count. generator_start asks this to decide whether the body's frame needs a
// dispose capability.
bool has_top_level_using(ast::List<const ast::Stmt*> body) {
  for (const ast::Stmt* s : body) {
    if (const auto* d = s->get_if<ast::Stmt::VarDecl>()) {
      if (d->decl.kind == ast::VarKind::Using || d->decl.kind == ast::VarKind::AwaitUsing)
        return true;
    }
  }
  return false;
}

JsValue first_arg(std::span<const JsValue> args) { return args.empty() ? JsValue() : args[0]; }

/// CreateIterResultObject for a generator's step, its two keys interned once per run.
JsResult<JsValue> generator_result(Interpreter& in, JsValue value, bool done) {
  return make_iter_result(in, std::move(value), done);
}

JsResult<JsValue> native_generator_next(Interpreter& in, JsValue this_value,
                                        std::span<const JsValue> args) {
  return generator_resume(in, this_value, Resumption{ResumeKind::Next, first_arg(args)});
}

JsResult<JsValue> native_generator_return(Interpreter& in, JsValue this_value,
                                          std::span<const JsValue> args) {
  return generator_resume(in, this_value, Resumption{ResumeKind::Return, first_arg(args)});
}

JsResult<JsValue> native_generator_throw(Interpreter& in, JsValue this_value,
                                         std::span<const JsValue> args) {
  return generator_resume(in, this_value, Resumption{ResumeKind::Throw, first_arg(args)});
}

}  // namespace

GeneratorTables& generator_tables_of(Interpreter& in) {
  // The tables are made at the first request, so the pointer stays null in an interpreter that has
  // made no generator.
  if (in.generator_tables == nullptr) in.generator_tables = new GeneratorTables(&in.meter);
  return *in.generator_tables;
}

void destroy_generator_tables(Interpreter& in) {
  delete in.generator_tables;
  // Clearing the pointer makes a second call harmless, since deleting null does nothing.
  in.generator_tables = nullptr;
}

JsResult<EnvId> generator_activation(Interpreter& in, uint32_t f, JsValue this_value,
                                     std::span<const JsValue> args) {
  if (in.closure_of(f) == nullptr) {
    return std::unexpected(JsError::type_error("not a generator function"));
  }
  return in.build_function_activation(f, std::move(this_value), args, std::nullopt);
}

JsResult<JsValue> new_generator_object(Interpreter& in, uint32_t f, JsValue this_value,
                                       std::span<const JsValue> args, bool is_async) {
  // The steps that can fail come before the table entry is made, so a failing activation or a
  // throwing "prototype" getter leaves no half-filled GeneratorState behind.
  EnvId env = TRY(generator_activation(in, f, std::move(this_value), args));
  JsValue proto_v = TRY(in.get_property(JsValue::function(f), "prototype"));
  // A function value counts as an object here: its backing object becomes the prototype.
  std::optional<ObjId> proto = in.object_props_of(proto_v);
  if (!proto) {
    proto = in.intrinsics.get(is_async ? Intrinsic::AsyncGeneratorPrototype
                                       : Intrinsic::GeneratorPrototype);
  }
  GeneratorTables& t = generator_tables_of(in);
  // The size before the append is the new entry's index: the first generator gets 0. The object
  // carries this index in its slot, and generator_resume finds the state through it, so an entry
  // must keep its position.
  auto index = static_cast<uint32_t>(t.generators.size());
  GeneratorState& g = t.generators.emplace_back(&in.meter);
  g.start_env = env;
  // The entry names the activation by id, and the body may start long after this call has ended,
  // so the environment is retained here.
  in.envs.retain(env);
  g.function = f;
  g.is_async_generator = is_async;
  ObjId o = in.heap.alloc(proto.value_or(object::kNoProto));
  // The kind in the slot tells the two sorts of generator apart. generator_resume asks for
  // InternalKind::Generator, so an async generator passed to the plain next is refused as an
  // incompatible receiver.
  in.heap.set_internal(
      o, in.heap.make_internal<IndexSlot>(
             is_async ? InternalKind::AsyncGenerator : InternalKind::Generator, index));
  return JsValue::object(o);
}

JsResult<JsValue> Interpreter::make_generator(uint32_t f, JsValue this_value,
                                              std::span<const JsValue> args) {
  return new_generator_object(*this, f, std::move(this_value), args, false);
}

// Prepares the frames but leaves the state alone: drive_generator marks the generator as running
// afterwards. With no start environment or no closure it succeeds without building a frame.
JsResult<void> generator_start(Interpreter& in, uint32_t gen) {
  GeneratorTables& t = generator_tables_of(in);
  std::optional<EnvId> env = t.generators[gen].start_env;
  if (!env) return {};
  const ClosureData* cd = in.closure_of(t.generators[gen].function);
  if (cd == nullptr) return {};
  ast::List<const ast::Stmt*> body = cd->body;
  // The body's function declarations close over the private names of its class.
  std::optional<uint32_t> saved_private_env =
      std::exchange(in.current_private_env, cd->private_env);
  // The result is held rather than unwrapped at once, so that the private environment is put back
  // on failure too.
  auto hoisted = in.hoist(body, *env);
  in.current_private_env = saved_private_env;
  TRY(std::move(hoisted));
  BlockFrame b;
  b.env = *env;
  b.stmts = body;
  if (has_top_level_using(body)) b.dispose = new_dispose_capability(in);
  GeneratorState& g = t.generators[gen];
  g.frames.clear();
  g.frames.emplace_back(std::move(b));
  return {};
}

// Runs the body until it yields, returns, ends or fails, and records the new state. A yield leads
// to state 1; everything else, errors included, leads to state 3.
JsResult<GeneratorStep> drive_generator(Interpreter& in, uint32_t gen,
                                        std::optional<JsValue> sent) {
  GeneratorTables& t = generator_tables_of(in);
  // Set before the body runs, so that a body calling next on its own generator meets the "already
  // running" error in resume_generator.
  t.generators[gen].state = 2;
  JsResult<StepResult> r = run_generator(in, gen, sent);
  // The entry is looked up after the run: the body may create generators, which adds to the same
  // table, so no reference is held across it.
  GeneratorState& g = t.generators[gen];
  if (r && r->kind == StepResult::Kind::Suspended) {
    g.state = 1;
    return GeneratorStep{std::move(r->value), false};
  }
  g.state = 3;
  // A finished generator keeps nothing of its body: its frame storage goes back as well.
  std::pmr::vector<Frame>(g.frames.get_allocator()).swap(g.frames);
  g.pending.reset();
  if (!r) return std::unexpected(std::move(r).error());
  // A return statement hands its value on with done set, so "return 5" gives 5 and true. Running
  // off the end gives undefined and true.
  if (r->kind == StepResult::Kind::Returned) return GeneratorStep{std::move(r->value), true};
  return GeneratorStep{JsValue(), true};
}

JsResult<GeneratorStep> resume_generator(Interpreter& in, uint32_t gen, Resumption r) {
  GeneratorTables& t = generator_tables_of(in);
  GeneratorState& g = t.generators[gen];
  // State 0 is not started, 1 is suspended at a yield, 2 is running and 3 is finished. The
  // resumption's value is moved only in branches that return, so it is still whole for the code
  // after the switch.
  switch (g.state) {
    case 0:
      switch (r.kind) {
        case ResumeKind::Next:
          // The value passed to the first next is dropped, because no yield is waiting for it:
          // next(7) on a fresh generator loses the 7.
          TRY(generator_start(in, gen));
          return drive_generator(in, gen, std::nullopt);
        case ResumeKind::Return:
          // A return or throw before the start finishes the generator without hoisting or running
          // its body, so no finally block in it runs.
          g.state = 3;
          return GeneratorStep{std::move(r.value), true};
        case ResumeKind::Throw:
          g.state = 3;
          return std::unexpected(JsError::thrown(std::move(r.value)));
      }
      break;
    case 1:
      if (!g.frames.empty() && std::holds_alternative<YieldStarFrame>(g.frames.back())) {
        // While a yield* is the innermost frame, the whole resumption, kind and value, goes to
        // that frame instead of being settled here.
        std::get<YieldStarFrame>(g.frames.back()).received = std::move(r);
        return drive_generator(in, gen, std::nullopt);
      }
      switch (r.kind) {
        case ResumeKind::Next:
          return drive_generator(in, gen, std::move(r.value));
        case ResumeKind::Return:
          // Return and throw are left as a pending completion for run_generator. The outcome is
          // still open: a finally block may yield, and then the step comes back suspended with
          // done false.
          g.pending = Abrupt::ret(std::move(r.value));
          return drive_generator(in, gen, std::nullopt);
        case ResumeKind::Throw:
          g.pending = Abrupt::thrown(JsError::thrown(std::move(r.value)));
          return drive_generator(in, gen, std::nullopt);
      }
      break;
    case 2:
      return std::unexpected(JsError::type_error("Generator is already running"));
    default:
      break;
  }
  // Reached by a finished generator: next gives undefined, return echoes its value and throw
  // raises it, all without running the body.
  switch (r.kind) {
    case ResumeKind::Next:
      return GeneratorStep{JsValue(), true};
    case ResumeKind::Return:
      return GeneratorStep{std::move(r.value), true};
    case ResumeKind::Throw:
      break;
  }
  return std::unexpected(JsError::thrown(std::move(r.value)));
}

JsResult<JsValue> generator_resume(Interpreter& in, const JsValue& receiver, Resumption r) {
  const IndexSlot* slot = receiver.is_object() ? in.heap.internal_as<IndexSlot>(
                                                     receiver.as_object(), InternalKind::Generator)
                                               : nullptr;
  if (slot == nullptr) {
    return std::unexpected(
        JsError::type_error("Generator.prototype method called on incompatible receiver"));
  }
  GeneratorStep step = TRY(resume_generator(in, static_cast<uint32_t>(slot->index), std::move(r)));
  return generator_result(in, std::move(step.value), step.done);
}

// Lets a caller step a generator without a native call or a result object. It holds only if the
// method is the built-in one for this kind, so a replaced next is still called. An empty answer is
// no error: the caller takes the ordinary path, which reports a wrong receiver itself.
std::optional<uint32_t> direct_generator(Interpreter& in, const JsValue& iterator,
                                         const JsValue& method, ResumeKind kind) {
  if (!method.is_function() || !iterator.is_object()) return std::nullopt;
  const FuncRecord& rec = in.functions[method.as_function()];
  NativeFn expected = kind == ResumeKind::Next     ? native_generator_next
                      : kind == ResumeKind::Return ? native_generator_return
                                                   : native_generator_throw;
  if (rec.kind != FuncKind::Native || rec.native != expected) return std::nullopt;
  const IndexSlot* slot =
      in.heap.internal_as<IndexSlot>(iterator.as_object(), InternalKind::Generator);
  if (slot == nullptr) return std::nullopt;
  return static_cast<uint32_t>(slot->index);
}

JsResult<GeneratorStep> call_generator_method(Interpreter& in, uint32_t gen, Resumption r) {
  // The shortcut counts towards the call depth like a call, so generators that step one another
  // deeply still meet the limit. The step is held so that the depth is given back on an error too.
  TRY(in.enter_depth());
  JsResult<GeneratorStep> step = resume_generator(in, gen, std::move(r));
  in.leave_depth();
  return step;
}

std::span<const BuiltinNative> generator_builtins() {
  // Static, because the returned span points into the table.
  static const BuiltinNative kTable[] = {
      {"%GeneratorPrototype%.next", native_generator_next, 1},
      {"%GeneratorPrototype%.return", native_generator_return, 1},
      {"%GeneratorPrototype%.throw", native_generator_throw, 1},
  };
  return kTable;
}

}  // namespace fenk_js_engine::interpreter

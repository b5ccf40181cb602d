// Function records: script closures, bound functions, natives and value thunks, their
// backing objects, NamedEvaluation's naming step, and [[Call]] of every record kind.

#include <algorithm>
#include <atomic>
#include <cmath>

#include "fenk_js_engine/interpreter.h"
#include "interpreter/activation_plan.h"

namespace fenk_js_engine::interpreter {

namespace {

// Builds each kind of callable as a record in one table plus a backing object on the heap, and
// runs calls on them. A function value is an index into that table, and a reverse map leads from
// the backing object back to the index, so every allocator here ends in `add_function`. Calls
// enter through `call_function_with_new_target`, which sends planned closures down a short route
// and switches on the record kind for the rest. Ordinary script bodies end in `call_closure`,
// while bound functions and callable proxies unwrap their target and call again.
constexpr uint8_t kLengthAttrs = object::kConfigurable;

// A wanted intrinsic that is not present falls back to the plain function prototype, and if that
// is missing too the object gets no prototype. Allocation therefore works even while intrinsics
// are incomplete.
ObjId pick_proto(const Intrinsics& in, std::optional<Intrinsic> wanted) {
  if (wanted) {
    if (auto id = in.get(*wanted)) return *id;
  }
  return in.get(Intrinsic::FunctionPrototype).value_or(object::kNoProto);
}

}  // namespace

// The returned index is the function's identity from then on, and `rec.props` must already be an
// allocated object because it is the key of the reverse map.
uint32_t Interpreter::add_function(FuncRecord rec) {
  auto index = static_cast<uint32_t>(functions.size());
  ObjId props = rec.props;
  functions.push_back(rec);
  if (props >= function_by_object.size()) {
    // Growth at least doubles, which keeps repeated additions cheap, but also reaches an id far
    // past the end. With 64 slots, id 100 gives max(101, 128) = 128 slots and id 500 gives 501.
    // New slots hold `kNoFunction`, which `function_of_object` reads as "not a function".
    size_t grown = std::max<size_t>(size_t{props} + 1, function_by_object.size() * 2);
    function_by_object.resize(grown, kNoFunction);
  }
  function_by_object[props] = index;
  return index;
}

// The backing object gets no "length" or "name" of its own; `alloc_native_meta` adds those on top.
uint32_t Interpreter::alloc_native_direct(NativeFn fn) {
  ObjId props = heap.alloc(intrinsics.get(Intrinsic::FunctionPrototype).value_or(object::kNoProto));
  return add_function(FuncRecord{FuncKind::Native, false, props, fn, nullptr});
}

uint32_t Interpreter::alloc_native_meta(NativeFn fn, std::string_view name, uint32_t length) {
  uint32_t f = alloc_native_direct(fn);
  ObjId props = functions[f].props;
  (void)heap.define(props, "length", Property::data(JsValue::number(length), false, false, true));
  (void)heap.define(props, "name", Property::data(make_string(name), false, false, true));
  return f;
}

JsResult<uint32_t> Interpreter::alloc_function(ast::List<ast::Param> params,
                                               ast::List<const ast::Stmt*> body,
                                               ast::FunctionKind kind, EnvId env,
                                               std::string_view name, bool is_generator,
                                               bool is_async, bool strict, bool retain_env) {
  // Left empty for a function that is neither a generator nor async, which makes `pick_proto`
  // choose the plain function prototype.
  std::optional<Intrinsic> proto_slot;
  if (is_generator && is_async) {
    proto_slot = Intrinsic::AsyncGeneratorFunctionPrototype;
  } else if (is_async) {
    proto_slot = Intrinsic::AsyncFunctionPrototype;
  } else if (is_generator) {
    proto_slot = Intrinsic::GeneratorFunctionPrototype;
  }
  ObjId props = heap.alloc(pick_proto(intrinsics, proto_slot));
  uint32_t length = 0;
  // Counting stops at the first default or rest parameter, even if plain ones follow: `(a, b = 1,
  // c)` has length 1.
  for (const ast::Param& p : params) {
    if (p.rest || p.default_value != nullptr) break;
    ++length;
  }
  void* mem = meter.allocate(sizeof(ClosureData), alignof(ClosureData));
  auto* cd = new (mem) ClosureData();
  cd->params = params;
  cd->body = body;
  cd->env = env;
  // A retained environment outlives the call that made it. Without the retain, the closure keeps
  // only the environment's serial, by which `call_only_closure` later finds out whether that
  // environment has been released.
  if (retain_env) {
    envs.retain(env);
  } else {
    cd->env_serial = envs.rec(env).serial;
  }
  cd->kind = kind;
  cd->is_generator = is_generator;
  cd->is_async = is_async;
  cd->strict = strict;
  // The private environment is captured at creation, because `call_closure` must reinstate this
  // one and not the caller's.
  cd->private_env = current_private_env;
  // The record is added before the properties are defined, since the "constructor" back link below
  // needs the function's index.
  uint32_t f = add_function(FuncRecord{FuncKind::Closure, false, props, nullptr, cd});
  (void)heap.define(props, "length", Property::data_attrs(JsValue::number(length), kLengthAttrs));
  (void)heap.define(props, "name", Property::data_attrs(make_string(name), kLengthAttrs));
  // Generator methods have a "prototype" for their objects, as generator functions do.
  if (is_generator && kind != ast::FunctionKind::Arrow) {
    std::optional<ObjId> gp = intrinsics.get(is_async ? Intrinsic::AsyncGeneratorPrototype
                                                      : Intrinsic::GeneratorPrototype);
    // This object inherits from the generator intrinsic, or from the object prototype when that is
    // absent. Unlike the one for ordinary functions below, it gets no "constructor".
    if (!gp) gp = intrinsics.get(Intrinsic::ObjectPrototype);
    ObjId p = heap.alloc(gp.value_or(object::kNoProto));
    (void)heap.define(props, "prototype", Property::data(JsValue::object(p), true, false, false));
  }
  // Only this kind can get the "prototype" object with its "constructor" link, and only when it is
  // neither a generator nor async. Arrows and other kinds go without.
  if (kind == ast::FunctionKind::Normal) {
    if (!is_generator && !is_async) {
      ObjId p = heap.alloc(intrinsics.get(Intrinsic::ObjectPrototype).value_or(object::kNoProto));
      (void)heap.define(p, "constructor", Property::data(JsValue::function(f), true, false, true));
      (void)heap.define(props, "prototype", Property::data(JsValue::object(p), true, false, true));
    }
    // Non-strict ordinary functions carry own "caller" and "arguments" properties that start as
    // null.
    if (!strict && !is_generator && !is_async) {
      (void)heap.define(props, "caller", Property::data(JsValue::null(), true, false, true));
      (void)heap.define(props, "arguments", Property::data(JsValue::null(), true, false, true));
    }
  }
  // Checked once, after all the allocations above. On failure the caller gets the error instead of
  // an index, though the record is already in the table.
  TRY(check_allocation());
  return f;
}

// Reuses one closure record for a function expression that is evaluated repeatedly. The memo on
// the syntax node holds the run id in its upper 32 bits and the function index in the lower 32:
// run 3 and index 7 are stored as 3 * 2^32 + 7. An index left by another run fails the comparison
// and is not used, and a run id of 0 turns the memo off for both reading and writing.
JsResult<uint32_t> Interpreter::call_only_closure(const ast::Expr::Function& f, EnvId env) {
  std::atomic_ref<uint64_t> memo(f.memo);
  const uint64_t m = memo.load(std::memory_order_relaxed);
  if (run_id_ != 0 && m >> 32 == run_id_) {
    const auto last = static_cast<uint32_t>(m);
    ClosureData* cd = closure_of(last);
    // The last closure's records are gone, and with them every binding that held it: it is
    // out of reach, so it serves again, closing over `env` now. Its own properties are
    // those of any closure made here (no code could read or change them).
    if (cd->body.data() == f.body.data() && cd->params.data() == f.params.data() &&
        envs.released(cd->env, cd->env_serial)) {
      // Only what depends on the place of evaluation is replaced. Parameters, body and flags come
      // from the same syntax node and still hold. The serial must be renewed together with `env`,
      // or the next release test would compare against the old environment.
      cd->env = env;
      cd->env_serial = envs.rec(env).serial;
      cd->private_env = current_private_env;
      return last;
    }
  }
  // The final `false` leaves the environment unretained, so it can be released and the closure can
  // qualify for reuse.
  uint32_t fn =
      TRY(alloc_function(f.params, f.body, f.kind, env, f.name.value_or(std::string_view()),
                         f.is_generator, f.is_async, f.strict, false));
  if (run_id_ != 0) memo.store(uint64_t{run_id_} << 32 | fn, std::memory_order_relaxed);
  return fn;
}

// Takes "length" and "name" from the target at binding time; later changes to the target do not
// reach the bound function.
uint32_t Interpreter::alloc_bound(uint32_t target, JsValue this_value, std::vector<JsValue> args) {
  ObjId props = heap.alloc(intrinsics.get(Intrinsic::FunctionPrototype).value_or(object::kNoProto));
  ObjId target_props = func_props(target);
  JsValue len = heap.get(target_props, "length");
  JsValue name = heap.get(target_props, "name");
  double l = len.is_number() ? len.as_number() : 0.0;
  void* mem = meter.allocate(sizeof(BoundData), alignof(BoundData));
  auto* bd = new (mem) BoundData(&meter);
  for (JsValue& a : args) bd->args.push_back(std::move(a));
  bd->this_value = std::move(this_value);
  bd->target = target;
  // A target of length 3 with one bound argument gives 2, and with five it gives 0 instead of -2.
  // An infinite length stays infinite, and NaN becomes 0.
  double bound_len = l - static_cast<double>(bd->args.size());
  if (std::isnan(bound_len) || bound_len < 0) bound_len = 0;
  uint32_t f = add_function(FuncRecord{FuncKind::Bound, false, props, nullptr, bd});
  (void)heap.define(props, "length",
                    Property::data_attrs(JsValue::number(bound_len), kLengthAttrs));
  // A target whose name is not a string leaves just the prefix with its trailing space.
  std::string text = "bound ";
  if (name.is_string()) text += name.as_string();
  (void)heap.define(props, "name", Property::data_attrs(make_string(text), kLengthAttrs));
  return f;
}

// Calling the result ignores its receiver and arguments: it throws `value` when `thrower` is set
// and returns it otherwise.
uint32_t Interpreter::alloc_value_thunk(JsValue value, bool thrower) {
  ObjId props = heap.alloc(intrinsics.get(Intrinsic::FunctionPrototype).value_or(object::kNoProto));
  void* mem = meter.allocate(sizeof(ValueThunkData), alignof(ValueThunkData));
  auto* td = new (mem) ValueThunkData{std::move(value), thrower};
  return add_function(FuncRecord{FuncKind::ValueThunk, false, props, nullptr, td});
}

// Names only a function whose own "name" is still an empty string data property. A name already
// given, an accessor or a non-string value, such as a class may define for itself, is left alone.
void Interpreter::set_function_name(const JsValue& function, std::string_view name) {
  if (!function.is_function()) return;
  ObjId props = func_props(function.as_function());
  std::optional<Property> p = heap.get_own_property(props, "name");
  if (!p || p->is_accessor() || !p->value.is_string() || !p->value.as_string().empty()) return;
  (void)heap.define(props, "name", Property::data_attrs(make_string(name), kLengthAttrs));
}

std::optional<ObjId> Interpreter::object_props_of(const JsValue& v) const {
  if (v.is_object()) return v.as_object();
  if (v.is_function()) return functions[v.as_function()].props;
  return std::nullopt;
}

// The inverse of a record's `props`. The map grows only when functions are added, so an id past
// its end belongs to no function.
std::optional<uint32_t> Interpreter::function_of_object(ObjId id) const {
  if (id >= function_by_object.size() || function_by_object[id] == kNoFunction) return std::nullopt;
  return function_by_object[id];
}

// A proxy comes in two forms: an object with a proxy internal slot, or, when callable, a function
// record. In the second form the `data` pointer carries the proxy's object id as an integer and
// must not be dereferenced.
std::optional<ObjId> Interpreter::as_proxy(const JsValue& v) const {
  if (v.is_object()) {
    object::Internal* slot = heap.internal(v.as_object());
    if (slot != nullptr && slot->kind == object::InternalKind::Proxy) return v.as_object();
    return std::nullopt;
  }
  if (v.is_function()) {
    const FuncRecord& rec = functions[v.as_function()];
    if (rec.kind == FuncKind::CallableProxy)
      return static_cast<ObjId>(reinterpret_cast<uintptr_t>(rec.data));
  }
  return std::nullopt;
}

JsResult<JsValue> Interpreter::call_function_with_new_target(uint32_t f, JsValue this_value,
                                                             std::span<const JsValue> args,
                                                             std::optional<JsValue> new_target) {
  if (const FuncRecord& r = functions[f]; r.kind == FuncKind::Closure) [[likely]] {
    const auto* cd = static_cast<const ClosureData*>(r.data);
    // Only plain closures get a plan: never a class constructor, generator or async function.
    if (cd->plan != nullptr && !cd->class_ctor) {
      // This route does not enter the depth guard here, unlike the two below. `new_target` is
      // passed as a pointer, null for a plain call.
      if (direct_calls)
        return call_planned(*cd, this_value, args, new_target ? &*new_target : nullptr);
      TRY(enter_depth());
      JsResult<JsValue> planned = call_closure(f, std::move(this_value), args, new_target);
      leave_depth();
      return planned;
    }
  }
  // From here on each case stores into `result` and breaks instead of returning, so that the
  // single `leave_depth` at the end balances this call.
  TRY(enter_depth());
  // A copy: the table may grow while the callee runs.
  FuncRecord rec = functions[f];
  JsResult<JsValue> result;
  switch (rec.kind) {
    case FuncKind::Closure: {
      const auto* cd = static_cast<const ClosureData*>(rec.data);
      // Tested before the generator and async flags, so calling a class without `new` fails before
      // any of its body runs.
      if (cd->class_ctor && !new_target) {
        JsValue name = heap.get(rec.props, "name");
        result = std::unexpected(JsError::type_error(
            "Class constructor " + std::string(name.is_string() ? name.as_string() : "") +
            " cannot be invoked without 'new'"));
      } else if (cd->is_generator && cd->is_async) {
        // Both flags together must be tested first, since either of the later single-flag branches
        // would also match an async generator.
        result = make_async_generator(f, std::move(this_value), args);
      } else if (cd->is_async) {
        result = make_async_call(f, std::move(this_value), args);
      } else if (cd->is_generator) {
        result = make_generator(f, std::move(this_value), args);
      } else {
        result = call_closure(f, std::move(this_value), args, new_target);
      }
      break;
    }
    case FuncKind::Native:
      result = rec.native(*this, std::move(this_value), args);
      break;
    case FuncKind::Bound: {
      const auto* bd = static_cast<const BoundData*>(rec.data);
      // The bound arguments are copied into every call.
      if (auto c = charge(bd->args.size() / 4); !c) {
        result = std::unexpected(std::move(c).error());
        break;
      }
      // Bound arguments come first, then those of this call: binding (1, 2) and calling with (3)
      // passes (1, 2, 3). The call's own receiver is dropped for the bound one. The charge above
      // uses integer division, so ten bound arguments cost 2 and three cost nothing.
      std::vector<JsValue> all(bd->args.begin(), bd->args.end());
      all.insert(all.end(), args.begin(), args.end());
      result = call_function(bd->target, bd->this_value, all);
      break;
    }
    case FuncKind::ValueThunk: {
      const auto* td = static_cast<const ValueThunkData*>(rec.data);
      if (td->thrower) {
        result = std::unexpected(JsError::thrown(td->value));
      } else {
        result = td->value;
      }
      break;
    }
    case FuncKind::CallableProxy:
      result = call_callable_proxy(f, std::move(this_value), args);
      break;
    case FuncKind::Revoker: {
      // As with callable proxies, `data` holds the proxy's object id itself, not an address.
      auto r = revoke_proxy(static_cast<ObjId>(reinterpret_cast<uintptr_t>(rec.data)));
      if (r) {
        result = JsValue();
      } else {
        result = std::unexpected(std::move(r).error());
      }
      break;
    }
    default:
      result = call_machinery_closure(f, std::move(this_value), args);
      break;
  }
  leave_depth();
  return result;
}

// Runs a body that is neither a generator nor async. Whether it is planned is read before
// activation, so a plan that appears during this call does not change how it finishes. Errors are
// kept in `result` rather than returned early, because the private environment and the environment
// stack must be restored on failure too.
JsResult<JsValue> Interpreter::call_closure(uint32_t f, JsValue this_value,
                                            std::span<const JsValue> args,
                                            std::optional<JsValue>& new_target) {
  ClosureData* cd = closure_of(f);
  std::optional<uint32_t> saved = current_private_env;
  current_private_env = cd->private_env;
  // A planned body has no `using` declaration at its top level, so it runs as a plain
  // sequence; the plan, once made, stays.
  const bool planned = cd->plan != nullptr;
  JsResult<JsValue> result;
  // Taken before activation, so the release at the end also covers the environments that
  // activation creates.
  uint32_t mark = envs.size();
  auto env = activate_and_hoist(*this, f, std::move(this_value), args, new_target);
  if (!env) {
    result = std::unexpected(std::move(env).error());
  } else if (planned) {
    result = run_planned_body(cd->body, *env);
  } else {
    auto c = run_list(cd->body, *env);
    if (!c) {
      result = std::unexpected(std::move(c).error());
    } else {
      // Only a `return` completion carries a value out; a body that runs off its end gives
      // undefined.
      result = c->kind == Completion::Kind::Return ? std::move(c->value) : JsValue();
    }
  }
  current_private_env = saved;
  // Nothing the call made can be reached any more unless something retained it.
  envs.release_to(mark);
  return result;
}

// Without an "apply" trap the call passes straight to the target with the same receiver and
// arguments. A revoked proxy, seen as target and handler both undefined, is refused before the
// trap is looked up.
JsResult<JsValue> Interpreter::call_callable_proxy(uint32_t f, JsValue this_value,
                                                   std::span<const JsValue> args) {
  auto proxy = static_cast<ObjId>(reinterpret_cast<uintptr_t>(functions[f].data));
  auto [target, handler] = TRY(proxy_parts(proxy));
  if (handler.is_undefined() && target.is_undefined()) {
    return std::unexpected(
        JsError::type_error("Cannot perform 'apply' on a proxy that has been revoked"));
  }
  std::optional<uint32_t> trap = TRY(get_method(handler, "apply"));
  if (!trap) {
    if (!target.is_function())
      return std::unexpected(JsError::type_error("proxy target is not callable"));
    return call_function(target.as_function(), std::move(this_value), args);
  }
  // The trap receives the arguments as one array in third place, after the target and the original
  // receiver, and runs with the handler as its own receiver.
  ObjId array =
      heap.alloc_array(intrinsics.get(Intrinsic::ArrayPrototype).value_or(object::kNoProto),
                       std::vector<JsValue>(args.begin(), args.end()));
  JsValue trap_args[3] = {target, std::move(this_value), JsValue::object(array)};
  return call_function(*trap, handler, trap_args);
}

// Looks the method up on `receiver` and calls it with that same value as `this`. A missing or
// non-callable property gives a TypeError naming the method.
JsResult<JsValue> Interpreter::invoke(const JsValue& receiver, std::string_view name,
                                      std::span<const JsValue> args) {
  JsValue m = TRY(get_property(receiver, name));
  if (!m.is_function()) {
    return std::unexpected(JsError::type_error(std::string(name) + " is not a function"));
  }
  return call_function(m.as_function(), receiver, args);
}

// Returns exactly as many values as the array's length, with gaps filled in: `[1, , 3]` gives 1,
// undefined, 3 when no prototype supplies index 1.
std::vector<JsValue> Interpreter::array_like_arguments(ObjId array) {
  std::vector<JsValue> out;
  uint32_t n = heap.array_len(array);
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const auto& el = heap.obj(array).side()->elements;
    // The length may exceed the stored elements, so the bound is checked before the slot is read,
    // and an empty slot goes to the slower lookups below.
    if (i < el.size() && !el[i].is_empty()) {
      out.push_back(el[i]);
      continue;
    }
    // A hole or an override: the element's own record, then the prototypes, read
    // without running getters.
    std::optional<Property> own = heap.array_index_descriptor(array, i);
    if (own) {
      // An accessor element yields undefined, because its getter is not run here.
      out.push_back(own->is_accessor() ? JsValue() : own->value);
      continue;
    }
    // The array's own properties have already been ruled out, so the search starts one step up the
    // chain.
    auto proto = heap.proto_of(array);
    if (!proto) {
      out.emplace_back();
      continue;
    }
    // The largest index, 4294967295, takes ten digits and a terminator, which fits in 16 bytes.
    char buf[16];
    int len = std::snprintf(buf, sizeof buf, "%u", i);
    out.push_back(heap.get(*proto, std::string_view(buf, static_cast<size_t>(len))));
  }
  return out;
}

}  // namespace fenk_js_engine::interpreter

// Loops and switch: while, do-while, for (a fresh copy of the head's `let` bindings for
// every iteration), for-in, for-of (direct paths over strings and arrays while the
// iteration intrinsics are untouched) and switch.

#include "builtins/array/array_support.h"
#include "builtins/iterator/iterator_slots.h"
#include "fenk_js_engine/interpreter.h"
#include "interpreter/generator.h"
#include "interpreter/local_updates.h"
#include "interpreter/pattern_iterator.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

namespace {

enum class Flow : uint8_t { Next, Stop, Leave };

/// react for a body that ended otherwise than normally.
[[gnu::noinline]] Flow react_jump(const Completion& c, LabelSet labels) {
  switch (c.kind) {
    case Completion::Kind::Normal:
      return Flow::Next;
    case Completion::Kind::Break:
      return Interpreter::targets(c.label, labels) ? Flow::Stop : Flow::Leave;
    case Completion::Kind::Continue:
      return Interpreter::targets(c.label, labels) ? Flow::Next : Flow::Leave;
    case Completion::Kind::Return:
      return Flow::Leave;
  }
  return Flow::Leave;
}

/// How a loop reacts to its body's completion: go on, end normally, or leave with it.
/// Inline for the normal end of an iteration.
[[gnu::always_inline]] inline Flow react(const Completion& c, LabelSet labels) {
  if (c.kind == Completion::Kind::Normal) [[likely]]
    return Flow::Next;
  return react_jump(c, labels);
}

bool is_lexical(std::optional<ast::VarKind> k) { return k && *k != ast::VarKind::Var; }

}  // namespace

bool Interpreter::targets(std::string_view label, LabelSet labels) {
  if (label.empty()) return true;
  for (std::string_view l : labels) {
    if (l == label) return true;
  }
  return false;
}

JsResult<Completion> Interpreter::exec_while(const ast::Stmt::While& s, LabelSet labels,
                                             EnvId env) {
  for (;;) {
    if (!TRY(eval_condition(*s.test, env))) break;
    // Read in place: a normal completion is not copied out of its result.
    JsResult<Completion> r = exec(*s.body, env);
    if (!r) [[unlikely]]
      return r;
    Flow f = react(*r, labels);
    if (f == Flow::Stop) break;
    if (f == Flow::Leave) return r;
  }
  return Completion::normal();
}

JsResult<Completion> Interpreter::exec_do_while(const ast::Stmt::DoWhile& s, LabelSet labels,
                                                EnvId env) {
  for (;;) {
    // Read in place: a normal completion is not copied out of its result.
    JsResult<Completion> r = exec(*s.body, env);
    if (!r) [[unlikely]]
      return r;
    Flow f = react(*r, labels);
    if (f == Flow::Stop) break;
    if (f == Flow::Leave) return r;
    if (!TRY(eval_condition(*s.test, env))) break;
  }
  return Completion::normal();
}

EnvId Interpreter::copy_iteration_env(EnvId env) {
  return reuse_records ? envs.next_iteration(env) : envs.copy_record(env);
}

JsResult<void> Interpreter::run_for_init(const ast::ForInit& init, EnvId loop_env) {
  if (init.kind == ast::ForInitKind::Expr) {
    if (init.expr != nullptr) TRY(eval(*init.expr, loop_env));
    return {};
  }
  if (init.decl.kind != ast::VarKind::Var) TRY(hoist_decl(init.decl, loop_env));
  TRY(exec_var_decl(init.decl, loop_env));
  return {};
}

namespace {

JsResult<Completion> run_for_iterations(Interpreter& in, const ast::Stmt::For& s, LabelSet labels,
                                        EnvId env) {
  bool lexical =
      s.init && s.init->kind == ast::ForInitKind::VarDecl && s.init->decl.kind != ast::VarKind::Var;
  // Only a lexical head gives the loop a record of its own, as the resolver counts it; a
  // `var` or expression head runs in the enclosing record.
  EnvId loop_env = lexical ? in.envs.new_child(env, &s) : env;
  if (s.init) TRY(in.run_for_init(*s.init, loop_env));
  // `let` bindings are copied into a fresh record before every iteration, so closures made
  // in one iteration keep that iteration's values; `const` bindings cannot change, so one
  // record serves.
  bool per_iteration = lexical && s.init->decl.kind == ast::VarKind::Let;
  if (per_iteration) loop_env = in.copy_iteration_env(loop_env);
  for (;;) {
    if (s.test != nullptr) {
      if (!TRY(in.eval_condition(*s.test, loop_env))) break;
    }
    uint32_t mark = in.envs.size();
    // Read in place: a normal completion is not copied out of its result.
    JsResult<Completion> r = in.exec(*s.body, loop_env);
    if (!r) [[unlikely]]
      return r;
    // The records the body made are out of reach once it ends, unless something kept them.
    in.envs.release_to(mark);
    Flow f = react(*r, labels);
    if (f == Flow::Stop) break;
    if (f == Flow::Leave) return r;
    if (per_iteration) loop_env = in.copy_iteration_env(loop_env);
    if (s.update != nullptr) {
      if (s.update->type == ast::ExprKind::Update) {
        TRY(run_update(in, *s.update, loop_env));
      } else {
        TRY(in.eval(*s.update, loop_env));
      }
    }
  }
  return Completion::normal();
}

JsResult<Completion> run_for_loop(Interpreter& in, const ast::Stmt::For& s, LabelSet labels,
                                  EnvId env) {
  uint32_t mark = in.envs.size();
  JsResult<Completion> r = run_for_iterations(in, s, labels, env);
  in.envs.release_to(mark);
  return r;
}

}  // namespace

JsResult<Completion> Interpreter::exec_for(const ast::Stmt::For& s, LabelSet labels, EnvId env) {
  bool using_head =
      s.init && s.init->kind == ast::ForInitKind::VarDecl &&
      (s.init->decl.kind == ast::VarKind::Using || s.init->decl.kind == ast::VarKind::AwaitUsing);
  // A `using` head's resources live until the whole loop ends; a failing initialiser
  // disposes those it already recorded.
  if (using_head) {
    return run_disposing_scope(*this, [&] { return run_for_loop(*this, s, labels, env); });
  }
  return run_for_loop(*this, s, labels, env);
}

JsResult<EnvId> Interpreter::for_head_tdz_env(std::optional<ast::VarKind> kind,
                                              const ast::ForTarget& target, EnvId env) {
  if (!is_lexical(kind) || target.pattern == nullptr) return env;
  EnvId tdz = envs.new_child(env, nullptr);
  std::vector<std::string_view> names;
  pattern_names(*target.pattern, names);
  for (std::string_view n : names) envs.declare(tdz, n, true, false, JsValue());
  return tdz;
}

namespace {

/// Whether a for-of head takes its values apart as an array pattern, so that an entry
/// handed to it need not be made as an array.
bool array_pattern_target(const ast::ForTarget& target) {
  if (target.kind == ast::ForTargetKind::Expr) return target.expr->type == ast::ExprKind::Array;
  return target.pattern != nullptr && target.pattern->type == ast::PatternKind::Array;
}

}  // namespace

JsResult<void> Interpreter::bind_for_each(std::optional<ast::VarKind> kind,
                                          const ast::ForTarget& target, JsValue value, EnvId env,
                                          JsValue* entry) {
  // An entry not made as an array opens the pattern's iterator over its two values.
  auto open = [&](PatternIterator& iter) -> JsResult<void> {
    if (entry != nullptr) return iter.open_entry(std::move(entry[0]), std::move(entry[1]));
    return iter.open(value);
  };
  if (target.kind == ast::ForTargetKind::Expr) {
    const ast::Expr& t = *target.expr;
    if (t.type == ast::ExprKind::Array) {
      PatternIterator iter(*this);
      TRY(open(iter));
      return assign_array_elements(t.as<ast::Expr::Array>(), iter, env);
    }
    if (t.type == ast::ExprKind::Object) return assign_destructure(t, std::move(value), env);
    Ref ref = TRY(eval_ref(t, env));
    return put_ref(ref, std::move(value), env);
  }
  const ast::BindingPattern& p = *target.pattern;
  auto bind = [&](ast::VarKind k) -> JsResult<void> {
    if (p.type != ast::PatternKind::Array) return bind_pattern(p, std::move(value), k, env);
    PatternIterator iter(*this);
    TRY(open(iter));
    return bind_array_elements(p.as<ast::BindingPattern::Array>(), iter, k, env);
  };
  if (!kind) {
    if (const auto* id = p.get_if<ast::BindingPattern::Ident>()) {
      return write_binding(id->name, ast::Resolution{}, std::move(value), env);
    }
    return bind(ast::VarKind::Var);
  }
  if (*kind == ast::VarKind::Var) {
    if (const auto* id = p.get_if<ast::BindingPattern::Ident>()) {
      return set_var_binding(id->name, std::move(value), env);
    }
    return bind(ast::VarKind::Var);
  }
  // A record started as its scope starts has every name declared already (its first slot
  // is one of them); one made empty declares them, and shows the scope how it starts.
  const env::Environment& e = envs.rec(env);
  if (e.cap == 0 || (e.bindings[0].aux() & env::kDeclared) == 0) {
    std::vector<std::string_view> names;
    pattern_names(p, names);
    for (std::string_view n : names)
      envs.declare(env, n, *kind == ast::VarKind::Let, false, JsValue());
    envs.learn_start(env);
  }
  if (const auto* id = p.get_if<ast::BindingPattern::Ident>()) {
    initialize_binding(*id, env, std::move(value));
    return {};
  }
  return bind(*kind);
}

JsResult<Completion> Interpreter::for_of_iteration(std::optional<ast::VarKind> kind,
                                                   const ast::ForTarget& target, JsValue value,
                                                   const ast::Stmt& body, EnvId env,
                                                   JsValue* entry) {
  uint32_t mark = envs.size();
  env::ScopeShape* shape = envs.shape_for(&target);
  EnvId iter_env = planned_records && shape->start_state == env::ScopeShape::Start::Known
                       ? envs.new_started(env, shape)
                       : envs.new_child_shaped(env, shape);
  JsResult<Completion> c = [&]() -> JsResult<Completion> {
    if (kind && (*kind == ast::VarKind::Using || *kind == ast::VarKind::AwaitUsing)) {
      // Each iteration's value is disposed when its body ends, before the next value.
      JsValue resource = value;
      TRY(bind_for_each(kind, target, std::move(value), iter_env));
      uint32_t cap = new_dispose_capability(*this);
      TRY(add_disposable_resource_to(*this, cap, std::move(resource),
                                     *kind == ast::VarKind::AwaitUsing ? 1 : 0));
      return dispose_resources_sync(*this, cap, exec(body, iter_env));
    }
    TRY(bind_for_each(kind, target, std::move(value), iter_env, entry));
    return exec(body, iter_env);
  }();
  // Nothing the iteration made can be reached any more unless something retained it, so
  // a long loop reuses its records instead of growing the arena.
  envs.release_to(mark);
  return c;
}

JsResult<Completion> Interpreter::exec_for_in(const ast::Stmt::ForIn& s, LabelSet labels,
                                              EnvId env) {
  return exec_for_in_of(s.target, s.kind, *s.object, *s.body, labels, env, false);
}

JsResult<Completion> Interpreter::exec_for_of(const ast::Stmt::ForOf& s, LabelSet labels,
                                              EnvId env) {
  return exec_for_in_of(s.target, s.kind, *s.iterable, *s.body, labels, env, true);
}

JsResult<Completion> Interpreter::exec_for_in_of(const ast::ForTarget& target,
                                                 std::optional<ast::VarKind> kind,
                                                 const ast::Expr& head, const ast::Stmt& body,
                                                 LabelSet labels, EnvId env, bool is_of) {
  EnvId head_env = TRY(for_head_tdz_env(kind, target, env));
  JsValue subject = TRY(eval(head, head_env));
  // Leaving early hands back the body's completion; `pending` holds it.
  Completion pending;
  auto step = [&](JsValue v, JsValue* entry = nullptr) -> JsResult<Flow> {
    pending = TRY(for_of_iteration(kind, target, std::move(v), body, env, entry));
    return react(pending, labels);
  };
  if (!is_of) {
    if (subject.is_string()) {
      // A string's keys are its indices, made one per iteration as for-of makes its
      // characters: a loop that stops early pays for none of the rest, and no list of a
      // key per character is ever held.
      uint32_t n = subject.str_buf()->count;
      for (uint32_t i = 0; i < n; ++i) {
        TRY(tick());
        Flow f = TRY(step(make_string(std::to_string(i))));
        if (f == Flow::Stop) break;
        if (f == Flow::Leave) return pending;
      }
      return Completion::normal();
    }
    std::vector<std::string> keys;
    if (auto p = as_proxy(subject)) {
      keys = TRY(proxy_enumerable_keys_chain(*p));
    } else if (auto id = object_props_of(subject)) {
      keys = TRY(enumerable_keys_chain(*id));
    }
    for (std::string& k : keys) {
      Flow f = TRY(step(make_string(k)));
      if (f == Flow::Stop) break;
      if (f == Flow::Leave) return pending;
    }
    return Completion::normal();
  }
  if (subject.is_string() && direct_iteration_allowed(std::nullopt)) {
    JsValue text = subject;
    uint32_t offset = 0;
    value::StrBuf* b = text.str_buf();
    while (offset < b->len) {
      const char* start = b->data() + offset;
      const char* p = start;
      (void)value::decode_utf8(p);
      auto n = static_cast<uint32_t>(p - start);
      offset += n;
      // One step per code point, as the array path counts one per element.
      TRY(tick());
      Flow f = TRY(step(make_string(std::string_view(start, n))));
      if (f == Flow::Stop) break;
      if (f == Flow::Leave) return pending;
    }
    return Completion::normal();
  }
  if (subject.is_object() && heap.obj(subject.as_object()).is_array() &&
      direct_iteration_allowed(subject.as_object())) {
    ObjId a = subject.as_object();
    for (uint32_t i = 0; i < heap.array_len(a); ++i) {
      JsValue v = TRY(array::get_index(*this, subject, i));
      Flow f = TRY(step(std::move(v)));
      if (f == Flow::Stop) break;
      if (f == Flow::Leave) return pending;
    }
    return Completion::normal();
  }
  JsValue iterator = TRY(get_iterator(subject));
  // An array pattern takes the entries of a built-in iterator without their arrays.
  const bool entries = iteration_fast_paths && array_pattern_target(target);
  JsValue entry[2];
  for (;;) {
    JsResult<Flow> f = Flow::Next;
    std::optional<JsResult<bool>> reached;
    if (entries) {
      JsValue next = TRY(get_property(iterator, "next"));
      reached = step_builtin_entry(*this, iterator, next, entry);
      if (!reached) {
        std::optional<JsValue> v = TRY(iterator_step_with(iterator, next));
        if (!v) break;
        f = step(std::move(*v));
      } else {
        if (!TRY(std::move(*reached))) break;
        f = step(JsValue(), entry);
      }
    } else {
      std::optional<JsValue> next = TRY(iterator_step(iterator));
      if (!next) break;
      f = step(std::move(*next));
    }
    if (!f) {
      return std::unexpected(close_on_error(iterator, std::move(f).error()));
    }
    if (*f == Flow::Next) continue;
    TRY(iterator_close_completion(iterator, JsResult<void>()));
    if (*f == Flow::Stop) break;
    return pending;
  }
  return Completion::normal();
}

JsResult<Completion> Interpreter::exec_switch(const ast::Stmt::Switch& s, LabelSet labels,
                                              EnvId env) {
  JsValue d = TRY(eval(*s.discriminant, env));
  EnvId case_env = envs.new_child(env, &s);
  HoistCount count;
  for (const ast::SwitchCase& c : s.cases) TRY(hoist_lexical_counted(c.body, case_env, count));
  std::optional<uint32_t> chosen;
  std::optional<uint32_t> fallback;
  for (uint32_t i = 0; i < s.cases.size(); ++i) {
    const ast::SwitchCase& c = s.cases[i];
    if (c.test == nullptr) {
      if (!fallback) fallback = i;
      continue;
    }
    JsValue t = TRY(eval(*c.test, case_env));
    if (strict_equals(d, t)) {
      chosen = i;
      break;
    }
  }
  if (!chosen) chosen = fallback;
  if (!chosen) return Completion::normal();
  return run_switch_cases(s.cases, *chosen, labels, case_env);
}

JsResult<Completion> Interpreter::run_switch_cases(ast::List<ast::SwitchCase> cases, uint32_t first,
                                                   LabelSet labels, EnvId case_env) {
  for (uint32_t i = first; i < cases.size(); ++i) {
    Completion c = TRY(run_list(cases[i].body, case_env));
    if (c.is_normal()) continue;
    if (c.kind == Completion::Kind::Break && targets(c.label, labels)) break;
    return c;
  }
  return Completion::normal();
}

}  // namespace fenk_js_engine::interpreter

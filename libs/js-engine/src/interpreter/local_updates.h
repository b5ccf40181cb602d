#pragma once
// The live slot of a local binding, and `i++`, `i--`, `++i` and `--i` of a local binding
// holding a Number, made in place by a for loop's update after eval's step and checks.

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

// Inline in its callers, the updates and assignments of locals in loops: the record is
// found once, for the `with` test and the walk out.
[[gnu::always_inline]] inline JsValue* Interpreter::live_local_slot(const ast::Expr::Ident& id,
                                                                    EnvId env) {
  const ast::Resolution& r = id.resolved;
  if (r.resolved == 0 || verify_resolution) return nullptr;
  env::Environment* rec = &envs.rec(env);
  if (rec->in_with) return nullptr;
  EnvId holder = env;
  for (uint32_t hops = r.hops; hops > 0; --hops) {
    holder = rec->parent;
    if (holder == env::kNoEnv) return nullptr;
    rec = &envs.rec(holder);
  }
  if (r.slot >= rec->cap || holder == global_env) return nullptr;
  JsValue* b = &rec->bindings[r.slot];
  constexpr uint8_t kLive = env::kDeclared | env::kInitialized | env::kMutable;
  return (b->aux() & kLive) == kLive ? b : nullptr;
}

/// When `u` updates a live local binding (resolved, outside `with`, found by its place in a
/// record other than the global one, declared, initialised and mutable) that holds a
/// Number: writes the new Number there, as eval_update's direct path does. False, with
/// nothing done, for anything else.
[[gnu::always_inline]] inline bool update_local_number(Interpreter& in, const ast::Expr::Update& u,
                                                       EnvId env) {
  const auto* id = u.target->get_if<ast::Expr::Ident>();
  if (id == nullptr) return false;
  JsValue* b = in.live_local_slot(*id, env);
  if (b == nullptr || !b->is_number()) return false;
  double old = b->as_number();
  double next = old + (u.op == ast::UpdateOp::Inc ? 1 : -1);
  *b = JsValue::number(next);
  return true;
}

/// The update expression `e` evaluated for its effect as eval makes it: eval's step and
/// checks, then update_local_number, or else eval_update; with too little stack left, or
/// with the numeric paths off, eval does it all.
[[gnu::always_inline]] inline JsResult<void> run_update(Interpreter& in, const ast::Expr& e,
                                                       EnvId env) {
  if (!in.numeric_fast_paths || !native_stack_ok()) {
    TRY(in.eval(e, env));
    return {};
  }
  TRY(in.tick());
  const auto& u = e.as<ast::Expr::Update>();
  if (update_local_number(in, u, env)) return {};
  TRY(in.eval_update(u, env));
  return {};
}

}  // namespace fenk_js_engine::interpreter

#pragma once
// Function activation with a plan: the second and later calls of a simple closure fill
// their record from a plan made once, instead of declaring each parameter, `arguments`
// and each hoisted name by its text.

#include <optional>
#include <span>

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

/// A script function's activation record with its body hoisted, ready for the body to
/// run: what build_function_activation and then hoisting the body give. `new_target` may be
/// moved from.
JsResult<EnvId> activate_and_hoist(Interpreter& in, uint32_t f, JsValue this_value,
                                   std::span<const JsValue> args,
                                   std::optional<JsValue>& new_target);

/// activate_and_hoist for a closure with a plan (`cd.plan` set): the record filled along the
/// plan. `this_value` and `new_target` (undefined when null) may be moved from.
JsResult<EnvId> planned_activation(Interpreter& in, const ClosureData& cd, JsValue& this_value,
                                   std::span<const JsValue> args, JsValue* new_target);

/// Inline: every planned call runs its body through it.
[[gnu::always_inline]] inline JsResult<JsValue> Interpreter::run_planned_body(
    ast::List<const ast::Stmt*> body, EnvId env) {
  for (const ast::Stmt* s : body) {
    if (s->type == ast::StmtKind::Return) {
      // What exec and exec_return do for a return statement, with its value handed back
      // as it is rather than as a completion.
      if (++steps > max_steps || heap.size() > alloc_trip_ || !native_stack_ok()) [[unlikely]] {
        Completion c = TRY(exec_after_checks(*s, env));
        return std::move(c.value);
      }
      const ast::Expr* arg = s->as<ast::Stmt::Return>().argument;
      if (arg == nullptr) return JsValue();
      return eval_operand(*arg, env);
    }
    // Read in place: a normal completion is not copied out of its result.
    JsResult<Completion> r = exec(*s, env);
    if (!r) [[unlikely]]
      return std::unexpected(std::move(r).error());
    // Only a return leaves a function body early: break and continue never cross it.
    if (!r->is_normal())
      return r->kind == Completion::Kind::Return ? std::move(r->value) : JsValue();
  }
  return JsValue();
}

}  // namespace fenk_js_engine::interpreter

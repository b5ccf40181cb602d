// Expression dispatch: literals, this, new.target, untagged templates, function
// expressions, conditionals, sequences and private `in`; every other kind goes to its
// evaluator.

#include "fenk_js_engine/interpreter.h"
#include "interpreter/lower.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {

// Every expression passes through here, so the dispatch keeps a frame of two registers:
// each case hands its node to a function of its own, and the checks that build an error
// live out of line. A case inlined here would give every expression its frame, which
// also costs native stack on deep expressions.
[[gnu::always_inline]] inline JsResult<JsValue> Interpreter::eval_dispatch(const ast::Expr& e,
                                                                           EnvId env) {
  switch (e.type) {
    case ast::ExprKind::Number:
      return JsValue::number(e.as<ast::Expr::Number>().value);
    case ast::ExprKind::BigInt:
      return eval_bigint_literal(e.as<ast::Expr::BigInt>());
    case ast::ExprKind::String:
      return eval_string_literal(e.as<ast::Expr::String>());
    case ast::ExprKind::RegExp:
      return eval_regexp_literal(e);
    case ast::ExprKind::Template:
      return eval_template(e.as<ast::Expr::Template>(), env);
    case ast::ExprKind::TaggedTemplate:
      return eval_tagged_template(e.as<ast::Expr::TaggedTemplate>(), env);
    case ast::ExprKind::Bool:
      return JsValue::boolean(e.as<ast::Expr::Bool>().value);
    case ast::ExprKind::Null:
      return JsValue::null();
    case ast::ExprKind::Ident:
      return eval_ident(e.as<ast::Expr::Ident>(), env);
    case ast::ExprKind::This:
      return eval_this(env);
    case ast::ExprKind::Object:
      return eval_object_literal(e.as<ast::Expr::Object>(), env);
    case ast::ExprKind::Array:
      return eval_array_literal(e.as<ast::Expr::Array>(), env);
    case ast::ExprKind::Member: {
      // A named or element read that no optional chain can cut short skips the chain
      // machinery.
      const auto& m = e.as<ast::Expr::Member>();
      // An earlier `?.` can end the whole chain, and it can only sit further down a Member or Call
      // object. So `a.b` on an identifier takes the short way, while `a?.b.c` has a Member as its
      // object and goes to eval_chain, as does `super.x`.
      if (!m.optional && m.object->type != ast::ExprKind::Super &&
          m.object->type != ast::ExprKind::Member && m.object->type != ast::ExprKind::Call) {
        if (m.property.kind == ast::MemberPropKind::Name) return eval_named_member(m, env);
        if (m.property.kind == ast::MemberPropKind::Computed) return eval_element(m, env);
      }
      // Member properties that are neither named nor computed also end up here, whatever their
      // object is.
      return eval_chain(e, env);
    }
    case ast::ExprKind::Call:
      return eval_chain(e, env);
    case ast::ExprKind::Function:
      return eval_function_expr(e, env);
    case ast::ExprKind::New:
      return eval_new(e.as<ast::Expr::New>(), env);
    case ast::ExprKind::NewTarget:
      return eval_new_target(env);
    case ast::ExprKind::Unary:
      return eval_unary(e.as<ast::Expr::Unary>(), env);
    case ast::ExprKind::Update:
      return eval_update(e.as<ast::Expr::Update>(), env);
    case ast::ExprKind::Binary:
      return eval_binary(e.as<ast::Expr::Binary>(), env);
    case ast::ExprKind::Logical:
      return eval_logical(e.as<ast::Expr::Logical>(), env);
    case ast::ExprKind::Assign: {
      // The two plain stores most assignments are skip eval_assign's larger frame.
      const auto& a = e.as<ast::Expr::Assign>();
      // Only `=` qualifies. Compound operators such as `x += 1`, element targets, patterns and
      // `super.x` fall through to eval_assign.
      if (a.op == ast::AssignOp::Assign) {
        const ast::Expr& target = *a.target;
        if (target.type == ast::ExprKind::Ident)
          return assign_binding(a, target.as<ast::Expr::Ident>(), env);
        if (target.type == ast::ExprKind::Member) {
          const auto& m = target.as<ast::Expr::Member>();
          if (m.property.kind == ast::MemberPropKind::Name &&
              m.object->type != ast::ExprKind::Super)
            return assign_named(a, m, env);
        }
      }
      return eval_assign(a, env);
    }
    case ast::ExprKind::Conditional:
      return eval_conditional(e.as<ast::Expr::Conditional>(), env);
    case ast::ExprKind::Sequence:
      return eval_sequence(e.as<ast::Expr::Sequence>(), env);
    case ast::ExprKind::Class:
      return eval_class(e.as<ast::Expr::Class>().cls, env);
    case ast::ExprKind::PrivateIn:
      return eval_private_in(e.as<ast::Expr::PrivateIn>(), env);
    case ast::ExprKind::Spread:
    case ast::ExprKind::Super:
    case ast::ExprKind::Yield:
    case ast::ExprKind::Await:
      return eval_misplaced(e);
  }
  // Each case above returns, so only a value outside the enumeration gets here, and it yields
  // undefined.
  return JsValue();
}

JsResult<JsValue> Interpreter::eval(const ast::Expr& e, EnvId env) {
  // The step is counted first, whichever path follows. With max_steps at 100, the hundredth step
  // still runs and the next one takes the slow path. The three tests only decide whether a closer
  // look is needed.
  if (++steps > max_steps || heap.size() > alloc_trip_ || !native_stack_ok()) [[unlikely]]
    return eval_after_checks(e, env);
  return eval_dispatch(e, env);
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_after_checks(const ast::Expr& e, EnvId env) {
  // The step was counted by eval.
  if (steps > max_steps) TRY(step_limit_reached());
  // Crossing the trip size is not itself an error: if this check passes, the expression is
  // evaluated as usual.
  TRY(check_allocation());
  if (!native_stack_ok()) return std::unexpected(JsError::range_error(kStackOverflowText));
  return eval_dispatch(e, env);
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_string_literal(const ast::Expr::String& s) {
  return make_string(s.value);
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_regexp_literal(const ast::Expr& e) {
  const auto& r = e.as<ast::Expr::RegExp>();
  // The object is created on each evaluation, so a literal in a loop gives a new one every time
  // round.
  return regexp_create(r.pattern, r.flags, e.span);
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_this(EnvId env) {
  // What `envs.this_value(env).value_or(JsValue())` gives, read in place.
  for (EnvId id = env; id != env::kNoEnv;) {
    const env::Environment& rec = envs.rec(id);
    // The has_this flag decides, not the value, because a record's this may itself be undefined
    // and must still stop the walk. Records without one defer to their parent.
    if (rec.extras != nullptr && rec.extras->has_this) return rec.extras->this_value;
    id = rec.parent;
  }
  return JsValue();
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_new_target(EnvId env) {
  // Undefined stands for the absence of a new.target in the surrounding records.
  return envs.new_target_value(env).value_or(JsValue());
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_function_expr(const ast::Expr& e, EnvId env) {
  const auto& f = e.as<ast::Expr::Function>();
  // This path returns before the name scope below is made, so it applies only to functions flagged
  // call_only and only while records may be reused.
  if (f.call_only && reuse_records) return JsValue::function(TRY(call_only_closure(f, env)));
  // A named function expression sees its own name in a scope of its own.
  EnvId scope = env;
  // Anonymous functions and other kinds close over env directly and save a record.
  if (f.name && f.kind == ast::FunctionKind::Normal) scope = envs.new_child(env, &e);
  uint32_t fn =
      TRY(alloc_function(f.params, f.body, f.kind, scope, f.name.value_or(std::string_view()),
                         f.is_generator, f.is_async, f.strict));
  if (scope != env) {
    // The function has to exist before its name can be bound to it, and it was allocated with this
    // scope as its environment, so the body finds the name there. The binding is immutable and
    // already initialized, unlike a let in its dead zone.
    envs.declare(scope, *f.name, false, true, JsValue::function(fn));
    if (auto found = envs.find(scope, *f.name)) {
      // The mark is added to the flags that declare has set; storing it alone would wipe the
      // initialized state.
      found->slot->set_aux(found->slot->aux() | env::kSilentConst);
    }
  }
  return JsValue::function(fn);
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_conditional(const ast::Expr::Conditional& c,
                                                                  EnvId env) {
  JsValue test = TRY(eval(*c.test, env));
  // Only the chosen branch is evaluated, so the other one has no side effects.
  return eval_operand(test.to_boolean() ? *c.consequent : *c.alternate, env);
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_sequence(const ast::Expr::Sequence& s,
                                                               EnvId env) {
  JsValue last;
  // Each expression runs for its effects, and only the last value survives. An error stops the
  // sequence at once.
  for (const ast::Expr* x : s.exprs) last = TRY(eval(*x, env));
  return last;
}

[[gnu::cold, gnu::noinline]] JsResult<JsValue> Interpreter::eval_misplaced(const ast::Expr& e) {
  switch (e.type) {
    case ast::ExprKind::Spread:
      return std::unexpected(JsError::syntax_error("unexpected spread element"));
    case ast::ExprKind::Super:
      return std::unexpected(JsError::syntax_error("'super' keyword unexpected here"));
    case ast::ExprKind::Yield:
      return std::unexpected(JsError::syntax_error("'yield' is only evaluable inside a generator"));
    default:
      // Only an async body holds an `await`, so one evaluated here stands in a position
      // that its stepper does not take apart (a destructuring default, a class element key).
      return std::unexpected(
          JsError::syntax_error(refusal_text("await", kYieldPositionUnsupported)));
  }
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_template(const ast::Expr::Template& t,
                                                               EnvId env) {
  JsValue out = make_string("");
  // Text pieces and expressions alternate, beginning and ending with text. For `a${x}b` the pieces
  // are "a" and "b": round 0 appends "a" and then x, round 1 appends "b" and finds no expression
  // left.
  for (uint32_t i = 0; i < t.cooked.size(); ++i) {
    std::string_view piece = t.cooked[i];
    if (!piece.empty()) {
      // The size is checked before any text is copied. The sum is taken in 64 bits so that a long
      // result cannot wrap around and pass.
      TRY(check_string_size(uint64_t{out.str_buf()->len} + piece.size()));
      // The string is moved in, so this function holds no second reference to it during the
      // append.
      out = value::concat_strings(&meter, std::move(out), piece, value::count_scalars(piece));
    }
    if (i < t.exprs.size()) {
      JsValue v = TRY(eval(*t.exprs[i], env));
      // Each value is converted before the next expression is evaluated. In `${a}${b}`, a toString
      // of a therefore runs ahead of anything b does.
      JsValue s = TRY(coerce_to_string(v));
      out = TRY(concat(std::move(out), s));
    }
  }
  return out;
}

[[gnu::noinline]] JsResult<JsValue> Interpreter::eval_private_in(const ast::Expr::PrivateIn& e,
                                                                 EnvId env) {
  // The name is resolved first, so a name that does not resolve fails before the object expression
  // has any effect.
  uint32_t id = TRY(resolve_private_name(e.name));
  JsValue v = TRY(eval(*e.object, env));
  std::optional<ObjId> obj = private_base_obj(v);
  // This comes before the test of obj, so that an error already pending is reported instead of
  // being hidden by the TypeError below.
  TRY(pending_check());
  if (!obj) {
    return std::unexpected(
        JsError::type_error("the right-hand side of a private 'in' check must be an object"));
  }
  bool present = private_element_present(*obj, id);
  // The answer is handed out only once no error is pending from the lookup.
  TRY(pending_check());
  return JsValue::boolean(present);
}

}  // namespace fenk_js_engine::interpreter

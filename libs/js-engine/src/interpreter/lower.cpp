/*
 * Splits an expression that holds a `yield` or `await` into a prefix, a list of statements to run
 * first, and a residual expression that reads the results. Each suspension becomes a statement of
 * its own, `%tN = yield x`, and operands evaluated before a later suspension are moved into
 * temporaries so that their order holds. Lowerer::lower_expr recurses in evaluation order and
 * appends to the prefix it is handed, so the order of its calls is the order in which the program
 * runs. Parts that run only on a condition collect a prefix of their own, which is wrapped in an
 * `if`. Member and call chains go through lower_chain, whose result guard turns into one
 * expression. New nodes are made in the arena, and subtrees without a suspension are shared with
 * the source tree.
 */
#include "interpreter/lower.h"

#include <fmt/format.h>

#include <deque>

#include "fenk_js_engine/engine_thread.h"
#include "interpreter/tree_build.h"

namespace fenk_js_engine::interpreter {

namespace {

using ast::Expr;
using ast::ExprKind;
using ast::Stmt;
using Prefix = Lowerer::Prefix;

// The refusal of the position of `e`, which holds a `yield` or `await`.
std::unexpected<JsError> refuse(const Expr& e, std::string_view position) {
  return std::unexpected(JsError::syntax_error(refusal_text(suspension_keyword(&e), position)));
}

// Raised in place of a native stack overflow when lower_expr or lower_chain recurses into a very
// deeply nested expression.
std::unexpected<JsError> too_deep() {
  return std::unexpected(JsError::range_error("Maximum call stack size exceeded"));
}

// These operators evaluate their right side only on a condition, so a suspension there cannot
// simply move into the prefix, which would run it regardless.
bool is_logical_assign(ast::AssignOp op) {
  return op == ast::AssignOp::AndAssign || op == ast::AssignOp::OrAssign ||
         op == ast::AssignOp::NullishAssign;
}

// Whether `e` may stay in the residual although a suspension runs before it: its value is the same
// then as at its own place in the order.
bool is_stable(const Expr& e) {
  switch (e.type) {
    case ExprKind::Number:
    case ExprKind::String:
    case ExprKind::Bool:
    case ExprKind::Null:
    case ExprKind::This:
    case ExprKind::Super:
      return true;
    case ExprKind::Ident: {
      auto name = e.as<Expr::Ident>().name;
      // Only a temporary from new_temp qualifies. A JavaScript identifier cannot start with `%`,
      // so the test cannot match a variable of the program, which code running during the
      // suspension could reassign.
      return !name.empty() && name.front() == '%';
    }
    default:
      return false;
  }
}

// Copies the list into the arena unless it is unchanged.
ast::List<const Expr*> finish_list(ast::Arena& arena, const ast::List<const Expr*>& original,
                                   const std::vector<const Expr*>& items) {
  // Compares by pointer, index for index, so `items` needs an entry for each original element.
  // Handing back the original list lets call() see from its data pointer that nothing changed.
  bool same = true;
  for (uint32_t i = 0; i < original.size(); ++i) same = same && original[i] == items[i];
  if (same) return original;
  return ast::make_list<const Expr*>(arena, items);
}

const Expr* null_literal(ast::Arena& arena, Span span) {
  return build::expr<Expr::Null>(arena, span, 0);
}

const Expr* binary(ast::Arena& arena, ast::BinaryOp op, const Expr* l, const Expr* r, Span span) {
  auto* n = build::expr<Expr::Binary>(arena, span, std::max<uint32_t>(l->height, r->height));
  n->op = op;
  n->left = l;
  n->right = r;
  return n;
}

const Expr* unary(ast::Arena& arena, ast::UnaryOp op, const Expr* operand, Span span) {
  auto* n = build::expr<Expr::Unary>(arena, span, operand->height);
  n->op = op;
  n->operand = operand;
  return n;
}

const Expr* conditional(ast::Arena& arena, const Expr* test, const Expr* yes, const Expr* no,
                        Span span) {
  auto* n = build::expr<Expr::Conditional>(
      arena, span, std::max<uint32_t>({test->height, yes->height, no->height}));
  n->test = test;
  n->consequent = yes;
  n->alternate = no;
  return n;
}

const Expr* member(ast::Arena& arena, const Expr::Member& m, const Expr* object,
                   const ast::MemberProp& prop) {
  // `prop` is a copy of the node's own property in which only the computed key may have been
  // replaced, so these two pointers tell whether anything changed.
  if (object == m.object && prop.computed == m.property.computed) return &m;
  auto* n = build::expr<Expr::Member>(arena, m.span,
                                      std::max(build::height(object), build::height(prop)));
  n->object = object;
  n->property = prop;
  // The optional flag stays with the link, so a chain left in the residual still short-circuits
  // there by itself.
  n->optional = m.optional;
  n->parenthesized = m.parenthesized;
  return n;
}

const Expr* call(ast::Arena& arena, const Expr::Call& c, const Expr* callee,
                 ast::List<const Expr*> args) {
  // An unchanged argument list comes back from finish_list as the original, with the same data
  // pointer; a copied list counts as changed.
  if (callee == c.callee && args.data() == c.args.data()) return &c;
  auto* n = build::expr<Expr::Call>(arena, c.span,
                                    std::max<uint32_t>(callee->height, build::height(args)));
  n->callee = callee;
  n->args = args;
  n->optional = c.optional;
  n->parenthesized = c.parenthesized;
  return n;
}

}  // namespace

const ast::Expr* temp_ref(ast::Arena& arena, ast::Text name, Span span) {
  return build::ident(arena, name, span);
}

const ast::Stmt* assign_stmt(ast::Arena& arena, ast::Text name, const ast::Expr* value, Span span) {
  auto* a = build::expr<Expr::Assign>(arena, span, std::max<uint32_t>(1, value->height));
  a->op = ast::AssignOp::Assign;
  a->ident_target = false;
  a->target = temp_ref(arena, name, span);
  a->value = value;
  auto* s = build::stmt<Stmt::Expression>(arena, span, a->height);
  s->expr = a;
  return s;
}

const ast::Stmt* await_leaf_stmt(ast::Arena& arena, ast::Text name, const ast::Expr* argument,
                                 Span span) {
  // The argument is used as given, so a caller lowers it first; a suspension left inside it would
  // not get a statement of its own.
  auto* w = build::expr<Expr::Await>(arena, span, argument->height);
  w->argument = argument;
  return assign_stmt(arena, name, w, span);
}

const ast::Stmt* if_stmt(ast::Arena& arena, const ast::Expr* test,
                         std::span<const ast::Stmt* const> consequent,
                         std::optional<std::span<const ast::Stmt* const>> alternate, Span span) {
  auto block = [&](std::span<const Stmt* const> list) {
    auto* b = build::stmt<Stmt::Block>(arena, span, build::height(list));
    b->body = build::stmt_list(arena, list);
    return b;
  };
  const Stmt* yes = block(consequent);
  // No alternate leaves the `else` out, while an alternate with an empty list still makes an empty
  // block.
  const Stmt* no = alternate ? block(*alternate) : nullptr;
  auto* s = build::stmt<Stmt::If>(
      arena, span, std::max({uint32_t{test->height}, build::height(yes), build::height(no)}));
  s->test = test;
  s->consequent = yes;
  s->alternate = no;
  return s;
}

// ---------------------------------------------------------------------------------------
// Expression rules.

bool Lowerer::holds_any(const ast::List<const Expr*>& list) {
  for (const Expr* e : list) {
    if (holds(e)) return true;
  }
  return false;
}

// The formatted string dies with this statement, so the name is copied into the arena, where the
// tree can refer to it. A counter of 4 gives `%t4` and moves on to 5.
ast::Text Lowerer::new_temp() { return arena_.copy_text(fmt::format("%t{}", counter_++)); }

// Appends `%tN = e` to `out` and returns a reference to the temporary, or returns `e` itself when
// it is stable. Call it after the statements of `e` are in `out` and before those of the next
// operand: `a + (yield b)` gives `%t0 = a`, `%t1 = yield b` and the residual `%t0 + %t1`.
const ast::Expr* Lowerer::spill_if_unstable(Prefix& out, const ast::Expr* e, Span span) {
  if (is_stable(*e)) return e;
  ast::Text name = new_temp();
  out.push_back(assign_stmt(arena_, name, e, span));
  return temp_ref(arena_, name, span);
}

JsResult<const ast::Expr*> Lowerer::lower_expr(const ast::Expr& e, Prefix& out) {
  if (!native_stack_ok()) return too_deep();
  // The same pointer comes back when there is nothing to lower, which is how callers recognise an
  // unchanged part and keep its node.
  if (!holds(&e)) return &e;
  switch (e.type) {
    case ExprKind::Template: {
      auto& t = e.as<Expr::Template>();
      auto exprs = TRY(lower_list(t.exprs, out));
      auto* n = build::expr<Expr::Template>(arena_, e.span, build::height(exprs));
      n->cooked = t.cooked;
      n->exprs = exprs;
      return n;
    }
    case ExprKind::Object:
      return lower_object(e.as<Expr::Object>(), out);
    case ExprKind::Array: {
      auto elements = TRY(lower_list_opt(e.as<Expr::Array>().elements, out));
      auto* n = build::expr<Expr::Array>(arena_, e.span, build::height(elements));
      n->elements = elements;
      return n;
    }
    case ExprKind::Member:
    case ExprKind::Call: {
      auto r = TRY(lower_chain(e, out));
      return guard(r, false);
    }
    case ExprKind::New: {
      auto& nw = e.as<Expr::New>();
      const Expr* callee = TRY(lower_expr(*nw.callee, out));
      // The callee is evaluated before the arguments, so it is fixed only when one of them
      // suspends: `new C(yield x)` gives `%t0 = C`, `%t1 = yield x` and `new %t0(%t1)`.
      if (holds_any(nw.args)) callee = spill_if_unstable(out, callee, e.span);
      auto args = TRY(lower_list(nw.args, out));
      auto* n = build::expr<Expr::New>(arena_, e.span,
                                       std::max<uint32_t>(callee->height, build::height(args)));
      n->callee = callee;
      n->args = args;
      return n;
    }
    case ExprKind::Unary: {
      auto& u = e.as<Expr::Unary>();
      const Expr* operand;
      if (u.op == ast::UnaryOp::Delete &&
          (u.operand->is<Expr::Member>() || u.operand->is<Expr::Call>())) {
        // A guarded chain puts its test outside the `delete`, which must still see the
        // reference.
        auto r = TRY(lower_chain(*u.operand, out));
        return guard(r, true);
      }
      operand = TRY(lower_expr(*u.operand, out));
      return unary(arena_, u.op, operand, e.span);
    }
    case ExprKind::Update: {
      auto& up = e.as<Expr::Update>();
      const Expr* target = TRY(lower_assign_target(*up.target, out));
      auto* n = build::expr<Expr::Update>(arena_, e.span, target->height);
      n->op = up.op;
      n->prefix = up.prefix;
      n->target = target;
      return n;
    }
    case ExprKind::Binary: {
      auto& b = e.as<Expr::Binary>();
      const Expr* left = TRY(lower_expr(*b.left, out));
      // Without a suspension on the right, the left side can stay in the residual, since nothing
      // comes between the two.
      if (holds(b.right)) left = spill_if_unstable(out, left, e.span);
      const Expr* right = TRY(lower_expr(*b.right, out));
      return binary(arena_, b.op, left, right, e.span);
    }
    case ExprKind::Logical:
      return lower_short_circuit(e.as<Expr::Logical>(), out);
    case ExprKind::Assign: {
      auto& a = e.as<Expr::Assign>();
      // Only the value is refused. A suspension in the target, as in `o[yield k] ||= 1`, runs
      // whatever the operator decides and is lowered below.
      if (is_logical_assign(a.op) && holds(a.value)) {
        return refuse(*a.value, kYieldInLogicalAssignment);
      }
      const Expr* target = TRY(lower_assign_target(*a.target, out));
      const Expr* value = TRY(lower_expr(*a.value, out));
      auto* n = build::expr<Expr::Assign>(arena_, e.span,
                                          std::max<uint32_t>(target->height, value->height));
      n->op = a.op;
      n->ident_target = a.ident_target;
      n->target = target;
      n->value = value;
      return n;
    }
    case ExprKind::Conditional:
      return lower_conditional(e.as<Expr::Conditional>(), out);
    case ExprKind::Sequence: {
      // Earlier expressions of the sequence are kept for their effects: `(a(), yield b)` gives
      // `%t0 = a()`, `%t1 = yield b` and the residual `(%t0, %t1)`.
      auto exprs = TRY(lower_list(e.as<Expr::Sequence>().exprs, out));
      auto* n = build::expr<Expr::Sequence>(arena_, e.span, build::height(exprs));
      n->exprs = exprs;
      return n;
    }
    case ExprKind::Yield: {
      auto& y = e.as<Expr::Yield>();
      const Expr* argument = nullptr;
      // The argument goes first, so the inner suspension of `yield (yield a)` comes out before the
      // outer one: `%t0 = yield a`, then `%t1 = yield %t0`. A bare `yield` keeps a null argument.
      if (y.argument) argument = TRY(lower_expr(*y.argument, out));
      ast::Text name = new_temp();
      auto* leaf = build::expr<Expr::Yield>(arena_, e.span, build::height(argument));
      leaf->delegate = y.delegate;
      leaf->argument = argument;
      out.push_back(assign_stmt(arena_, name, leaf, e.span));
      return temp_ref(arena_, name, e.span);
    }
    case ExprKind::Await: {
      const Expr* argument = TRY(lower_expr(*e.as<Expr::Await>().argument, out));
      ast::Text name = new_temp();
      out.push_back(await_leaf_stmt(arena_, name, argument, e.span));
      return temp_ref(arena_, name, e.span);
    }
    default:
      // Tagged templates, private `in` checks, and spread elements outside a list.
      return refuse(e, kYieldPositionUnsupported);
  }
}

// Lowers the items from left to right, moving into temporaries those that a later item's
// suspension would overtake. With `spill_all` the others are moved too, for a caller that knows of
// a suspension after the whole list.
JsResult<ast::List<const ast::Expr*>> Lowerer::lower_elements(
    const ast::List<const ast::Expr*>& items, Prefix& out, bool spill_all) {
  size_t last_yield = 0;  // one past the last element that holds a yield
  for (uint32_t i = 0; i < items.size(); ++i) {
    if (holds(items[i])) last_yield = i + 1;
  }
  std::vector<const Expr*> lowered;
  lowered.reserve(items.size());
  for (uint32_t i = 0; i < items.size(); ++i) {
    const Expr* el = items[i];
    // In `[a, yield b, c]` last_yield is 2, so `a` (1 < 2) is moved into a temporary, while `yield
    // b` (2 < 2 fails) and `c` are not: `%t0 = a`, `%t1 = yield b`, residual `[%t0, %t1, c]`.
    bool spill = spill_all || i + 1 < last_yield;
    if (!el) {
      // A hole in an array literal stays a null entry, so later elements keep their indices.
      lowered.push_back(nullptr);
    } else if (auto* sp = el->get_if<Expr::Spread>()) {
      // A spread is no value that could be assigned to a temporary, so its argument is lowered and
      // the spread is put back around the result.
      const Expr* arg = TRY(lower_expr(*sp->argument, out));
      if (spill) arg = spill_if_unstable(out, arg, sp->argument->span);
      if (arg == sp->argument) {
        lowered.push_back(el);
      } else {
        auto* n = build::expr<Expr::Spread>(arena_, el->span, arg->height);
        n->argument = arg;
        lowered.push_back(n);
      }
    } else {
      const Expr* r = TRY(lower_expr(*el, out));
      if (spill) r = spill_if_unstable(out, r, el->span);
      lowered.push_back(r);
    }
  }
  return finish_list(arena_, items, lowered);
}

JsResult<ast::List<const ast::Expr*>> Lowerer::lower_list(const ast::List<const ast::Expr*>& items,
                                                          Prefix& out, bool spill_all) {
  return lower_elements(items, out, spill_all);
}

JsResult<ast::List<const ast::Expr*>> Lowerer::lower_list_opt(
    const ast::List<const ast::Expr*>& items, Prefix& out) {
  return lower_elements(items, out, false);
}

JsResult<ast::PropKey> Lowerer::lower_prop_key(const ast::PropKey& key, Prefix& out, bool spill) {
  // Other kinds of key are fixed text with nothing to evaluate, so they need neither lowering nor
  // a temporary.
  if (key.kind != ast::PropKeyKind::Computed) return key;
  ast::PropKey k = key;
  k.computed = TRY(lower_expr(*key.computed, out));
  if (spill) k.computed = spill_if_unstable(out, k.computed, key.computed->span);
  return k;
}

JsResult<const ast::Expr*> Lowerer::lower_object(const ast::Expr::Object& o, Prefix& out) {
  auto member_holds = [&](const ast::ObjectMember& m) {
    if (m.kind != ast::ObjectMemberKind::Spread && m.key.kind == ast::PropKeyKind::Computed &&
        holds(m.key.computed)) {
      return true;
    }
    // An accessor's value is its function, whose body does not run while the literal is evaluated,
    // so only its key can count.
    return m.kind != ast::ObjectMemberKind::Accessor && holds(m.value);
  };
  size_t last_yield = 0;  // one past the last member that holds a yield
  for (uint32_t i = 0; i < o.members.size(); ++i) {
    if (member_holds(o.members[i])) last_yield = i + 1;
  }
  // A working copy: the members are rewritten in place below, and the source tree keeps its own.
  std::vector<ast::ObjectMember> members(o.members.begin(), o.members.end());
  for (uint32_t i = 0; i < members.size(); ++i) {
    auto& m = members[i];
    bool later = i + 1 < last_yield;
    switch (m.kind) {
      case ast::ObjectMemberKind::Property: {
        auto* fn = m.value->get_if<Expr::Function>();
        // A method stays in the literal as written and only its key is lowered; moved into a
        // temporary, it would no longer be defined as a method of this object.
        if (fn && fn->kind == ast::FunctionKind::Method) {
          m.key = TRY(lower_prop_key(m.key, out, later));
          break;
        }
        // A key is evaluated before its own value, so a suspension in that value also forces it
        // out: `{[k]: yield v}` gives `%t0 = k`, `%t1 = yield v` and `{[%t0]: %t1}`.
        m.key = TRY(lower_prop_key(m.key, out, later || holds(m.value)));
        m.value = TRY(lower_expr(*m.value, out));
        // A function or arrow value has no effect to keep in order, and left in place it is
        // still named after its key.
        if (later && !fn) m.value = spill_if_unstable(out, m.value, m.value->span);
        break;
      }
      case ast::ObjectMemberKind::Spread:
        m.value = TRY(lower_expr(*m.value, out));
        if (later) m.value = spill_if_unstable(out, m.value, m.value->span);
        break;
      case ast::ObjectMemberKind::Accessor:
        m.key = TRY(lower_prop_key(m.key, out, later));
        break;
    }
  }
  uint32_t h = 0;
  for (auto& m : members) {
    h = std::max(
        {h, build::height(m.key),
         m.kind == ast::ObjectMemberKind::Accessor ? uint32_t{0} : build::height(m.value)});
  }
  auto* n = build::expr<Expr::Object>(arena_, o.span, h);
  n->members = ast::make_list<ast::ObjectMember>(arena_, members);
  return n;
}

// Fixes what a call or assignment refers to without turning a member into a plain value: only its
// object and computed key go into temporaries, so the call still has its `this`. `o.m(yield x)`
// gives `%t0 = o`, `%t1 = yield x` and `%t0.m(%t1)`. Any other callee is moved as a whole, as `%t0
// = f` is for `f(yield x)`.
JsResult<const ast::Expr*> Lowerer::lower_call_callee(const ast::Expr& callee, Prefix& out) {
  if (auto* m = callee.get_if<Expr::Member>()) {
    const Expr* object = TRY(lower_expr(*m->object, out));
    // `super` counts as stable, so `super.m` keeps its form; it is not a value that a temporary
    // could hold.
    object = spill_if_unstable(out, object, callee.span);
    ast::MemberProp prop = m->property;
    if (prop.kind == ast::MemberPropKind::Computed) {
      prop.computed = TRY(lower_expr(*m->property.computed, out));
      prop.computed = spill_if_unstable(out, prop.computed, m->property.computed->span);
    }
    return member(arena_, *m, object, prop);
  }
  const Expr* r = TRY(lower_expr(callee, out));
  return spill_if_unstable(out, r, callee.span);
}

// Uses the callee rule because a target must also stay a reference: `o[k] = yield v` gives `%t0 =
// o`, `%t1 = k`, `%t2 = yield v` and the residual `%t0[%t1] = %t2`.
JsResult<const ast::Expr*> Lowerer::lower_assign_target(const ast::Expr& target, Prefix& out) {
  // The object and key are fixed before the right side suspends; the read half of a
  // compound assignment or update is left to the residual.
  return target.is<Expr::Member>() ? lower_call_callee(target, out) : &target;
}

// The temporary takes the left value and is overwritten when the right side runs. `a && (yield b)`
// gives `%t0 = a`, then `if (%t0) { %t1 = yield b; %t0 = %t1 }`, with `%t0` as the residual.
JsResult<const ast::Expr*> Lowerer::lower_short_circuit(const ast::Expr::Logical& l, Prefix& out) {
  const Expr* left = TRY(lower_expr(*l.left, out));
  // A new temporary is made even when the left side is stable, because the branch assigns to it;
  // reusing the left side's own temporary or a literal would not do.
  ast::Text name = new_temp();
  out.push_back(assign_stmt(arena_, name, left, l.span));
  // The statements of the right side are collected apart from `out`, so that they run only when
  // the operator reaches that side.
  Prefix branch;
  const Expr* right = TRY(lower_expr(*l.right, branch));
  branch.push_back(assign_stmt(arena_, name, right, l.span));
  const Expr* ref = temp_ref(arena_, name, l.span);
  const Expr* test = ref;
  if (l.op == ast::LogicalOp::Or) {
    test = unary(arena_, ast::UnaryOp::Not, ref, l.span);
  } else if (l.op == ast::LogicalOp::Nullish) {
    test = binary(arena_, ast::BinaryOp::Eq, ref, null_literal(arena_, l.span), l.span);
  }
  out.push_back(if_stmt(arena_, test, branch, std::nullopt, l.span));
  return temp_ref(arena_, name, l.span);
}

JsResult<const ast::Expr*> Lowerer::lower_conditional(const ast::Expr::Conditional& c,
                                                      Prefix& out) {
  // The test needs no temporary: it becomes the test of the `if` directly, and both branches come
  // after it.
  const Expr* test = TRY(lower_expr(*c.test, out));
  ast::Text name = new_temp();
  // Each branch has its own prefix, and both end by assigning the same temporary. `c ? yield a :
  // b` gives `if (c) { %t1 = yield a; %t0 = %t1 } else { %t0 = b }`.
  Prefix yes;
  const Expr* r = TRY(lower_expr(*c.consequent, yes));
  yes.push_back(assign_stmt(arena_, name, r, c.span));
  Prefix no;
  r = TRY(lower_expr(*c.alternate, no));
  no.push_back(assign_stmt(arena_, name, r, c.span));
  out.push_back(if_stmt(arena_, test, yes, std::span<const Stmt* const>(no), c.span));
  return temp_ref(arena_, name, c.span);
}

// ---------------------------------------------------------------------------------------
// Member chains.
//
// A chain of member accesses and calls is taken apart from its root outwards. Up to its
// first optional link that a later `yield` or `await` follows, the rules are those of the
// member and call expressions: the object is moved into a temporary before a key that
// suspends, the callee is fixed before arguments that suspend. At such an optional link the
// base is moved into a temporary and the rest of the prefix goes into `if (base != null)`,
// so that a chain that short-circuits neither evaluates nor suspends for its later keys and
// arguments. The residual keeps the optional link; once a later temporary takes over a part
// of the chain that holds it, the residual is guarded instead: `base == null ? void 0 : r`
// (for `delete`, `base == null ? true : delete r`).
//
// An optional call of a method (`o.m?.(x)`) cannot be guarded without reading the method
// twice: its object and key are fixed as for any method call, its prefix runs whatever
// the method is, and the rest of the chain stays in the residual, with later keys and
// arguments fixed in temporaries.

const ast::Expr* Lowerer::guard(const ChainResult& r, bool for_delete) {
  const Expr* out = r.residual;
  Span span = out->span;
  // `delete` is applied before the tests are wrapped around it, so its operand is still the member
  // itself and not the value of a conditional.
  if (for_delete) out = unary(arena_, ast::UnaryOp::Delete, out, span);
  // Runs from the last guard to the first, which makes the outermost link's test the outermost
  // conditional; the later bases are tested only once the earlier ones are known not to be null.
  for (size_t i = r.guards.size(); i-- > 0;) {
    const Expr* base = r.guards[i];
    const Expr* test =
        binary(arena_, ast::BinaryOp::Eq, base, null_literal(arena_, base->span), span);
    const Expr* skipped;
    if (for_delete) {
      auto* t = build::expr<Expr::Bool>(arena_, span, 0);
      t->value = true;
      skipped = t;
    } else {
      auto* zero = build::expr<Expr::Number>(arena_, span, 0);
      zero->value = 0;
      // `void 0` gives undefined without looking up the name `undefined`, which a program can
      // shadow.
      skipped = unary(arena_, ast::UnaryOp::Void, zero, span);
    }
    out = conditional(arena_, test, skipped, out, span);
  }
  return out;
}

JsResult<Lowerer::ChainResult> Lowerer::lower_chain(const ast::Expr& e, Prefix& out) {
  if (!native_stack_ok()) return too_deep();
  // The links from the root outwards.
  std::vector<const Expr*> links;
  const Expr* root = &e;
  while (true) {
    // A chain in parentheses is a root of its own: what cuts it short ends there.
    if (root != &e && ast::ends_chain(*root)) break;
    if (auto* m = root->get_if<Expr::Member>()) {
      links.push_back(root);
      root = m->object;
    } else if (auto* c = root->get_if<Expr::Call>()) {
      links.push_back(root);
      root = c->callee;
    } else {
      break;
    }
  }
  std::reverse(links.begin(), links.end());
  size_t n = links.size();
  // from[i]: link i or a later one holds a yield in its key or arguments.
  std::vector<bool> own_yield(n, false);
  // The extra last entry stays false, so `from[i + 1]` can also be read at the last link.
  std::vector<bool> from(n + 1, false);
  for (size_t i = n; i-- > 0;) {
    if (auto* m = links[i]->get_if<Expr::Member>()) {
      own_yield[i] = holds(m->property.computed);
    } else {
      own_yield[i] = holds_any(links[i]->as<Expr::Call>().args);
    }
    from[i] = own_yield[i] || from[i + 1];
  }

  // An optional link that a suspension follows. `body` collects the statements to run only when
  // `base` is neither null nor undefined, and `guarded` records that the residual no longer
  // contains the link and needs a test of its own.
  struct Gate {
    const Expr* base;
    Span span;
    Prefix body;
    bool guarded = false;
  };
  std::deque<Gate> gates;
  // Where statements go at this point of the walk: `out` until the first gate opens, then the body
  // of the newest gate. Nothing is added to an outer list again until the gates are closed.
  Prefix* list = &out;
  // A part of the chain taken over by a new temporary no longer shows the open gates'
  // optional links in the residual.
  auto took_over = [&](const Expr* before, const Expr* after) {
    // spill_if_unstable returns the same pointer for a stable part, in which case nothing has left
    // the residual.
    if (before == after) return;
    // In `a?.b[yield k]` the gate on `%t0 = a` is open when `%t0?.b` moves into `%t1`, so the
    // residual `%t1[%t2]` has lost the `?.` and becomes `%t0 == null ? void 0 : %t1[%t2]`. In
    // `a?.m(yield x)` the object `%t0` is stable, so `%t0?.m(%t1)` remains and needs no test.
    for (auto& g : gates) g.guarded = true;
  };
  // Set at an optional method call that a suspension follows. From then on no gate opens and the
  // chain so far is not moved into a temporary; later keys and arguments are moved instead.
  bool keep_spine = false;

  const Expr* cur = TRY(lower_expr(*root, out));
  for (size_t i = 0; i < n; ++i) {
    const Expr* link = links[i];
    bool own = own_yield[i];
    bool later = from[i + 1];
    bool optional = link->is<Expr::Member>() ? link->as<Expr::Member>().optional
                                             : link->as<Expr::Call>().optional;
    // An optional link with no suspension at or after it needs no gate: the link in the residual
    // does the short-circuiting.
    if (optional && from[i] && !keep_spine) {
      if (link->is<Expr::Member>() || !cur->is<Expr::Member>()) {
        const Expr* base = spill_if_unstable(*list, cur, link->span);
        // Called before the new gate is added, so it marks only the gates already open; the new
        // gate's own link is about to go into the residual.
        took_over(cur, base);
        cur = base;
        gates.push_back(Gate{base, link->span, {}, false});
        list = &gates.back().body;
      } else {
        const Expr* object = cur->as<Expr::Member>().object;
        cur = TRY(lower_call_callee(*cur, *list));
        took_over(object, cur->as<Expr::Member>().object);
        keep_spine = true;
      }
    }
    if (auto* m = link->get_if<Expr::Member>()) {
      ast::MemberProp prop = m->property;
      if (prop.kind == ast::MemberPropKind::Computed) {
        // The object is evaluated before its key, so it is fixed ahead of the key's suspension.
        // With keep_spine it has to stay part of the residual chain.
        if (own && !keep_spine) {
          const Expr* fixed = spill_if_unstable(*list, cur, link->span);
          took_over(cur, fixed);
          cur = fixed;
        }
        prop.computed = TRY(lower_expr(*m->property.computed, *list));
        // Needed only with keep_spine. Otherwise the later link that suspends fixes the chain
        // before it, and this key goes along or is fixed there.
        if (keep_spine && later) {
          prop.computed = spill_if_unstable(*list, prop.computed, m->property.computed->span);
        }
      }
      cur = member(arena_, *m, cur, prop);
    } else {
      auto& c = link->as<Expr::Call>();
      if (own && !keep_spine) {
        const Expr* fixed = TRY(lower_call_callee(*cur, *list));
        auto* before = cur->get_if<Expr::Member>();
        auto* after = fixed->get_if<Expr::Member>();
        // For a method the objects are compared and not the member nodes: a key moved into a
        // temporary makes a new member node, yet the optional links inside the object are still in
        // the residual.
        took_over(before ? before->object : cur, after ? after->object : fixed);
        cur = fixed;
      }
      auto args = TRY(lower_list(c.args, *list, keep_spine && later));
      cur = call(arena_, c, cur, args);
    }
  }
  // Close the gates, innermost first.
  for (size_t k = gates.size(); k-- > 0;) {
    Gate& g = gates[k];
    const Expr* test =
        binary(arena_, ast::BinaryOp::NotEq, g.base, null_literal(arena_, g.span), g.span);
    const Stmt* s = if_stmt(arena_, test, g.body, std::nullopt, g.span);
    (k == 0 ? out : gates[k - 1].body).push_back(s);
  }
  ChainResult r;
  r.residual = cur;
  // Keeps the bases in chain order, outermost first, as guard expects.
  for (auto& g : gates) {
    if (g.guarded) r.guards.push_back(g.base);
  }
  return r;
}

// Lowers one whole expression. The residual reads temporaries that the prefix assigns, so the
// prefix has to run to its end first. On an error the statements gathered so far are dropped with
// the local list.
JsResult<LoweredExpr> lower_expr(ast::Arena& arena, const ast::Expr& e, uint32_t& counter) {
  Lowerer lowerer(arena, counter);
  Prefix prefix;
  const Expr* residual = TRY(lowerer.lower_expr(e, prefix));
  return LoweredExpr{build::stmt_list(arena, prefix), residual};
}

}  // namespace fenk_js_engine::interpreter

/*
 * Answers yes/no and shape questions about syntax trees by recursive descent, and builds two small
 * tree fragments under reserved names. Expression questions go through `first`, which checks the
 * native stack, consults the caller's cache and hands the node to `first_uncached`, whose children
 * come back to `first`. The statement walks recurse over statement bodies and ask `holds` about
 * the expressions in them. The recognisers near the end match one exact shape, then use the same
 * expression walk to make sure the operand does not itself suspend. The walks keep no state apart
 * from the cache a caller may pass in.
 */
#include "interpreter/leaves.h"

#include "fenk_js_engine/engine_thread.h"
#include "interpreter/tree_build.h"

namespace fenk_js_engine::interpreter {

namespace {

using ast::Expr;
using ast::ExprKind;
using ast::Stmt;
using ast::StmtKind;

// Subtrees lower than this are cheap to walk again; taller ones are remembered.
constexpr uint16_t kCachedHeight = 16;

// The first `yield` or `await` that evaluating `e` may run, in evaluation order; `e` itself
// when it is too deep to look into; null when there is none.
const Expr* first(const Expr* e, YieldCache* cache);

// Null entries are passed over, because `first` answers null for a null expression. List order
// must be evaluation order, since the first hit wins.
const Expr* first_of(const ast::List<const Expr*>& list, YieldCache* cache) {
  for (const Expr* e : list) {
    if (const Expr* f = first(e, cache)) return f;
  }
  return nullptr;
}

// Takes a fixed set of children, which callers must write in evaluation order. Optional children
// can be passed as they are, null included.
const Expr* first_of(std::initializer_list<const Expr*> list, YieldCache* cache) {
  for (const Expr* e : list) {
    if (const Expr* f = first(e, cache)) return f;
  }
  return nullptr;
}

// Each case visits its children in the order they are evaluated and stops at the first hit. For
// `f(a, yield b, await c)` the callee and `a` give null, then the `yield` node is returned and the
// `await` is not reached.
const Expr* first_uncached(const Expr& e, YieldCache* cache) {
  switch (e.type) {
    case ExprKind::Yield:
    case ExprKind::Await:
      // The node answers for itself and its operand is not walked, so a caller that needs an
      // operand free of suspensions has to test that operand separately, as `free_operand` does.
      return &e;
    case ExprKind::Template:
      return first_of(e.as<Expr::Template>().exprs, cache);
    case ExprKind::TaggedTemplate: {
      auto& t = e.as<Expr::TaggedTemplate>();
      if (const Expr* f = first(t.tag, cache)) return f;
      return first_of(t.exprs, cache);
    }
    case ExprKind::Object:
      for (auto& m : e.as<Expr::Object>().members) {
        // Only a computed key is an expression that can suspend, and it runs before its value:
        // `{[yield a]: await b}` answers with the `yield`. A spread member has just its value to
        // look at.
        if (m.kind != ast::ObjectMemberKind::Spread && m.key.kind == ast::PropKeyKind::Computed) {
          if (const Expr* f = first(m.key.computed, cache)) return f;
        }
        // An accessor's value is its function, which is not evaluated here.
        if (m.kind != ast::ObjectMemberKind::Accessor) {
          if (const Expr* f = first(m.value, cache)) return f;
        }
      }
      return nullptr;
    case ExprKind::Array:
      return first_of(e.as<Expr::Array>().elements, cache);
    case ExprKind::Member: {
      auto& m = e.as<Expr::Member>();
      return first_of({m.object, m.property.computed}, cache);
    }
    case ExprKind::Call: {
      auto& c = e.as<Expr::Call>();
      if (const Expr* f = first(c.callee, cache)) return f;
      return first_of(c.args, cache);
    }
    case ExprKind::New: {
      auto& n = e.as<Expr::New>();
      if (const Expr* f = first(n.callee, cache)) return f;
      return first_of(n.args, cache);
    }
    case ExprKind::Unary:
      return first(e.as<Expr::Unary>().operand, cache);
    case ExprKind::Update:
      return first(e.as<Expr::Update>().target, cache);
    case ExprKind::Spread:
      return first(e.as<Expr::Spread>().argument, cache);
    case ExprKind::PrivateIn:
      return first(e.as<Expr::PrivateIn>().object, cache);
    case ExprKind::Binary: {
      auto& b = e.as<Expr::Binary>();
      return first_of({b.left, b.right}, cache);
    }
    case ExprKind::Logical: {
      auto& l = e.as<Expr::Logical>();
      // The right side counts even though short-circuiting may skip it: the question is what may
      // run, not what will.
      return first_of({l.left, l.right}, cache);
    }
    case ExprKind::Assign: {
      auto& a = e.as<Expr::Assign>();
      // A destructuring target is not taken apart by the lowering: a `yield` in one of its
      // defaults stays where it is and fails when reached, as in a binding pattern. Looking
      // into it would make the stepper lower the statement again and again.
      bool pattern = a.target->is<Expr::Object>() || a.target->is<Expr::Array>();
      if (!pattern) {
        // The target comes before the value, as in evaluation: `a[yield 1] = await b` answers with
        // the `yield`.
        if (const Expr* f = first(a.target, cache)) return f;
      }
      return first(a.value, cache);
    }
    case ExprKind::Conditional: {
      auto& c = e.as<Expr::Conditional>();
      // Both branches are searched although one run takes only one of them, so the answer can name
      // an expression in the branch not taken.
      return first_of({c.test, c.consequent, c.alternate}, cache);
    }
    case ExprKind::Sequence:
      return first_of(e.as<Expr::Sequence>().exprs, cache);
    default:
      // Literals, identifiers, `this`, `super`, `new.target`, and the function and class
      // expressions whose bodies belong to other functions.
      return nullptr;
  }
}

const Expr* first(const Expr* e, YieldCache* cache) {
  // Accepting null here lets callers pass absent parts, such as a missing initialiser, `return`
  // operand or loop test, without checking first.
  if (!e) return nullptr;
  // Too deep to look: say yes, so that the statement goes to the lowering, which reports
  // the depth as the catchable RangeError.
  if (!native_stack_ok()) return e;
  // With a cache, a subtree of height 15 is still walked directly, while one of height 16 is
  // looked up and stored.
  if (!cache || e->height < kCachedHeight) return first_uncached(*e, cache);
  // A stored null is a real answer, meaning nothing suspends, so a hit is judged by the iterator
  // and not by the value found.
  if (auto it = cache->find(e); it != cache->end()) return it->second;
  const Expr* r = first_uncached(*e, cache);
  // The recursive walk may have inserted entries of its own, so this does a fresh insertion and
  // does not reuse the earlier iterator. Keys are node addresses, so a cache must not be used
  // after its tree is gone.
  cache->emplace(e, r);
  return r;
}

bool holds(const Expr* e, YieldCache* cache) { return first(e, cache) != nullptr; }

// Looks at initialisers only; the binding patterns are not searched. A declarator without an
// initialiser contributes nothing.
bool decl_holds(const ast::VarDecl& d) {
  for (auto& x : d.declarations) {
    if (holds(x.init, nullptr)) return true;
  }
  return false;
}

bool list_holds(const ast::List<const Stmt*>& list) {
  for (const Stmt* s : list) {
    if (stmt_contains_yield(*s)) return true;
  }
  return false;
}

// True only for the declaration statement itself. Declarations nested deeper are found by
// `stmt_needs_async_dispose`.
bool is_await_using(const Stmt& s) {
  auto* d = s.get_if<Stmt::VarDecl>();
  return d && d->decl.kind == ast::VarKind::AwaitUsing;
}

// An absent operand counts as free, as in a bare `yield`. An operand too deep to look into counts
// as not free, so the recognisers decline it.
bool free_operand(const Expr* e) { return !e || !holds(e, nullptr); }

// Returns a pointer into the tree, or null for an empty list, several declarators or a
// destructuring pattern. A non-null result therefore also proves that element 0 exists.
const ast::Text* single_ident_declarator(const ast::List<ast::Declarator>& ds) {
  if (ds.size() != 1) return nullptr;
  auto* id = ds[0].pattern->get_if<ast::BindingPattern::Ident>();
  return id ? &id->name : nullptr;
}

}  // namespace

bool expr_contains_yield(const ast::Expr& e, YieldCache* cache) { return holds(&e, cache); }

bool expr_contains_yield(const ast::Expr& e) { return holds(&e, nullptr); }

std::string_view suspension_keyword(const ast::Expr* e) {
  // A null `e`, or one that holds no suspension, falls through to "yield".
  const Expr* f = first(e, nullptr);
  return f && f->type == ExprKind::Await ? "await" : "yield";
}

bool stmt_contains_yield(const ast::Stmt& s) {
  // Answers yes when too deep, in line with `first`; a no here could hide a `yield` further down.
  if (!native_stack_ok()) return true;
  switch (s.type) {
    case StmtKind::Expression:
      return holds(s.as<Stmt::Expression>().expr, nullptr);
    case StmtKind::Throw:
      return holds(s.as<Stmt::Throw>().argument, nullptr);
    case StmtKind::VarDecl:
      return decl_holds(s.as<Stmt::VarDecl>().decl);
    case StmtKind::Return:
      return holds(s.as<Stmt::Return>().argument, nullptr);
    case StmtKind::Block:
      return list_holds(s.as<Stmt::Block>().body);
    case StmtKind::If: {
      auto& i = s.as<Stmt::If>();
      // Tests the condition first, then the branches; an absent `else` is skipped.
      return holds(i.test, nullptr) || stmt_contains_yield(*i.consequent) ||
             (i.alternate && stmt_contains_yield(*i.alternate));
    }
    case StmtKind::While: {
      auto& w = s.as<Stmt::While>();
      return holds(w.test, nullptr) || stmt_contains_yield(*w.body);
    }
    case StmtKind::DoWhile: {
      auto& w = s.as<Stmt::DoWhile>();
      return holds(w.test, nullptr) || stmt_contains_yield(*w.body);
    }
    case StmtKind::With: {
      auto& w = s.as<Stmt::With>();
      return holds(w.object, nullptr) || stmt_contains_yield(*w.body);
    }
    case StmtKind::For: {
      auto& f = s.as<Stmt::For>();
      if (f.init) {
        // The loop head holds either a declaration or an expression, and `kind` says which member
        // to read.
        bool init = f.init->kind == ast::ForInitKind::VarDecl ? decl_holds(f.init->decl)
                                                              : holds(f.init->expr, nullptr);
        if (init) return true;
      }
      // An omitted test or update is null and so holds nothing, as in `for (;;)`.
      return holds(f.test, nullptr) || holds(f.update, nullptr) || stmt_contains_yield(*f.body);
    }
    case StmtKind::Try: {
      auto& t = s.as<Stmt::Try>();
      return list_holds(t.block) || (t.handler && list_holds(*t.handler)) ||
             (t.finalizer && list_holds(*t.finalizer));
    }
    case StmtKind::ForOf: {
      auto& f = s.as<Stmt::ForOf>();
      return f.is_await || holds(f.iterable, nullptr) || stmt_contains_yield(*f.body);
    }
    case StmtKind::ForIn: {
      auto& f = s.as<Stmt::ForIn>();
      return holds(f.object, nullptr) || stmt_contains_yield(*f.body);
    }
    case StmtKind::Switch: {
      auto& sw = s.as<Stmt::Switch>();
      if (holds(sw.discriminant, nullptr)) return true;
      for (auto& c : sw.cases) {
        // A clause whose test is null adds only its body to the search.
        if (holds(c.test, nullptr) || list_holds(c.body)) return true;
      }
      return false;
    }
    case StmtKind::Labeled:
      return stmt_contains_yield(*s.as<Stmt::Labeled>().body);
    case StmtKind::FunctionDecl:
    case StmtKind::ClassDecl:
    case StmtKind::Break:
    case StmtKind::Continue:
    case StmtKind::Empty:
      return false;
  }
  // The switch has no default, so a new StmtKind without a case of its own would end up here and
  // be reported as holding no `yield`.
  return false;
}

bool stmt_holds_value_return(const ast::Stmt& s) {
  // Too deep to look: say no; the statement then runs whole, as it always could.
  if (!native_stack_ok()) return false;
  // Recurses back into the enclosing function for each statement and stops at the first match; an
  // empty list gives false.
  auto any = [](const ast::List<const Stmt*>& list) {
    for (const Stmt* x : list) {
      if (stmt_holds_value_return(*x)) return true;
    }
    return false;
  };
  switch (s.type) {
    case StmtKind::Return:
      // A bare `return;` does not count, while `return undefined;` does, because its operand is
      // present in the tree.
      return s.as<Stmt::Return>().argument != nullptr;
    case StmtKind::Block:
      return any(s.as<Stmt::Block>().body);
    case StmtKind::If: {
      auto& i = s.as<Stmt::If>();
      return stmt_holds_value_return(*i.consequent) ||
             (i.alternate && stmt_holds_value_return(*i.alternate));
    }
    case StmtKind::While:
      return stmt_holds_value_return(*s.as<Stmt::While>().body);
    case StmtKind::DoWhile:
      return stmt_holds_value_return(*s.as<Stmt::DoWhile>().body);
    case StmtKind::For:
      return stmt_holds_value_return(*s.as<Stmt::For>().body);
    case StmtKind::ForIn:
      return stmt_holds_value_return(*s.as<Stmt::ForIn>().body);
    case StmtKind::ForOf:
      return stmt_holds_value_return(*s.as<Stmt::ForOf>().body);
    case StmtKind::Try: {
      auto& t = s.as<Stmt::Try>();
      return any(t.block) || (t.handler && any(*t.handler)) || (t.finalizer && any(*t.finalizer));
    }
    case StmtKind::Switch:
      for (auto& c : s.as<Stmt::Switch>().cases) {
        if (any(c.body)) return true;
      }
      return false;
    case StmtKind::Labeled:
      return stmt_holds_value_return(*s.as<Stmt::Labeled>().body);
    default:
      // Expressions and declarations hold no statements; a `with` body runs whole.
      return false;
  }
}

// Works in mutual recursion with `has_await_using`: this function opens up a statement, and that
// one scans the lists inside it. An `await using` declaration passed here directly gives false,
// since it is the list holding it that needs the scope.
bool stmt_needs_async_dispose(const ast::Stmt& s) {
  // Too deep to look: say yes, which only costs the statement a dispose scope of its own.
  if (!native_stack_ok()) return true;
  switch (s.type) {
    case StmtKind::Block:
      return has_await_using(s.as<Stmt::Block>().body);
    case StmtKind::If: {
      auto& i = s.as<Stmt::If>();
      return stmt_needs_async_dispose(*i.consequent) ||
             (i.alternate && stmt_needs_async_dispose(*i.alternate));
    }
    case StmtKind::While:
      return stmt_needs_async_dispose(*s.as<Stmt::While>().body);
    case StmtKind::DoWhile:
      return stmt_needs_async_dispose(*s.as<Stmt::DoWhile>().body);
    case StmtKind::For: {
      auto& f = s.as<Stmt::For>();
      // The head can declare the resource itself, as in `for (await using r = f();;)`, and that is
      // in no statement list, so it is checked before the body.
      if (f.init && f.init->kind == ast::ForInitKind::VarDecl &&
          f.init->decl.kind == ast::VarKind::AwaitUsing) {
        return true;
      }
      return stmt_needs_async_dispose(*f.body);
    }
    case StmtKind::Try: {
      auto& t = s.as<Stmt::Try>();
      return has_await_using(t.block) || (t.handler && has_await_using(*t.handler)) ||
             (t.finalizer && has_await_using(*t.finalizer));
    }
    case StmtKind::ForOf: {
      auto& f = s.as<Stmt::ForOf>();
      // The loop variable's own declaration kind is enough, whatever the body holds.
      if (f.kind == ast::VarKind::AwaitUsing) return true;
      return stmt_needs_async_dispose(*f.body);
    }
    case StmtKind::ForIn:
      return stmt_needs_async_dispose(*s.as<Stmt::ForIn>().body);
    case StmtKind::Switch:
      for (auto& c : s.as<Stmt::Switch>().cases) {
        if (has_await_using(c.body)) return true;
      }
      return false;
    case StmtKind::Labeled:
      return stmt_needs_async_dispose(*s.as<Stmt::Labeled>().body);
    default:
      return false;
  }
}

// For a list holding `{ await using r = f(); }`, the block is not itself a declaration, so the
// second test opens it and the nested call finds `r`. An empty list gives false.
bool has_await_using(const ast::List<const ast::Stmt*>& list) {
  for (const Stmt* s : list) {
    if (is_await_using(*s) || stmt_needs_async_dispose(*s)) return true;
  }
  return false;
}

std::optional<YieldLeaf> yield_decl(const ast::List<ast::Declarator>& declarators) {
  const ast::Text* name = single_ident_declarator(declarators);
  // The name check must come first, as it guarantees that there is an element 0 to read.
  if (!name || !declarators[0].init) return std::nullopt;
  auto* y = declarators[0].init->get_if<Expr::Yield>();
  // A delegating `yield*` is left to `yield_star_decl`. An operand that suspends, as in `x = yield
  // (yield 1)`, is refused too, because a leaf stands for one suspension point.
  if (!y || y->delegate || !free_operand(y->argument)) return std::nullopt;
  return YieldLeaf{*name, y->argument, {}};
}

// Takes the whole declaration, not just its declarators, because the kind goes into the leaf along
// with the name.
std::optional<YieldStarDeclLeaf> yield_star_decl(const ast::VarDecl& decl) {
  const ast::Text* name = single_ident_declarator(decl.declarations);
  if (!name || !decl.declarations[0].init) return std::nullopt;
  auto* y = decl.declarations[0].init->get_if<Expr::Yield>();
  if (!y || !y->delegate || !free_operand(y->argument)) return std::nullopt;
  return YieldStarDeclLeaf{*name, decl.kind, y->argument};
}

std::optional<YieldLeaf> yield_assign(const ast::Expr& e) {
  auto* a = e.get_if<Expr::Assign>();
  // Compound assignments such as `x += yield 1` are refused; only a plain `=` matches.
  if (!a || a->op != ast::AssignOp::Assign) return std::nullopt;
  const auto* id = a->target->get_if<Expr::Ident>();
  if (!id) return std::nullopt;
  if (auto* y = a->value->get_if<Expr::Yield>()) {
    if (y->delegate || !free_operand(y->argument)) return std::nullopt;
    // The leaf carries the target's resolution along with its name, which the declaration form
    // leaves empty.
    return YieldLeaf{id->name, y->argument, id->resolved};
  }
  if (auto* w = a->value->get_if<Expr::Await>()) {
    // `x = await f(y)` matches, but `x = await (yield y)` does not, since its operand suspends as
    // well.
    if (!free_operand(w->argument)) return std::nullopt;
    return YieldLeaf{id->name, w->argument, id->resolved};
  }
  return std::nullopt;
}

// The leaf has the same type as that of `yield_assign` and does not record the delegation, so the
// caller has to remember which recogniser matched.
std::optional<YieldLeaf> yield_star_assign(const ast::Expr& e) {
  auto* a = e.get_if<Expr::Assign>();
  if (!a || a->op != ast::AssignOp::Assign) return std::nullopt;
  const auto* id = a->target->get_if<Expr::Ident>();
  if (!id) return std::nullopt;
  auto* y = a->value->get_if<Expr::Yield>();
  if (!y || !y->delegate || !free_operand(y->argument)) return std::nullopt;
  return YieldLeaf{id->name, y->argument, id->resolved};
}

const ast::Stmt* for_await_pull_stmt() {
  // Built once in an arena that is never dropped: the statement is shared by every run.
  static ast::Arena* const arena = new ast::Arena();
  // Function-local statics are initialised once, even with several threads, and in order, so the
  // arena exists before the nodes are built in it.
  static const Stmt* const stmt = [] {
    constexpr Span zero{};
    // No JavaScript identifier can contain `%`, so this name cannot clash with one in a script.
    const Expr* target = build::ident(*arena, "%fares", zero);
    auto* aw = build::expr<Expr::Await>(*arena, zero, 1);
    aw->argument = build::ident(*arena, "%fares", zero);
    // Nodes are built from the inside out because each height feeds the next: the await's goes to
    // the assignment, and the assignment's to the statement.
    auto* assign = build::expr<Expr::Assign>(*arena, zero, aw->height);
    assign->op = ast::AssignOp::Assign;
    assign->ident_target = false;
    assign->target = target;
    assign->value = aw;
    auto* s = build::stmt<Stmt::Expression>(*arena, zero, assign->height);
    s->expr = assign;
    return s;
  }();
  return stmt;
}

// The node is allocated in the caller's arena, so it must not be used after that arena is gone.
const ast::Expr* dispres_ident(ast::Arena& arena, Span span) {
  return build::ident(arena, "%dispres", span);
}

}  // namespace fenk_js_engine::interpreter

// The per-statement lowering and its cache.
#include "interpreter/lower.h"
#include "interpreter/tree_build.h"

namespace fenk_js_engine::interpreter {

namespace {

using ast::Expr;
using ast::Stmt;
using ast::StmtKind;
using Prefix = Lowerer::Prefix;

// Takes a finished text and adds nothing to it, which is why lower_stmt can replay a kept refusal
// through this overload without the keyword appearing twice.
std::unexpected<JsError> refuse(std::string_view text) {
  return std::unexpected(JsError::syntax_error(std::string(text)));
}

std::unexpected<JsError> refuse(std::string_view keyword, std::string_view position) {
  return refuse(refusal_text(keyword, position));
}

uint32_t target_height(const ast::ForTarget& t) {
  return std::max(build::height(t.expr), build::height(t.pattern));
}

// `while (test) body` with a suspending test becomes
// `while (true) { prefix; if (test) {} else { break; } body }`, so that the prefix runs
// again before every test and a `continue` in the body reaches it.
const Stmt* while_loop(ast::Arena& arena, const Stmt::While& w, const Prefix& prefix,
                       const Expr* test) {
  Span at = w.test->span;
  std::vector<const Stmt*> body(prefix.begin(), prefix.end());
  // The break sits in the else branch of a plain `if`, so the loop it leaves is the new `while
  // (true)`.
  const Stmt* brk = build::stmt<Stmt::Break>(arena, at, 1);
  body.push_back(if_stmt(arena, test, {}, std::span<const Stmt* const>(&brk, 1), at));
  // The original body goes in as one statement, unlowered and shared. For example, `while (yield
  // a) b;` becomes `while (true) { %t0 = yield a; if (%t0) {} else { break; } b; }`.
  body.push_back(w.body);
  auto* block = build::stmt<Stmt::Block>(arena, w.span, build::height(body));
  block->body = build::stmt_list(arena, body);
  auto* yes = build::expr<Expr::Bool>(arena, at, 0);
  yes->value = true;
  auto* loop = build::stmt<Stmt::While>(arena, w.span, block->height);
  loop->test = yes;
  loop->body = block;
  return loop;
}

}  // namespace

Lowering::Lowering(std::pmr::memory_resource* upstream)
    : arena_(upstream), memo_(upstream ? upstream : std::pmr::get_default_resource()) {}

JsResult<const LoweredStmt*> Lowering::lower_stmt(const ast::Stmt& s) {
  // An entry with a non-null `lowered` is a success; a null one is a kept refusal, from whose text
  // a fresh SyntaxError is made each time.
  if (auto it = memo_.find(&s); it != memo_.end()) {
    if (it->second.lowered) return it->second.lowered;
    return refuse(it->second.refusal);
  }
  auto r = lower_uncached(s);
  if (r) {
    // The map holds only a pointer to an arena object, so a result handed out earlier stays valid
    // when later insertions rehash the map.
    memo_.emplace(&s, Entry{*r, {}});
    return r;
  }
  // The lowering throws no other SyntaxError than its refusals.
  if (auto* t = r.error().as_thrown(); t && t->error.kind == NativeErrorKind::SyntaxError) {
    // The message is copied into the map's own memory resource, since `r` and the error inside it
    // go to the caller.
    memo_.emplace(&s, Entry{nullptr, std::pmr::string(t->error.message, memo_.get_allocator())});
  }
  return r;
}

// Each supported kind lowers its head expression into `stmts` and compares the returned pointer
// with the original: a different pointer means the expression was rewritten and the statement
// needs a new node over the residual. TRY leaves at the first failure, dropping the partly filled
// list.
JsResult<const LoweredStmt*> Lowering::lower_uncached(const ast::Stmt& s) {
  // Numbering restarts at `%t0` for every statement.
  uint32_t counter = 0;
  Lowerer lowerer(arena_, counter);
  Prefix stmts;
  // When nothing is rewritten this stays the original node, so the result is a list of that one
  // statement with no temporaries.
  const Stmt* rebuilt = &s;
  switch (s.type) {
    case StmtKind::Expression: {
      auto& x = s.as<Stmt::Expression>();
      const Expr* r = TRY(lowerer.lower_expr(*x.expr, stmts));
      if (r != x.expr) {
        auto* n = build::stmt<Stmt::Expression>(arena_, s.span, r->height);
        n->expr = r;
        rebuilt = n;
      }
      break;
    }
    case StmtKind::VarDecl: {
      // Every initialiser's prefix runs before any binding of the declaration is made.
      auto& d = s.as<Stmt::VarDecl>();
      // Works on a copy of the declarators because the source tree is shared and must not change.
      std::vector<ast::Declarator> decls(d.decl.declarations.begin(), d.decl.declarations.end());
      bool changed = false;
      uint32_t h = 0;
      // One prefix list serves all declarators: `let a = yield 1, b = yield 2;` becomes `%t0 =
      // yield 1; %t1 = yield 2; let a = %t0, b = %t1;`.
      for (auto& x : decls) {
        if (x.init) {
          const Expr* r = TRY(lowerer.lower_expr(*x.init, stmts));
          changed = changed || r != x.init;
          x.init = r;
        }
        // Measured after `x.init` is replaced, so the height covers the residual and not the old
        // initialiser.
        h = std::max({h, build::height(x.pattern), build::height(x.init)});
      }
      if (changed) {
        auto* n = build::stmt<Stmt::VarDecl>(arena_, s.span, h);
        n->decl = d.decl;
        n->decl.declarations = ast::make_list<ast::Declarator>(arena_, decls);
        rebuilt = n;
      }
      break;
    }
    case StmtKind::Return: {
      auto& ret = s.as<Stmt::Return>();
      if (!ret.argument) break;
      const Expr* r = TRY(lowerer.lower_expr(*ret.argument, stmts));
      if (r != ret.argument) {
        auto* n = build::stmt<Stmt::Return>(arena_, s.span, r->height);
        n->argument = r;
        rebuilt = n;
      }
      break;
    }
    case StmtKind::Throw: {
      auto& t = s.as<Stmt::Throw>();
      const Expr* r = TRY(lowerer.lower_expr(*t.argument, stmts));
      if (r != t.argument) {
        auto* n = build::stmt<Stmt::Throw>(arena_, s.span, r->height);
        n->argument = r;
        rebuilt = n;
      }
      break;
    }
    case StmtKind::If: {
      auto& i = s.as<Stmt::If>();
      const Expr* r = TRY(lowerer.lower_expr(*i.test, stmts));
      if (r != i.test) {
        auto* n = build::stmt<Stmt::If>(arena_, s.span,
                                        std::max({uint32_t{r->height}, build::height(i.consequent),
                                                  build::height(i.alternate)}));
        n->test = r;
        n->consequent = i.consequent;
        n->alternate = i.alternate;
        rebuilt = n;
      }
      break;
    }
    case StmtKind::While: {
      auto& w = s.as<Stmt::While>();
      // The test's prefix is kept out of `stmts`: placed before the loop, it would run once
      // instead of before every test.
      Prefix prefix;
      const Expr* r = TRY(lowerer.lower_expr(*w.test, prefix));
      if (r != w.test) rebuilt = while_loop(arena_, w, prefix, r);
      break;
    }
    case StmtKind::ForOf: {
      auto& f = s.as<Stmt::ForOf>();
      // The iterable is evaluated once, before the first iteration, so its prefix can stand in
      // front of the loop, unlike that of a `while` test.
      const Expr* r = TRY(lowerer.lower_expr(*f.iterable, stmts));
      if (r != f.iterable) {
        auto* n = build::stmt<Stmt::ForOf>(
            arena_, s.span,
            std::max({target_height(f.target), uint32_t{r->height}, build::height(f.body)}));
        n->target = f.target;
        n->iterable = r;
        n->body = f.body;
        n->kind = f.kind;
        // The new node takes over every field by hand; without this one a `for await` loop would
        // lose its awaiting form.
        n->is_await = f.is_await;
        rebuilt = n;
      }
      break;
    }
    case StmtKind::ForIn: {
      auto& f = s.as<Stmt::ForIn>();
      const Expr* r = TRY(lowerer.lower_expr(*f.object, stmts));
      if (r != f.object) {
        auto* n = build::stmt<Stmt::ForIn>(
            arena_, s.span,
            std::max({target_height(f.target), uint32_t{r->height}, build::height(f.body)}));
        n->target = f.target;
        n->object = r;
        n->body = f.body;
        n->kind = f.kind;
        rebuilt = n;
      }
      break;
    }
    case StmtKind::Switch: {
      auto& sw = s.as<Stmt::Switch>();
      // Case tests are evaluated one by one until one matches, so hoisting their suspensions in
      // front of the switch would also run those after the match. They are checked before the
      // discriminant is lowered.
      for (auto& c : sw.cases) {
        if (c.test && expr_contains_yield(*c.test)) {
          return refuse(suspension_keyword(c.test), kYieldInCaseTest);
        }
      }
      const Expr* r = TRY(lowerer.lower_expr(*sw.discriminant, stmts));
      if (r != sw.discriminant) {
        uint32_t h = r->height;
        // The cases are shared unchanged, but their heights still count towards the new node.
        for (auto& c : sw.cases) h = std::max({h, build::height(c.test), build::height(c.body)});
        auto* n = build::stmt<Stmt::Switch>(arena_, s.span, h);
        n->discriminant = r;
        n->cases = sw.cases;
        rebuilt = n;
      }
      break;
    }
    default:
      return refuse("yield", kYieldStatementUnsupported);
  }
  // The statement must come after its prefix, because its residual reads the temporaries assigned
  // there.
  stmts.push_back(rebuilt);
  auto* out = arena_.make<LoweredStmt>();
  out->stmts = build::stmt_list(arena_, stmts);
  // Read only after all lowering is done: a statement that used `%t0` and `%t1` reports 2.
  out->temps = counter;
  return out;
}

}  // namespace fenk_js_engine::interpreter

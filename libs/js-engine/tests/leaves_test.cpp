// The stepper's questions about a statement: yield detection, asynchronous dispose scopes,
// the leaf recognisers and the fixed leaf statements.
#include "interpreter/leaves.h"

#include <gtest/gtest.h>

#include <string>

#include "ast_printer.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {
namespace {

using ast::Expr;
using ast::Stmt;

struct Parsed {
  ast::Program program;
  const Stmt* stmt = nullptr;
};

// The first statement of an async generator body, where both `yield` and `await` parse.
Parsed body_stmt(std::string_view body_src) {
  std::string src = "async function* g() { " + std::string(body_src) + " }";
  auto r = parser::Parser::parse_program(src);
  EXPECT_TRUE(r.has_value()) << src << ": " << (r ? "" : r.error().display());
  Parsed p;
  if (!r) return p;
  p.program = std::move(*r);
  p.stmt = p.program.body[0]->as<Stmt::FunctionDecl>().body[0];
  return p;
}

TEST(YieldDetection, Statements) {
  struct Case {
    const char* src;
    bool contains;
  };
  const Case cases[] = {
      {"yield 1;", true},
      {"await p;", true},
      {"f(a, b);", false},
      // Nested functions and classes belong to other bodies.
      {"x = function* () { yield 1; };", false},
      {"x = async () => await p;", false},
      {"x = { async *m() { yield await 1; } };", false},
      {"x = class { [yield 1]() {} };", false},
      {"x = class { static { this.v = 1; } };", false},
      // Computed keys and values of object literals; not accessor bodies.
      {"x = { [yield 1]: 2 };", true},
      {"x = { get [yield 1]() { return 1; } };", true},
      {"x = { ...(await p) };", true},
      // Every evaluated part of the other kinds.
      {"x = `${await p}`;", true},
      {"x = tag`${yield 1}`;", true},
      {"x = (yield f)`t`;", true},
      {"x = [, , yield 1];", true},
      {"x = o[yield 1];", true},
      {"x = new C(await p);", true},
      {"x = -(yield 1);", true},
      {"(yield o).x++;", true},
      {"x = a ?? (yield 1);", true},
      {"(yield o).p = 1;", true},
      {"x = c ? 1 : await p;", true},
      {"x = (1, yield 2);", true},
      {"x = f(...(yield 1));", true},
      // A destructuring target's defaults run inside the destructuring, not here.
      {"[a = yield 1] = v;", false},
      {"({a = await p} = v);", false},
      {"[a = yield 1] = yield 2;", true},
      // Statements.
      {"var a = 1, b = yield 2;", true},
      {"let {a = yield 1} = v;", false},
      {"return yield 1;", true},
      {"return;", false},
      {"throw await p;", true},
      {"{ f(); { yield 1; } }", true},
      {"if (a) f(); else yield 1;", true},
      {"while (await p) ;", true},
      {"do { yield 1; } while (a);", true},
      {"with (o) { yield 1; }", true},
      {"with (await o) ;", true},
      {"with (o) f();", false},
      {"for (let i = yield 0; ;) ;", true},
      {"for (; ; i += yield 1) ;", true},
      {"for (;;) { f(); }", false},
      {"try { f(); } catch ({ a = yield 1 }) { g(); }", false},
      {"try { f(); } finally { await p; }", true},
      {"for await (const x of xs) ;", true},
      {"for (const x of xs) ;", false},
      {"for (x[yield 1] of xs) ;", false},
      {"for (k in await o) ;", true},
      {"switch (x) { case 1: yield 2; }", true},
      {"switch (x) { case await p: }", true},
      {"l: { yield 1; }", true},
      {"function* h() { yield 1; }", false},
      {"class D { [yield 1]() {} }", false},
      {";", false},
  };
  for (const Case& c : cases) {
    Parsed p = body_stmt(c.src);
    if (!p.stmt) continue;
    EXPECT_EQ(stmt_contains_yield(*p.stmt), c.contains) << c.src;
  }
}

TEST(AsyncDispose, Statements) {
  struct Case {
    const char* src;
    bool needs;
  };
  const Case cases[] = {
      {"{ await using x = r; }", true},
      {"{ using x = r; }", false},
      {"await using x = r;", false},  // a scope of its own only for the list that holds it
      {"if (a) { await using x = r; }", true},
      {"if (a) ; else { await using x = r; }", true},
      {"while (a) { await using x = r; }", true},
      {"do { await using x = r; } while (a);", true},
      {"for (await using x = r; ;) ;", true},
      {"for (using x = r; ;) { await using y = s; }", true},
      {"for (using x = r; ;) ;", false},
      {"try { await using x = r; } catch {}", true},
      {"try {} catch { await using x = r; }", true},
      {"try {} finally { await using x = r; }", true},
      {"for (await using x of xs) ;", true},
      {"for await (await using x of xs) ;", true},
      {"for (const x of xs) { await using y = x; }", true},
      {"for (k in o) { await using y = r; }", true},
      {"switch (a) { case 1: { await using x = r; } }", true},
      {"l: { await using x = r; }", true},
      {"{ { await using x = r; } }", true},
      {"x = async () => { await using y = r; };", false},
      {"f();", false},
  };
  for (const Case& c : cases) {
    Parsed p = body_stmt(c.src);
    if (!p.stmt) continue;
    EXPECT_EQ(stmt_needs_async_dispose(*p.stmt), c.needs) << c.src;
  }
  Parsed list = body_stmt("{ f(); await using x = r; }");
  EXPECT_TRUE(has_await_using(list.stmt->as<Stmt::Block>().body));
  Parsed plain = body_stmt("{ f(); using x = r; }");
  EXPECT_FALSE(has_await_using(plain.stmt->as<Stmt::Block>().body));
}

std::string show(const std::optional<YieldLeaf>& leaf) {
  if (!leaf) return "none";
  return std::string(leaf->name) + " " +
         (leaf->argument ? testing::print_expr(*leaf->argument) : "<none>");
}

TEST(LeafShapes, Declarations) {
  struct Case {
    const char* src;
    const char* decl;       // yield_decl
    const char* star_decl;  // yield_star_decl: name, kind and operand
  };
  const Case cases[] = {
      {"const a = yield 1;", "a (Number 1)", "none"},
      {"let a = yield;", "a <none>", "none"},
      {"var a = yield f(b);", "a (Call f b)", "none"},
      {"using a = yield r;", "a r", "none"},
      {"var a = yield yield 1;", "none", "none"},
      {"var a = yield await p;", "none", "none"},
      {"var a = yield 1, b = 2;", "none", "none"},
      {"var a = 2, b = yield 1;", "none", "none"},
      {"var [a] = yield 1;", "none", "none"},
      {"var a = (yield 1) + 1;", "none", "none"},
      {"var a;", "none", "none"},
      {"let a = yield* g();", "none", "a let (Call g)"},
      {"var a = yield* g(yield 1);", "none", "none"},
      {"const {a} = yield* g();", "none", "none"},
      {"const a = await p;", "none", "none"},
  };
  for (const Case& c : cases) {
    Parsed p = body_stmt(c.src);
    if (!p.stmt) continue;
    auto& decl = p.stmt->as<Stmt::VarDecl>().decl;
    EXPECT_EQ(show(yield_decl(decl.declarations)), c.decl) << c.src;
    auto star = yield_star_decl(decl);
    std::string star_text = "none";
    if (star) {
      static const char* kinds[] = {"var", "let", "const", "using", "await-using"};
      star_text = std::string(star->name) + " " + kinds[static_cast<int>(star->kind)] + " " +
                  (star->argument ? testing::print_expr(*star->argument) : "<none>");
    }
    EXPECT_EQ(star_text, c.star_decl) << c.src;
  }
}

TEST(LeafShapes, Assignments) {
  struct Case {
    const char* src;
    const char* assign;       // yield_assign
    const char* star_assign;  // yield_star_assign
  };
  const Case cases[] = {
      {"x = yield 1;", "x (Number 1)", "none"},
      {"x = yield;", "x <none>", "none"},
      {"x = await p;", "x p", "none"},
      {"(x) = yield 1;", "x (Number 1)", "none"},
      {"x = yield* g();", "none", "x (Call g)"},
      {"x = yield* g(await p);", "none", "none"},
      {"o.x = yield 1;", "none", "none"},
      {"[x] = yield 1;", "none", "none"},
      {"x += yield 1;", "none", "none"},
      {"x ??= await p;", "none", "none"},
      {"x = yield (yield 1);", "none", "none"},
      {"x = await (yield 1);", "none", "none"},
      {"x = f(yield 1);", "none", "none"},
      {"x = y = yield 1;", "none", "none"},
      {"yield 1;", "none", "none"},
  };
  for (const Case& c : cases) {
    Parsed p = body_stmt(c.src);
    if (!p.stmt) continue;
    const Expr& e = *p.stmt->as<Stmt::Expression>().expr;
    EXPECT_EQ(show(yield_assign(e)), c.assign) << c.src;
    EXPECT_EQ(show(yield_star_assign(e)), c.star_assign) << c.src;
  }
}

TEST(LeafShapes, RecognisersPointIntoTheTree) {
  Parsed p = body_stmt("x = yield f();");
  auto& a = p.stmt->as<Stmt::Expression>().expr->as<Expr::Assign>();
  auto leaf = yield_assign(a);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->argument, a.value->as<Expr::Yield>().argument);
  EXPECT_EQ(leaf->name.data(), a.target->as<Expr::Ident>().name.data());
}

TEST(FixedLeaves, ForAwaitPullAndDisposeResult) {
  const Stmt* pull = for_await_pull_stmt();
  EXPECT_EQ(testing::print_stmt(*pull, {.spans = true}),
            "(Expr@0..0 (Assign@0..0 = %fares@0..0 (Await@0..0 %fares@0..0)))");
  EXPECT_EQ(pull, for_await_pull_stmt());
  auto& a = pull->as<Stmt::Expression>().expr->as<Expr::Assign>();
  EXPECT_FALSE(a.ident_target);
  EXPECT_EQ(a.target->as<Expr::Ident>().resolved.resolved, 0u);
  // The stepper recognises it as an await leaf.
  auto leaf = yield_assign(a);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->name, "%fares");

  ast::Arena arena;
  const Expr* d = dispres_ident(arena, Span{4, 9});
  EXPECT_EQ(testing::print_expr(*d, {.spans = true}), "%dispres@4..9");
  EXPECT_EQ(d->as<Expr::Ident>().resolved.resolved, 0u);
  EXPECT_EQ(d->height, 1u);
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

// Golden tables of the yield and await lowering: a statement of a generator or async body,
// and the statements the stepper runs in its place (the prefix, then the statement over the
// residual), printed with the tree printer.
#include "interpreter/lower.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <memory_resource>
#include <set>
#include <string>

#include "ast_printer.h"
#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {
namespace {

using ast::Expr;
using ast::Stmt;

// Where the statement under test stands.
enum class Body { Generator, Async, AsyncGenerator, Method, PrivateMethod };

struct Parsed {
  ast::Program program;
  const Stmt* stmt = nullptr;
};

Parsed parse_body_stmt(std::string_view body_src, Body body = Body::Generator) {
  std::string src;
  switch (body) {
    case Body::Generator:
      src = "function* g() { " + std::string(body_src) + " }";
      break;
    case Body::Async:
      src = "async function f() { " + std::string(body_src) + " }";
      break;
    case Body::AsyncGenerator:
      src = "async function* f() { " + std::string(body_src) + " }";
      break;
    case Body::Method:
      src = "class C extends B { *m() { " + std::string(body_src) + " } }";
      break;
    case Body::PrivateMethod:
      src = "class C { #p; *m() { " + std::string(body_src) + " } }";
      break;
  }
  auto r = parser::Parser::parse_program(src);
  EXPECT_TRUE(r.has_value()) << src << ": " << (r ? "" : r.error().display());
  Parsed p;
  if (!r) return p;
  p.program = std::move(*r);
  const Stmt* top = p.program.body[0];
  if (auto* f = top->get_if<Stmt::FunctionDecl>()) {
    p.stmt = f->body[0];
  } else {
    auto& cls = top->as<Stmt::ClassDecl>().cls;
    p.stmt = cls.elements.back().body[0];
  }
  return p;
}

std::string print_list(const ast::List<const Stmt*>& stmts) {
  std::string out;
  for (const Stmt* s : stmts) {
    if (!out.empty()) out += " | ";
    out += testing::print_stmt(*s);
  }
  return out;
}

// The printed lowering of one statement, or "error: " and the error's display text.
std::string lowered(std::string_view src, Body body = Body::Generator) {
  Parsed p = parse_body_stmt(src, body);
  if (!p.stmt) return "<parse error>";
  Lowering lowering;
  auto r = lowering.lower_stmt(*p.stmt);
  if (!r) return "error: " + r.error().display();
  return print_list((*r)->stmts);
}

struct Case {
  const char* src;
  const char* out;
  Body body = Body::Generator;
};

void run_table(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(lowered(c->src, c->body), c->out) << c->src;
  }
}

// Every rule of the expression lowering, one or more rows each.
TEST(Lowering, ExpressionRules) {
  const Case cases[] = {
      // Templates: substitutions by the list rule.
      {"x = `a${f()}b${yield 1}c${g()}`;",
       "(Expr (Assign = %t0 (Call f))) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Assign "
       "= named x (Template \"a\" %t0 \"b\" %t1 \"c\" (Call g) \"\")))"},
      // Object literals: keys, values, spreads, methods and accessors.
      {"({a: f(), [k()]: yield 1, ...g(), m() {}, get [h()]() {}, n: yield 2, o: p});",
       "(Expr (Assign = %t0 (Call f))) | (Expr (Assign = %t1 (Call k))) | (Expr (Assign = %t2 "
       "(Yield (Number 1)))) | (Expr (Assign = %t3 (Call g))) | (Expr (Assign = %t4 (Call h))) | "
       "(Expr (Assign = %t5 (Yield (Number 2)))) | (Expr (Object (Prop a %t0) (Prop [%t1] %t2) "
       "(Spread %t3) (Prop m (Method (params) [])) (Getter [%t4] (Method (params) [])) (Prop n "
       "%t5) (Prop o p)))"},
      {"({[yield 1]: v, w: yield 2});",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (Expr (Assign = %t1 v)) | (Expr (Assign = %t2 "
       "(Yield (Number 2)))) | (Expr (Object (Prop [%t0] %t1) (Prop w %t2)))"},
      {"({a: function () {}, b: () => 1, c: class {}, d: yield 1});",
       "(Expr (Assign = %t0 (Class))) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Object "
       "(Prop a (Function (params) [])) (Prop b (Arrow (params) [(Return (Number 1))])) (Prop c "
       "%t0) (Prop d %t1)))"},
      {"({__proto__: p, q: yield 1});",
       "(Expr (Assign = %t0 p)) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Object (Proto "
       "__proto__ %t0) (Prop q %t1)))"},
      // Array literals keep holes and spreads.
      {"[a, , ...b, yield 1, , ...(yield 2), c];",
       "(Expr (Assign = %t0 a)) | (Expr (Assign = %t1 b)) | (Expr (Assign = %t2 (Yield (Number "
       "1)))) | (Expr (Assign = %t3 (Yield (Number 2)))) | (Expr (Array %t0 <hole> (Spread %t1) "
       "%t2 <hole> (Spread %t3) c))"},
      // Member access.
      {"o.p[yield k].q;",
       "(Expr (Assign = %t0 (Member o p))) | (Expr (Assign = %t1 (Yield k))) | (Expr (Member "
       "(Member %t0 [%t1]) q))"},
      {"(yield o)[k].p;", "(Expr (Assign = %t0 (Yield o))) | (Expr (Member (Member %t0 [k]) p))"},
      {"this[yield k];", "(Expr (Assign = %t0 (Yield k))) | (Expr (Member this [%t0]))"},
      {"this.x[yield k];",
       "(Expr (Assign = %t0 (Member this x))) | (Expr (Assign = %t1 (Yield k))) | (Expr (Member "
       "%t0 [%t1]))"},
      {"(yield o).#p;", "(Expr (Assign = %t0 (Yield o))) | (Expr (Member %t0 #p))",
       Body::PrivateMethod},
      // Calls: function callees, method callees, computed method keys.
      {"f(a, yield 1, b);",
       "(Expr (Assign = %t0 f)) | (Expr (Assign = %t1 a)) | (Expr (Assign = %t2 (Yield (Number "
       "1)))) | (Expr (Call %t0 %t1 %t2 b))"},
      {"o.m(yield 1);",
       "(Expr (Assign = %t0 o)) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Call (Member "
       "%t0 m) %t1))"},
      {"o[k](a, yield 1);",
       "(Expr (Assign = %t0 o)) | (Expr (Assign = %t1 k)) | (Expr (Assign = %t2 a)) | (Expr "
       "(Assign = %t3 (Yield (Number 1)))) | (Expr (Call (Member %t0 [%t1]) %t2 %t3))"},
      {"o.p.m(yield 1);",
       "(Expr (Assign = %t0 (Member o p))) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr "
       "(Call (Member %t0 m) %t1))"},
      {"f(yield 1)(yield 2);",
       "(Expr (Assign = %t0 f)) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Assign = %t2 "
       "(Call %t0 %t1))) | (Expr (Assign = %t3 (Yield (Number 2)))) | (Expr (Call %t2 %t3))"},
      {"(yield f)(a);", "(Expr (Assign = %t0 (Yield f))) | (Expr (Call %t0 a))"},
      {"o[yield k](a);",
       "(Expr (Assign = %t0 o)) | (Expr (Assign = %t1 (Yield k))) | (Expr (Call (Member %t0 [%t1]) "
       "a))"},
      {"f(...a, ...(yield 1), b);",
       "(Expr (Assign = %t0 f)) | (Expr (Assign = %t1 a)) | (Expr (Assign = %t2 (Yield (Number "
       "1)))) | (Expr (Call %t0 (Spread %t1) (Spread %t2) b))"},
      // new.
      {"new C(a, yield 1);",
       "(Expr (Assign = %t0 C)) | (Expr (Assign = %t1 a)) | (Expr (Assign = %t2 (Yield (Number "
       "1)))) | (Expr (New %t0 %t1 %t2))"},
      {"new (yield C)(a);", "(Expr (Assign = %t0 (Yield C))) | (Expr (New %t0 a))"},
      {"new o.C(yield 1);",
       "(Expr (Assign = %t0 (Member o C))) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (New "
       "%t0 %t1))"},
      // Unary operators and delete.
      {"x = -(yield 1);",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (Expr (Assign = named x (Unary - %t0)))"},
      {"x = typeof (yield);",
       "(Expr (Assign = %t0 (Yield))) | (Expr (Assign = named x (Unary typeof %t0)))"},
      {"delete o[yield k];",
       "(Expr (Assign = %t0 o)) | (Expr (Assign = %t1 (Yield k))) | (Expr (Unary delete (Member "
       "%t0 [%t1])))"},
      // Updates: the target's object and key are fixed, the read is left to the residual.
      {"o[yield k]++;",
       "(Expr (Assign = %t0 o)) | (Expr (Assign = %t1 (Yield k))) | (Expr (Update x++ (Member %t0 "
       "[%t1])))"},
      {"++(yield o).x;", "(Expr (Assign = %t0 (Yield o))) | (Expr (Update ++x (Member %t0 x)))"},
      // Binary operators.
      {"x = a + (yield 1);",
       "(Expr (Assign = %t0 a)) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Assign = named "
       "x (Binary + %t0 %t1)))"},
      {"x = (yield 1) + a;",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (Expr (Assign = named x (Binary + %t0 a)))"},
      {"x = this.v * (yield 1) - 2;",
       "(Expr (Assign = %t0 (Member this v))) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr "
       "(Assign = named x (Binary - (Binary * %t0 %t1) (Number 2))))"},
      {"f(10n, /r/, `t${1}`, 'lit', 1, true, null, this, yield 1);",
       "(Expr (Assign = %t0 f)) | (Expr (Assign = %t1 (BigInt 10))) | (Expr (Assign = %t2 (RegExp "
       "\"r\" \"\"))) | (Expr (Assign = %t3 (Template \"t\" (Number 1) \"\"))) | (Expr (Assign = "
       "%t4 (Yield (Number 1)))) | (Expr (Call %t0 %t1 %t2 %t3 (String \"lit\") (Number 1) true "
       "null this %t4))"},
      // Logical operators.
      {"x = a && (yield 1);",
       "(Expr (Assign = %t0 a)) | (If %t0 (Block [(Expr (Assign = %t1 (Yield (Number 1)))) (Expr "
       "(Assign = %t0 %t1))])) | (Expr (Assign = named x %t0))"},
      {"x = a || (yield 1);",
       "(Expr (Assign = %t0 a)) | (If (Unary ! %t0) (Block [(Expr (Assign = %t1 (Yield (Number "
       "1)))) (Expr (Assign = %t0 %t1))])) | (Expr (Assign = named x %t0))"},
      {"x = a ?? (yield 1);",
       "(Expr (Assign = %t0 a)) | (If (Binary == %t0 null) (Block [(Expr (Assign = %t1 (Yield "
       "(Number 1)))) (Expr (Assign = %t0 %t1))])) | (Expr (Assign = named x %t0))"},
      {"x = (yield 1) && b;",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (Expr (Assign = %t1 %t0)) | (If %t1 (Block "
       "[(Expr (Assign = %t1 b))])) | (Expr (Assign = named x %t1))"},
      // Assignments.
      {"x = f(yield 1);",
       "(Expr (Assign = %t0 f)) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Assign = named "
       "x (Call %t0 %t1)))"},
      {"o.x = yield 1;",
       "(Expr (Assign = %t0 o)) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Assign = "
       "(Member %t0 x) %t1))"},
      {"o[k] = yield 1;",
       "(Expr (Assign = %t0 o)) | (Expr (Assign = %t1 k)) | (Expr (Assign = %t2 (Yield (Number "
       "1)))) | (Expr (Assign = (Member %t0 [%t1]) %t2))"},
      {"o.x += yield 1;",
       "(Expr (Assign = %t0 o)) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Assign += "
       "(Member %t0 x) %t1))"},
      {"[a, b] = [yield 1, yield 2];",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (Expr (Assign = %t1 (Yield (Number 2)))) | "
       "(Expr (Assign = (Array a b) (Array %t0 %t1)))"},
      {"x ||= f();", "(Expr (Assign ||= named x (Call f)))"},
      // Conditionals: the test's temporaries, then the conditional's own, then the branches'.
      {"x = c ? yield 1 : 2;",
       "(If c (Block [(Expr (Assign = %t1 (Yield (Number 1)))) (Expr (Assign = %t0 %t1))]) (Block "
       "[(Expr (Assign = %t0 (Number 2)))])) | (Expr (Assign = named x %t0))"},
      {"x = (yield 1) ? (yield 2) : b;",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (If %t0 (Block [(Expr (Assign = %t2 (Yield "
       "(Number 2)))) (Expr (Assign = %t1 %t2))]) (Block [(Expr (Assign = %t1 b))])) | (Expr "
       "(Assign = named x %t1))"},
      // Sequences.
      {"a(), yield 1, b();",
       "(Expr (Assign = %t0 (Call a))) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Seq %t0 "
       "%t1 (Call b)))"},
      // yield and await.
      {"x = yield yield 1;",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (Expr (Assign = %t1 (Yield %t0))) | (Expr "
       "(Assign = named x %t1))"},
      {"x = f(yield* g(yield 1));",
       "(Expr (Assign = %t0 f)) | (Expr (Assign = %t1 g)) | (Expr (Assign = %t2 (Yield (Number "
       "1)))) | (Expr (Assign = %t3 (Yield* (Call %t1 %t2)))) | (Expr (Assign = named x (Call %t0 "
       "%t3)))"},
      {"x = f(yield);",
       "(Expr (Assign = %t0 f)) | (Expr (Assign = %t1 (Yield))) | (Expr (Assign = named x (Call "
       "%t0 %t1)))"},
      {"x = await f(await g());",
       "(Expr (Assign = %t0 f)) | (Expr (Assign = %t1 (Await (Call g)))) | (Expr (Assign = %t2 "
       "(Await (Call %t0 %t1)))) | (Expr (Assign = named x %t2))",
       Body::Async},
      {"x = a + await b;",
       "(Expr (Assign = %t0 a)) | (Expr (Assign = %t1 (Await b))) | (Expr (Assign = named x "
       "(Binary + %t0 %t1)))",
       Body::Async},
      {"x = yield await p;",
       "(Expr (Assign = %t0 (Await p))) | (Expr (Assign = %t1 (Yield %t0))) | (Expr (Assign = "
       "named x %t1))",
       Body::AsyncGenerator},
      // super is never moved into a temporary.
      {"super.m(yield 1);",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (Expr (Call (Member super m) %t0))",
       Body::Method},
      {"super[yield k];", "(Expr (Assign = %t0 (Yield k))) | (Expr (Member super [%t0]))",
       Body::Method},
  };
  run_table(std::begin(cases), std::end(cases));
}

// Optional chains: the prefix of later keys and arguments runs only when the chain does
// not short-circuit.
TEST(Lowering, OptionalChains) {
  const Case cases[] = {
      {"o?.m(await f());",
       "(Expr (Assign = %t0 o)) | (If (Binary != %t0 null) (Block [(Expr (Assign = %t1 (Await "
       "(Call f))))])) | (Expr (Call (Member?. %t0 m) %t1))",
       Body::Async},
      {"o?.[yield k];",
       "(Expr (Assign = %t0 o)) | (If (Binary != %t0 null) (Block [(Expr (Assign = %t1 (Yield "
       "k)))])) | (Expr (Member?. %t0 [%t1]))"},
      {"f?.(yield 1);",
       "(Expr (Assign = %t0 f)) | (If (Binary != %t0 null) (Block [(Expr (Assign = %t1 (Yield "
       "(Number 1))))])) | (Expr (Call?. %t0 %t1))"},
      {"x = a?.b.c(yield 1);",
       "(Expr (Assign = %t0 a)) | (If (Binary != %t0 null) (Block [(Expr (Assign = %t1 (Member?. "
       "%t0 b))) (Expr (Assign = %t2 (Yield (Number 1))))])) | (Expr (Assign = named x (Cond "
       "(Binary == %t0 null) (Unary void (Number 0)) (Call (Member %t1 c) %t2))))"},
      {"delete a?.b[yield k];",
       "(Expr (Assign = %t0 a)) | (If (Binary != %t0 null) (Block [(Expr (Assign = %t1 (Member?. "
       "%t0 b))) (Expr (Assign = %t2 (Yield k)))])) | (Expr (Cond (Binary == %t0 null) true (Unary "
       "delete (Member %t1 [%t2]))))"},
      {"x = o?.[yield a]?.[yield b];",
       "(Expr (Assign = %t0 o)) | (If (Binary != %t0 null) (Block [(Expr (Assign = %t1 (Yield a))) "
       "(Expr (Assign = %t2 (Member?. %t0 [%t1]))) (If (Binary != %t2 null) (Block [(Expr (Assign "
       "= %t3 (Yield b)))]))])) | (Expr (Assign = named x (Cond (Binary == %t0 null) (Unary void "
       "(Number 0)) (Member?. %t2 [%t3]))))"},
      {"x = o.m?.(yield 1);",
       "(Expr (Assign = %t0 o)) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Assign = named "
       "x (Call?. (Member %t0 m) %t1)))"},
      {"x = (yield o)?.p;",
       "(Expr (Assign = %t0 (Yield o))) | (Expr (Assign = named x (Member?. %t0 p)))"},
      {"x = o?.p + (yield 1);",
       "(Expr (Assign = %t0 (Member?. o p))) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr "
       "(Assign = named x (Binary + %t0 %t1)))"},
      {"x = o?.a().b[yield k];",
       "(Expr (Assign = %t0 o)) | (If (Binary != %t0 null) (Block [(Expr (Assign = %t1 (Member "
       "(Call (Member?. %t0 a)) b))) (Expr (Assign = %t2 (Yield k)))])) | (Expr (Assign = named x "
       "(Cond (Binary == %t0 null) (Unary void (Number 0)) (Member %t1 [%t2]))))"},
      {"x = o.m?.(yield 1)[yield 2];",
       "(Expr (Assign = %t0 o)) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Expr (Assign = %t2 "
       "(Yield (Number 2)))) | (Expr (Assign = named x (Member (Call?. (Member %t0 m) %t1) "
       "[%t2])))"},
  };
  run_table(std::begin(cases), std::end(cases));
}

// Statement kinds: what is lowered in each, and the statements it leaves.
TEST(Lowering, StatementKinds) {
  const Case cases[] = {
      {"var a = f(), b = yield g();",
       "(Expr (Assign = %t0 (Yield (Call g)))) | (VarDecl var a=(Call f) b=%t0)"},
      {"const x = 1 + (yield 2), y = yield 3;",
       "(Expr (Assign = %t0 (Yield (Number 2)))) | (Expr (Assign = %t1 (Yield (Number 3)))) | "
       "(VarDecl const x=(Binary + (Number 1) %t0) y=%t1)"},
      {"let [a] = [yield 1];",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (VarDecl let (ArrayPattern a)=(Array %t0))"},
      {"using r = f(yield 1);",
       "(Expr (Assign = %t0 f)) | (Expr (Assign = %t1 (Yield (Number 1)))) | (VarDecl using "
       "r=(Call %t0 %t1))"},
      {"return 1 + (yield 2);",
       "(Expr (Assign = %t0 (Yield (Number 2)))) | (Return (Binary + (Number 1) %t0))"},
      {"throw f(yield 1);",
       "(Expr (Assign = %t0 f)) | (Expr (Assign = %t1 (Yield (Number 1)))) | (Throw (Call %t0 "
       "%t1))"},
      {"if ((yield 1) > 2) a(); else b();",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (If (Binary > %t0 (Number 2)) (Expr (Call a)) "
       "(Expr (Call b)))"},
      {"while ((yield 1) < 3) { f(); }",
       "(While true (Block [(Expr (Assign = %t0 (Yield (Number 1)))) (If (Binary < %t0 (Number 3)) "
       "(Block []) (Block [(Break)])) (Block [(Expr (Call f))])]))"},
      {"for (const x of yield 1) f(x);",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (ForOf const x %t0 (Expr (Call f x)))"},
      {"for await (const x of await y) f(x);",
       "(Expr (Assign = %t0 (Await y))) | (ForAwaitOf const x %t0 (Expr (Call f x)))", Body::Async},
      {"for (k in yield o) f(k);",
       "(Expr (Assign = %t0 (Yield o))) | (ForIn assign k %t0 (Expr (Call f k)))"},
      {"switch (yield 1) { case 1: f(); }",
       "(Expr (Assign = %t0 (Yield (Number 1)))) | (Switch %t0 (Case (Number 1) [(Expr (Call "
       "f))]))"},
      // Nothing to lower: the statement itself, with no temporaries.
      {"x = function* () { yield 1; };",
       "(Expr (Assign = named x (Function generator (params) [(Expr (Yield (Number 1)))])))"},
      {"if (c) { yield 1; }", "(If c (Block [(Expr (Yield (Number 1)))]))"},
  };
  run_table(std::begin(cases), std::end(cases));
}

TEST(Lowering, Refusals) {
  const Case cases[] = {
      {"x = tag`a${yield 1}b`;",
       "error: Uncaught SyntaxError: yield in this expression position is not yet supported"},
      {"x = #p in (yield o);",
       "error: Uncaught SyntaxError: yield in this expression position is not yet supported",
       Body::PrivateMethod},
      {"x ||= yield 1;",
       "error: Uncaught SyntaxError: yield in the right-hand side of a logical assignment is not "
       "yet supported (a later increment)"},
      {"o.x &&= yield 1;",
       "error: Uncaught SyntaxError: yield in the right-hand side of a logical assignment is not "
       "yet supported (a later increment)"},
      {"x ??= await p;",
       "error: Uncaught SyntaxError: await in the right-hand side of a logical assignment is not "
       "yet supported (a later increment)",
       Body::Async},
      {"x = tag`a${await 1}b`;",
       "error: Uncaught SyntaxError: await in this expression position is not yet supported",
       Body::Async},
      // The first suspension in evaluation order names the keyword.
      {"x = tag`${await 1}${yield 2}`;",
       "error: Uncaught SyntaxError: await in this expression position is not yet supported",
       Body::AsyncGenerator},
      {"x = tag`${yield 1}${await 2}`;",
       "error: Uncaught SyntaxError: yield in this expression position is not yet supported",
       Body::AsyncGenerator},
      {"switch (x) { case await 1: f(); }",
       "error: Uncaught SyntaxError: await in a `switch` case test is not yet supported (a later "
       "increment)",
       Body::Async},
      {"switch (x) { case yield 1: f(); }",
       "error: Uncaught SyntaxError: yield in a `switch` case test is not yet supported (a later "
       "increment)"},
      {"do {} while (yield 1);",
       "error: Uncaught SyntaxError: yield in this statement position is not yet supported (a "
       "later increment)"},
      {"for (let i = yield 0; ;) {}",
       "error: Uncaught SyntaxError: yield in this statement position is not yet supported (a "
       "later increment)"},
      {"with (yield o) {}",
       "error: Uncaught SyntaxError: yield in this statement position is not yet supported (a "
       "later increment)"},
      {"class D { [yield 1]() {} }",
       "error: Uncaught SyntaxError: yield in this statement position is not yet supported (a "
       "later increment)"},
  };
  run_table(std::begin(cases), std::end(cases));
}

// ---------------------------------------------------------------------------------------
// Properties every lowering must have, checked over all the rows above.

// Names of the identifiers an expression reads, in evaluation order (function bodies and
// class bodies left out: they run later, if ever).
void reads(const Expr* e, std::vector<std::string>& out) {
  if (!e) return;
  switch (e->type) {
    case ast::ExprKind::Ident:
      out.emplace_back(e->as<Expr::Ident>().name);
      return;
    case ast::ExprKind::Template:
      for (auto* x : e->as<Expr::Template>().exprs) reads(x, out);
      return;
    case ast::ExprKind::TaggedTemplate:
      reads(e->as<Expr::TaggedTemplate>().tag, out);
      for (auto* x : e->as<Expr::TaggedTemplate>().exprs) reads(x, out);
      return;
    case ast::ExprKind::Object:
      for (auto& m : e->as<Expr::Object>().members) {
        reads(m.key.computed, out);
        if (m.kind != ast::ObjectMemberKind::Accessor) reads(m.value, out);
      }
      return;
    case ast::ExprKind::Array:
      for (auto* x : e->as<Expr::Array>().elements) reads(x, out);
      return;
    case ast::ExprKind::Member:
      reads(e->as<Expr::Member>().object, out);
      reads(e->as<Expr::Member>().property.computed, out);
      return;
    case ast::ExprKind::Call:
      reads(e->as<Expr::Call>().callee, out);
      for (auto* x : e->as<Expr::Call>().args) reads(x, out);
      return;
    case ast::ExprKind::New:
      reads(e->as<Expr::New>().callee, out);
      for (auto* x : e->as<Expr::New>().args) reads(x, out);
      return;
    case ast::ExprKind::Unary:
      reads(e->as<Expr::Unary>().operand, out);
      return;
    case ast::ExprKind::Update:
      reads(e->as<Expr::Update>().target, out);
      return;
    case ast::ExprKind::Binary:
      reads(e->as<Expr::Binary>().left, out);
      reads(e->as<Expr::Binary>().right, out);
      return;
    case ast::ExprKind::Logical:
      reads(e->as<Expr::Logical>().left, out);
      reads(e->as<Expr::Logical>().right, out);
      return;
    case ast::ExprKind::Assign: {
      auto& a = e->as<Expr::Assign>();
      if (!a.target->is<Expr::Ident>()) reads(a.target, out);
      reads(a.value, out);
      return;
    }
    case ast::ExprKind::Conditional:
      reads(e->as<Expr::Conditional>().test, out);
      reads(e->as<Expr::Conditional>().consequent, out);
      reads(e->as<Expr::Conditional>().alternate, out);
      return;
    case ast::ExprKind::Sequence:
      for (auto* x : e->as<Expr::Sequence>().exprs) reads(x, out);
      return;
    case ast::ExprKind::Spread:
      reads(e->as<Expr::Spread>().argument, out);
      return;
    case ast::ExprKind::Yield:
      reads(e->as<Expr::Yield>().argument, out);
      return;
    case ast::ExprKind::Await:
      reads(e->as<Expr::Await>().argument, out);
      return;
    case ast::ExprKind::PrivateIn:
      reads(e->as<Expr::PrivateIn>().object, out);
      return;
    default:
      return;
  }
}

bool is_temp(std::string_view name) { return name.starts_with("%t"); }

// Walks a prefix statement: every one is a leaf that assigns a temporary, an assignment of a
// temporary without any suspension, or an `if` over a yield-free test whose blocks hold
// such statements. Every temporary is read only after an assignment to it.
void check_prefix(const Stmt* s, std::set<std::string>& assigned, const std::string& where) {
  if (auto* i = s->get_if<Stmt::If>()) {
    EXPECT_FALSE(expr_contains_yield(*i->test)) << where;
    std::vector<std::string> names;
    reads(i->test, names);
    for (auto& n : names) {
      if (is_temp(n)) {
        EXPECT_TRUE(assigned.count(n)) << where << ": " << n << " read first";
      }
    }
    for (const Stmt* branch : {i->consequent, i->alternate}) {
      if (!branch) continue;
      for (const Stmt* x : branch->as<Stmt::Block>().body) check_prefix(x, assigned, where);
    }
    return;
  }
  ASSERT_TRUE(s->is<Stmt::Expression>()) << where << ": " << testing::print_stmt(*s);
  auto& a = s->as<Stmt::Expression>().expr->as<Expr::Assign>();
  ASSERT_TRUE(a.target->is<Expr::Ident>()) << where;
  std::string name(a.target->as<Expr::Ident>().name);
  EXPECT_TRUE(is_temp(name)) << where;
  EXPECT_FALSE(a.ident_target) << where;
  if (expr_contains_yield(*a.value)) {
    EXPECT_TRUE(yield_assign(a) || yield_star_assign(a)) << where << ": not a leaf";
  }
  std::vector<std::string> names;
  reads(a.value, names);
  for (auto& n : names) {
    if (is_temp(n)) {
      EXPECT_TRUE(assigned.count(n)) << where << ": " << n << " read first";
    }
  }
  assigned.insert(name);
}

void check_lowering(std::string_view src, Body body) {
  Parsed p = parse_body_stmt(src, body);
  if (!p.stmt) return;
  Lowering lowering;
  auto r = lowering.lower_stmt(*p.stmt);
  if (!r) return;
  std::string where(src);
  std::set<std::string> assigned;
  auto& stmts = (*r)->stmts;
  std::vector<const Stmt*> prefix(stmts.begin(), stmts.end() - 1);
  const Stmt* last = stmts.back();
  if (auto* w = last->get_if<Stmt::While>(); w && w != p.stmt) {
    // The loop form of a suspending test: its block holds the prefix, the exit test and the
    // original body.
    auto& inner = w->body->as<Stmt::Block>().body;
    ASSERT_GE(inner.size(), 3u) << where;
    prefix.assign(inner.begin(), inner.end() - 2);
    auto& exit = inner[inner.size() - 2]->as<Stmt::If>();
    EXPECT_FALSE(expr_contains_yield(*exit.test)) << where;
    EXPECT_EQ(testing::print_stmt(*exit.alternate), "(Block [(Break)])") << where;
  }
  for (const Stmt* s : prefix) check_prefix(s, assigned, where);
  std::set<std::string> expected;
  for (uint32_t i = 0; i < (*r)->temps; ++i) expected.insert("%t" + std::to_string(i));
  EXPECT_EQ(assigned, expected) << where;
  // The statement over the residual runs whole, or is opened up by the stepper: its own
  // expressions hold no suspension.
  const Expr* head = nullptr;
  switch (last->type) {
    case ast::StmtKind::Expression:
      head = last->as<Stmt::Expression>().expr;
      break;
    case ast::StmtKind::Return:
      head = last->as<Stmt::Return>().argument;
      break;
    case ast::StmtKind::Throw:
      head = last->as<Stmt::Throw>().argument;
      break;
    case ast::StmtKind::If:
      head = last->as<Stmt::If>().test;
      break;
    case ast::StmtKind::ForOf:
      head = last->as<Stmt::ForOf>().iterable;
      break;
    case ast::StmtKind::ForIn:
      head = last->as<Stmt::ForIn>().object;
      break;
    case ast::StmtKind::Switch:
      head = last->as<Stmt::Switch>().discriminant;
      break;
    case ast::StmtKind::VarDecl:
      for (auto& d : last->as<Stmt::VarDecl>().decl.declarations) {
        if (d.init) {
          EXPECT_FALSE(expr_contains_yield(*d.init)) << where;
        }
      }
      break;
    default:
      break;
  }
  if (head) {
    EXPECT_FALSE(expr_contains_yield(*head)) << where;
  }
}

TEST(Lowering, LeavesOnlyAndTemporariesAssignedBeforeUse) {
  const std::pair<const char*, Body> sources[] = {
      {"x = `a${f()}b${yield 1}c${g()}`;", Body::Generator},
      {"({a: f(), [k()]: yield 1, ...g(), m() {}, get [h()]() {}, n: yield 2, o: p});",
       Body::Generator},
      {"[a, , ...b, yield 1, , ...(yield 2), c];", Body::Generator},
      {"o.p[yield k].q;", Body::Generator},
      {"o[k](a, yield 1);", Body::Generator},
      {"f(yield 1)(yield 2);", Body::Generator},
      {"new C(a, yield 1);", Body::Generator},
      {"++(yield o).x;", Body::Generator},
      {"x = this.v * (yield 1) - 2;", Body::Generator},
      {"x = a ?? (yield 1);", Body::Generator},
      {"x = (yield 1) ? (yield 2) : b;", Body::Generator},
      {"x = f(yield* g(yield 1));", Body::Generator},
      {"x = await f(await g());", Body::Async},
      {"o?.m(await f());", Body::Async},
      {"x = a?.b.c(yield 1);", Body::Generator},
      {"delete a?.b[yield k];", Body::Generator},
      {"x = o?.[yield a]?.[yield b];", Body::Generator},
      {"x = o.m?.(yield 1)[yield 2];", Body::Generator},
      {"var a = f(), b = yield g();", Body::Generator},
      {"while ((yield 1) < 3) { f(); }", Body::Generator},
      {"switch (yield 1) { case 1: f(); }", Body::Generator},
      {"x = [(yield 1) ? a : b, c && (yield 2), {[yield 3]: d ?? (yield 4)}, e];", Body::Generator},
      {"x = o[yield 1][yield 2](yield 3)?.[yield 4](yield 5).z;", Body::Generator},
  };
  for (auto& [src, body] : sources) check_lowering(src, body);
}

TEST(Lowering, SpansOfBuiltNodes) {
  // Temporaries replacing a list element or key take its span; others, and the leaves,
  // take the span of the expression they come from.
  Parsed p = parse_body_stmt("f(a, yield 1);");
  Lowering lowering;
  auto r = lowering.lower_stmt(*p.stmt);
  ASSERT_TRUE(r);
  std::string printed;
  for (const Stmt* s : (*r)->stmts) printed += testing::print_stmt(*s, {.spans = true}) + "\n";
  EXPECT_EQ(printed,
            "(Expr@16..17 (Assign@16..17 = %t0@16..17 f@16..17))\n"
            "(Expr@18..19 (Assign@18..19 = %t1@18..19 a@18..19))\n"
            "(Expr@21..28 (Assign@21..28 = %t2@21..28 (Yield@21..28 (Number@27..28 1))))\n"
            "(Expr@16..30 (Call@16..30 %t0@16..17 %t1@18..19 %t2@21..28))\n");
}

TEST(Lowering, UnchangedWithoutSuspension) {
  Parsed p = parse_body_stmt("x = function* () { yield 1; } + (async () => await p);");
  const Expr& e = *p.stmt->as<Stmt::Expression>().expr;
  ast::Arena arena;
  uint32_t counter = 3;
  auto r = lower_expr(arena, e, counter);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->residual, &e);
  EXPECT_TRUE(r->prefix.empty());
  EXPECT_EQ(counter, 3u);
}

TEST(Lowering, CounterCarriesOnAcrossCalls) {
  Parsed p = parse_body_stmt("x = a + (yield 1);");
  const Expr& e = *p.stmt->as<Stmt::Expression>().expr;
  ast::Arena arena;
  uint32_t counter = 0;
  auto first = lower_expr(arena, e, counter);
  ASSERT_TRUE(first);
  EXPECT_EQ(counter, 2u);
  auto second = lower_expr(arena, e, counter);
  ASSERT_TRUE(second);
  EXPECT_EQ(counter, 4u);
  EXPECT_EQ(print_list(second->prefix),
            "(Expr (Assign = %t2 a)) | (Expr (Assign = %t3 (Yield (Number 1))))");
  EXPECT_EQ(testing::print_expr(*second->residual), "(Assign = named x (Binary + %t2 %t3))");
}

TEST(Lowering, FailureDiscardsThePrefix) {
  Parsed p = parse_body_stmt("x = f(yield 1, tag`${yield 2}`);");
  const Expr& e = *p.stmt->as<Stmt::Expression>().expr;
  ast::Arena arena;
  uint32_t counter = 0;
  auto r = lower_expr(arena, e, counter);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_thrown());
  EXPECT_EQ(r.error().display(),
            "Uncaught SyntaxError: yield in this expression position is not yet supported");
}

TEST(Lowering, KeptPerStatement) {
  Parsed loop = parse_body_stmt("while ((yield 1) < 3) { f(); }");
  Parsed other = parse_body_stmt("x = a + (yield 1);");
  Parsed refused = parse_body_stmt("x ||= yield 1;");
  Lowering lowering;
  auto a = lowering.lower_stmt(*loop.stmt);
  ASSERT_TRUE(a);
  EXPECT_EQ(lowering.size(), 1u);
  auto b = lowering.lower_stmt(*loop.stmt);
  ASSERT_TRUE(b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ((*a)->stmts.data(), (*b)->stmts.data());
  EXPECT_EQ(lowering.size(), 1u);
  EXPECT_EQ((*a)->temps, 1u);

  auto c = lowering.lower_stmt(*other.stmt);
  ASSERT_TRUE(c);
  EXPECT_NE(*c, *a);
  EXPECT_EQ((*c)->temps, 2u);
  EXPECT_EQ(lowering.size(), 2u);

  for (int i = 0; i < 2; ++i) {
    auto d = lowering.lower_stmt(*refused.stmt);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().display(),
              "Uncaught SyntaxError: yield in the right-hand side of a logical assignment is not "
              "yet supported (a later increment)");
    EXPECT_EQ(lowering.size(), 3u);
  }
}

// A memory resource that counts what it holds, standing in for the interpreter's meter.
class CountingResource : public std::pmr::memory_resource {
 public:
  size_t held = 0;
  size_t peak = 0;

 private:
  void* do_allocate(size_t bytes, size_t align) override {
    held += bytes;
    peak = std::max(peak, held);
    return std::pmr::new_delete_resource()->allocate(bytes, align);
  }
  void do_deallocate(void* p, size_t bytes, size_t align) override {
    held -= bytes;
    std::pmr::new_delete_resource()->deallocate(p, bytes, align);
  }
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override {
    return this == &o;
  }
};

TEST(Lowering, StorageComesFromTheGivenResource) {
  Parsed p = parse_body_stmt("x = a + (yield 1);");
  CountingResource counting;
  {
    Lowering lowering(&counting);
    ASSERT_TRUE(lowering.lower_stmt(*p.stmt));
    EXPECT_GT(counting.held, 0u);
  }
  EXPECT_GT(counting.peak, 0u);
  EXPECT_EQ(counting.held, 0u);
}

// Runs `f` on a thread whose stack leaves little room above the native-depth guard.
template <class F>
void on_small_stack(F f) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr size_t kHeadroom = 8u << 20;
#else
  constexpr size_t kHeadroom = 2u << 20;
#endif
  // A stack of our own: glibc may hand a new thread a cached stack larger than the size
  // asked for, and the guard would then leave more room than the test means to.
  const size_t bytes = kHeadroom + (512u << 10);
  void* stack = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(stack, MAP_FAILED);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, bytes);
  pthread_t tid;
  ASSERT_EQ(pthread_create(
                &tid, &attr,
                [](void* arg) -> void* {
                  (*static_cast<F*>(arg))();
                  return nullptr;
                },
                &f),
            0);
  pthread_join(tid, nullptr);
  pthread_attr_destroy(&attr);
  munmap(stack, bytes);
}

TEST(Lowering, DeepExpressionUnderTheNativeDepthGuard) {
  // A left-leaning sum 8,000 levels high with the yield at its bottom: every level is
  // lowered by a nested call.
  std::string src = "x = (yield 1)";
  for (int i = 0; i < 8000; ++i) src += " + a";
  src += ";";
  Parsed p = parse_body_stmt(src);
  ASSERT_TRUE(p.stmt);
  Lowering lowering;
  on_small_stack([&] {
    auto r = lowering.lower_stmt(*p.stmt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Uncaught RangeError: Maximum call stack size exceeded");
    EXPECT_TRUE(stmt_contains_yield(*p.stmt));
  });
  // Where it trips depends on the caller's stack, so it is not kept.
  EXPECT_EQ(lowering.size(), 0u);
  run_on_engine_thread([&] {
    auto r = lowering.lower_stmt(*p.stmt);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ((*r)->temps, 1u);
    ASSERT_EQ((*r)->stmts.size(), 2u);
    EXPECT_EQ(testing::print_stmt(*(*r)->stmts[0]), "(Expr (Assign = %t0 (Yield (Number 1))))");
    // The residual is one level lower: a temporary stands where `yield 1` stood.
    EXPECT_EQ((*r)->stmts[1]->height, p.stmt->height - 1);
  });
  EXPECT_EQ(lowering.size(), 1u);
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

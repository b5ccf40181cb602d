// Golden tree dumps through the test-only printer, and deep copies.
#include <gtest/gtest.h>

#include "ast_printer.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine {
namespace {

std::string dump(std::string_view src, bool spans = false) {
  auto r = parser::Parser::parse_program(src);
  return r ? testing::print_program(*r, {spans}) : r.error().display();
}

TEST(AstDump, Golden) {
  struct Case {
    const char* src;
    const char* tree;
  };
  const Case cases[] = {
      {"var a = 1, [b, , c = 2, ...d] = e, {f, g: {h}, [i]: j = 3, ...k} = l;",
       "(Program (VarDecl var a=(Number 1) (ArrayPattern b <hole> c=(Number 2) ...d)=e "
       "(ObjectPattern f:f g:(ObjectPattern h:h) [i]:j=(Number 3) ...k)=l))"},
      {"let x = a ? b : c ? d : e;", "(Program (VarDecl let x=(Cond a b (Cond c d e))))"},
      {"a = b += c ??= d;",
       "(Program (Expr (Assign = named a (Assign += named b (Assign ??= named c d)))))"},
      {"1 + 2 * 3 ** 2 ** 2;",
       "(Program (Expr (Binary + (Number 1) (Binary * (Number 2) (Binary ** (Number 3) (Binary ** "
       "(Number 2) (Number 2)))))))"},
      {"a < b == c < d; a in b instanceof c;",
       "(Program (Expr (Binary == (Binary < a b) (Binary < c d))) (Expr (Binary instanceof (Binary "
       "in a b) c)))"},
      {"(x) = function () {}; x = function () {};",
       "(Program (Expr (Assign = x (Function (params) []))) (Expr (Assign = named x (Function "
       "(params) []))))"},
      {"f(...a, b,)(c)?.d?.[e]?.(f).g;",
       "(Program (Expr (Member (Call?. (Member?. (Member?. (Call (Call f (Spread a) b) c) d) [e]) "
       "f) g)))"},
      {"new X; new X.y[z](); new new X()(); new.target;",
       "(Program (Expr (New X)) (Expr (New (Member (Member X y) [z]))) (Expr (New (New X))) (Expr "
       "new.target))"},
      {"tag`a${b}c\\n`; `x${y}z`;",
       "(Program (Expr (TaggedTemplate tag \"a\"/\"a\" b \"c\\n\"/\"c\\\\n\")) (Expr (Template "
       "\"x\" y \"z\")))"},
      {"/re/gi; 10n; 0x1F; 'str'; true; null; this;",
       "(Program (Expr (RegExp \"re\" \"gi\")) (Expr (BigInt 10)) (Expr (Number 31)) (Expr (String "
       "\"str\")) (Expr true) (Expr null) (Expr this))"},
      {"label: for (var i = 0; i < n; i++) { if (i) continue label; else break; }",
       "(Program (Label label (For (VarDecl var i=(Number 0)) (Binary < i n) (Update x++ i) (Block "
       "[(If i (Continue label) (Break))]))))"},
      {"new a`x`; ({0x10n: 1, 2n: 2});",
       "(Program (Expr (New (TaggedTemplate a \"x\"/\"x\"))) (Expr (Object (Prop \"16\" (Number "
       "1)) (Prop \"2\" (Number 2)))))"},
      {"for (f().x in o) ; for (let in o) ; for (a ? b in c : d;;) ;",
       "(Program (ForIn assign (Member (Call f) x) o (Empty)) (ForIn assign let o (Empty)) (For "
       "(Cond a (Binary in b c) d) <none> <none> (Empty)))"},
      {"for (const [k, v] of m) ; for (x.y in o) ; for (;;) ;",
       "(Program (ForOf const (ArrayPattern k v) m (Empty)) (ForIn assign (Member x y) o (Empty)) "
       "(For <none> <none> <none> (Empty)))"},
      {"async function* gen(a = 1, ...rest) { yield* a; await b; } function s(a) { \"use strict\"; "
       "}",
       "(Program (FunctionDecl async generator gen (params a=(Number 1) ...rest) [(Expr (Yield* "
       "a)) (Expr (Await b))]) (FunctionDecl strict s (params a) [(Expr (String \"use "
       "strict\"))]))"},
      {"class A extends B { static #p = 1; constructor() { super(); } get x() { return #p in this; "
       "} static { this.y = 2; } *[Symbol.iterator]() {} }",
       "(Program (Class A extends B (Field static #p (Number 1)) (Method constructor (params) "
       "[(Expr (Call super))]) (Getter x (Method strict (params) [(Return (PrivateIn #p this))])) "
       "(StaticBlock [(Expr (Assign = (Member this y) (Number 2)))]) (Method generator [(Member "
       "Symbol iterator)] (params) [])))"},
      {"switch (x) { case 1: case 2: y(); break; default: z(); }",
       "(Program (Switch x (Case (Number 1) []) (Case (Number 2) [(Expr (Call y)) (Break)]) "
       "(Default [(Expr (Call z))])))"},
      {"try { a(); } catch ({message}) { b(); } finally { c(); }",
       "(Program (Try [(Expr (Call a))] (catch (ObjectPattern message:message) [(Expr (Call b))]) "
       "(finally [(Expr (Call c))])))"},
      {"try { a(); } catch { }", "(Program (Try [(Expr (Call a))] (catch <none> [])))"},
      {"do x++; while (x < 3)",
       "(Program (DoWhile (Expr (Update x++ x)) (Binary < x (Number 3))))"},
      {"with (o) { p = q; }", "(Program (With o (Block [(Expr (Assign = named p q))])))"},
      {"throw new Error(\"e\");", "(Program (Throw (New Error (String \"e\"))))"},
      {"({ a, b: 1, c() {}, get d() { return 1; }, set d(v) {}, async *e() {}, [f]: 2, __proto__: "
       "null, \"g\": 3, 4: 5, ...h });",
       "(Program (Expr (Object (Prop a a) (Prop b (Number 1)) (Prop c (Method (params) [])) "
       "(Getter d (Method (params) [(Return (Number 1))])) (Setter d (Method (params v) [])) (Prop "
       "e (Method async generator (params) [])) (Prop [f] (Number 2)) (Proto __proto__ null) (Prop "
       "\"g\" (Number 3)) (Prop 4 (Number 5)) (Spread h))))"},
      {"[a, , ...b] = [1, 2, 3]; ({a, b: c.d, e = 1} = o);",
       "(Program (Expr (Assign = (Array a <hole> (Spread b)) (Array (Number 1) (Number 2) (Number "
       "3)))) (Expr (Assign = (Object (Prop a a) (Prop b (Member c d)) (Prop e (Assign = named e "
       "(Number 1)))) o)))"},
      {"x => x * 2; async (a, b) => { await a; }; () => ({});",
       "(Program (Expr (Arrow (params x) [(Return (Binary * x (Number 2)))])) (Expr (Arrow async "
       "(params a b) [(Expr (Await a))])) (Expr (Arrow (params) [(Return (Object))])))"},
      {"{ using r = f(); } async function q() { await using s = g(); for await (const t of u) ; }",
       "(Program (Block [(VarDecl using r=(Call f))]) (FunctionDecl async q (params) [(VarDecl "
       "await-using s=(Call g)) (ForAwaitOf const t u (Empty))]))"},
      {"typeof a; void 0; delete a.b; !a; ~a; -a; +a; --a; a--;",
       "(Program (Expr (Unary typeof a)) (Expr (Unary void (Number 0))) (Expr (Unary delete "
       "(Member a b))) (Expr (Unary ! a)) (Expr (Unary ~ a)) (Expr (Unary - a)) (Expr (Unary + a)) "
       "(Expr (Update --x a)) (Expr (Update x-- a)))"},
      {"a, b, c;", "(Program (Expr (Seq a b c)))"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(c.src), c.tree) << c.src;
}
TEST(AstDump, Spans) {
  EXPECT_EQ(dump("let [a] = b; f(x)?.y; class C { m() {} }", true),
            "(Program (VarDecl@0..12 let (ArrayPattern@4..9 a@5..6)=b@10..11) (Expr@13..21 "
            "(Member?.@13..21 (Call@13..19 f@13..14 x@15..16) y)) (Class@22..40 C (Method@32..40 m "
            "(params) [])))");
  // Spans count scalar values, not bytes.
  EXPECT_EQ(dump("'\xc3\xa9\xf0\x9f\x98\x80'; x", true),
            "(Program (Expr@0..4 (String@0..4 \"\xc3\xa9\xf0\x9f\x98\x80\")) (Expr@6..7 x@6..7))");
}

TEST(AstDump, FunctionKindsAndClassSpan) {
  auto r = parser::Parser::parse_program("(() => 1); (function () {}); ({m() {}}); (class {});");
  ASSERT_TRUE(r);
  auto expr = [&](int i) { return r->body[i]->as<ast::Stmt::Expression>().expr; };
  EXPECT_EQ(expr(0)->as<ast::Expr::Function>().kind, ast::FunctionKind::Arrow);
  EXPECT_EQ(expr(1)->as<ast::Expr::Function>().kind, ast::FunctionKind::Normal);
  auto& obj = expr(2)->as<ast::Expr::Object>();
  EXPECT_EQ(obj.members[0].value->as<ast::Expr::Function>().kind, ast::FunctionKind::Method);
  auto& cls = expr(3)->as<ast::Expr::Class>();
  EXPECT_EQ(cls.span, cls.cls.span);
  auto arr = parser::Parser::parse_program("[a, , b]; [...a];");
  ASSERT_TRUE(arr);
  auto& holes = arr->body[0]->as<ast::Stmt::Expression>().expr->as<ast::Expr::Array>();
  EXPECT_EQ(holes.elements[1], nullptr);
  auto& spread = arr->body[1]->as<ast::Stmt::Expression>().expr->as<ast::Expr::Array>();
  EXPECT_TRUE(spread.elements[0]->is<ast::Expr::Spread>());
}

TEST(AstDump, DeepCopyOutlivesTheOriginal) {
  const char* src =
      "var [a = `t${b}`] = c; class K extends L { #p; static { x: for (;;) break x; } m() { "
      "return this.#p ?? f(...g); } } for (const {q} of r) try { s(); } catch (e) {} finally {}";
  auto r = parser::Parser::parse_program(src);
  ASSERT_TRUE(r);
  std::string before = testing::print_program(*r, {true});
  // A resolution written before the copy travels with it.
  auto* decl = &r->body[0]->as<ast::Stmt::VarDecl>();
  auto* ident = &decl->decl.declarations[0].init->as<ast::Expr::Ident>();
  const_cast<ast::Expr::Ident*>(ident)->resolved = ast::Resolution{1, 2, 3};
  ast::Arena arena;
  std::vector<const ast::Stmt*> copies;
  for (auto* s : r->body) copies.push_back(ast::clone(*s, arena));
  r = std::unexpected(JsError::fatal("dropped"));  // drops the original tree and its arena
  ast::Program copy;
  copy.body = ast::make_list<const ast::Stmt*>(arena, copies);
  EXPECT_EQ(testing::print_program(copy, {true}), before);
  auto& c = copies[0]->as<ast::Stmt::VarDecl>().decl.declarations[0].init->as<ast::Expr::Ident>();
  EXPECT_EQ(c.resolved.resolved, 1u);
  EXPECT_EQ(c.resolved.hops, 2u);
  EXPECT_EQ(c.resolved.slot, 3u);
}

TEST(AstDump, ProgramsShareTheirArena) {
  auto r = parser::Parser::parse_program("a + b;");
  ASSERT_TRUE(r);
  ast::Program copy = *r;
  r = std::unexpected(JsError::fatal("dropped"));
  EXPECT_EQ(testing::print_program(copy), "(Program (Expr (Binary + a b)))");
}

}  // namespace
}  // namespace fenk_js_engine

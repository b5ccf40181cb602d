/*
 * Parses short programs and compares the whole tree, printed as text, with an exact string, so a
 * change in the printer's format fails here just as a change in the parser does.
 */
#include <gtest/gtest.h>

#include "ast_printer.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine {
namespace {

std::string parse(std::string_view src) {
  auto r = parser::Parser::parse_program(src);
  // Errors return through the same string as trees, so a case can expect either.
  if (!r) return r.error().display();
  return testing::print_program(*r);
}

TEST(ParserSmoke, Basics) {
  EXPECT_EQ(
      parse("a = 1 + 2 * 3;"),
      "(Program (Expr (Assign = named a (Binary + (Number 1) (Binary * (Number 2) (Number 3))))))");
  EXPECT_EQ(parse("function f(a, b = 2, ...c) { return a + b; }"),
            "(Program (FunctionDecl f (params a b=(Number 2) ...c) [(Return (Binary + a b))]))");
  // The getter prints as strict without a directive because class code is always strict.
  EXPECT_EQ(parse("class A extends B { #x = 1; static { } get y() { return this.#x; } }"),
            "(Program (Class A extends B (Field #x (Number 1)) (StaticBlock []) (Getter y (Method "
            "strict (params) [(Return (Member this #x))]))))");
  EXPECT_EQ(parse("for (let [a, b] of x) { if (a) break; }"),
            "(Program (ForOf let (ArrayPattern a b) x (Block [(If a (Break))])))");
  EXPECT_EQ(
      parse("var f = async (x, y) => { await x; }; `a${b}c${d}e`;"),
      "(Program (VarDecl var f=(Arrow async (params x y) [(Expr (Await x))])) (Expr (Template "
      "\"a\" b \"c\" d \"e\")))");
  // Offsets count from zero with the end excluded: 2..7 covers `a = 1`.
  EXPECT_EQ(
      parse("({a = 1})"),
      "SyntaxError: object literal may not contain a shorthand property with an initializer (at "
      "2..7)");
  // An assignment target prints as Array, unlike the declared ArrayPattern in the for-of case.
  EXPECT_EQ(
      parse("x = {a, b: [c, ...d], ...e}; [a, b] = [b, a];"),
      "(Program (Expr (Assign = named x (Object (Prop a a) (Prop b (Array c (Spread d))) (Spread "
      "e)))) (Expr (Assign = (Array a b) (Array b a))))");
}

}  // namespace
}  // namespace fenk_js_engine

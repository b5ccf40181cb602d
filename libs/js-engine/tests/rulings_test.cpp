// The front end's limits and refusals that hold over the grammar: nesting depth, tree
// height, flow checks, operator mixes, source size and encoding; and large inputs.
#include <gtest/gtest.h>

#include <string>

#include "fenk_js_engine/parser.h"

namespace fenk_js_engine {
namespace {

std::string outcome(std::string_view src) {
  auto r = parser::Parser::parse_program(src);
  return r ? "ok" : r.error().display();
}

std::string message(std::string_view src) {
  auto r = parser::Parser::parse_program(src);
  if (r) return "ok";
  auto* s = r.error().as_syntax();
  return s ? s->message : r.error().display();
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string nested(std::string_view open, std::string_view inner, std::string_view close,
                   size_t n) {
  return repeat(open, n) + std::string(inner) + repeat(close, n);
}

constexpr const char* kStmtDepth = "maximum statement nesting depth exceeded";
constexpr const char* kExprDepth = "maximum expression nesting depth exceeded";

TEST(Rulings, NestingDepth) {
  struct Case {
    std::string src;
    const char* expected;
  };
  const Case cases[] = {
      {nested("{", "", "}", 512), "ok"},
      {nested("{", "", "}", 513), kStmtDepth},
      // The expression statement and the operator reader take two levels.
      {repeat("- ", 510) + "1", "ok"},
      {repeat("- ", 511) + "1", kExprDepth},
      {repeat("- ", 600) + "1", kExprDepth},
      {nested("{", repeat("!", 509) + "1", "}", 1), "ok"},
      {nested("{", repeat("!", 510) + "1", "}", 1), kExprDepth},
      // Nested binding patterns count on the same depth.
      {"var " + nested("[", "a", "]", 510) + " = x;", "ok"},
      {"var " + nested("[", "a", "]", 513) + " = x;", kExprDepth},
      {"var " + nested("{a:", "a", "}", 513) + " = x;", kExprDepth},
      {"function f(" + nested("[", "a", "]", 513) + ") {}", kExprDepth},
      {nested("(", "a", ")", 600), kExprDepth},
  };
  for (const auto& c : cases) EXPECT_EQ(message(c.src), c.expected) << c.src.substr(0, 40);
}

TEST(Rulings, TreeHeight) {
  // Chains built by loops are bounded by the tree height, not by the nesting depth.
  struct Case {
    std::string src;
    const char* expected;
  };
  const Case cases[] = {
      {"1" + repeat("+1", 8191), "ok"},        {"1" + repeat("+1", 8192), kExprDepth},
      {"a" + repeat(".b", 8191), "ok"},        {"a" + repeat(".b", 8192), kExprDepth},
      {"f" + repeat("()", 8191), "ok"},        {"f" + repeat("()", 8192), kExprDepth},
      {"a" + repeat("[0]", 8192), kExprDepth}, {"x = a" + repeat(" || a", 8192), kExprDepth},
  };
  for (const auto& c : cases) EXPECT_EQ(message(c.src), c.expected) << c.src.substr(0, 40);
}

TEST(Rulings, FlowAndOperators) {
  struct Case {
    const char* src;
    const char* expected;
  };
  const Case cases[] = {
      {"L: for(;;) (function(){ continue L; })()",
       "SyntaxError: an undefined 'continue' target 'L' (at 37..38)"},
      {"L: for(;;) (() => { break L; })()",
       "SyntaxError: an undefined 'break' target 'L' (at 30..31)"},
      {"function f() { break; }", "SyntaxError: a 'break' outside a loop or switch (at 23..23)"},
      {"var o = { m() { continue; } };", "SyntaxError: a 'continue' outside a loop (at 28..29)"},
      {"a: { continue a; }", "SyntaxError: an undefined 'continue' target 'a' (at 18..18)"},
      {"a: a: ;", "SyntaxError: duplicate label 'a' (at 7..7)"},
      {"a: { a: ; }", "SyntaxError: duplicate label 'a' (at 11..11)"},
      {"a: ; a: ;", "ok"},
      {"a: { break a; }", "ok"},
      {"switch (x) { case 1: break; }", "ok"},
      {"a: while (1) { (function () { a: while (1) continue a; })(); continue a; }", "ok"},
      {"return", "SyntaxError: a 'return' statement outside a function (at 0..6)"},
      {"if (a) { return 1; }", "SyntaxError: a 'return' statement outside a function (at 9..15)"},
      {"function f() { return; }", "ok"},
      {"() => { return 1; }", "ok"},
      {"-2 ** 2", "SyntaxError: a unary operator before '**' needs parentheses (at 3..5)"},
      {"delete a ** 2", "SyntaxError: a unary operator before '**' needs parentheses (at 9..11)"},
      {"void a ** 2", "SyntaxError: a unary operator before '**' needs parentheses (at 7..9)"},
      {"!a ** 2", "SyntaxError: a unary operator before '**' needs parentheses (at 3..5)"},
      {"~a ** 2", "SyntaxError: a unary operator before '**' needs parentheses (at 3..5)"},
      {"+a ** 2", "SyntaxError: a unary operator before '**' needs parentheses (at 3..5)"},
      {"async function f() { await a ** 2; }",
       "SyntaxError: a unary operator before '**' needs parentheses (at 29..31)"},
      {"(-2) ** 2", "ok"},
      {"-(2 ** 2)", "ok"},
      {"2 ** -2", "ok"},
      {"++a ** 2", "ok"},
      {"a ?? b || c",
       "SyntaxError: '??' may not be mixed with '||' or '&&' without parentheses (at 2..4)"},
      {"a || b ?? c",
       "SyntaxError: '??' may not be mixed with '||' or '&&' without parentheses (at 7..9)"},
      {"a ?? b && c",
       "SyntaxError: '??' may not be mixed with '||' or '&&' without parentheses (at 2..4)"},
      {"(a || b) ?? c", "ok"},
      {"a ?? (b && c)", "ok"},
      {"a ?? b ?? c", "ok"},
      {"new a?.b()", "SyntaxError: an optional chain may not follow a 'new' expression (at 5..7)"},
      {"new a.b?.c", "SyntaxError: an optional chain may not follow a 'new' expression (at 7..9)"},
      {"new a()?.b", "ok"},
      {"(new a)?.b", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.src), c.expected) << c.src;
}

TEST(Rulings, SourceSizeAndEncoding) {
  std::string big(parser::kMaxSourceBytes + 1, ' ');
  EXPECT_EQ(outcome(big), "SyntaxError: source text is too large (at 0..0)");
  big.pop_back();
  big.replace(0, 2, "//");
  EXPECT_EQ(outcome(big), "ok");
  const char* invalid[] = {"a\xff",    "'\xc3'",           "\xed\xa0\x80",
                           "\xc0\xaf", "\xf4\x90\x80\x80", "x = '\xe2\x82'"};
  for (const char* src : invalid) {
    EXPECT_EQ(outcome(src), "SyntaxError: source text is not valid UTF-8 (at 0..0)") << src;
  }
  EXPECT_EQ(outcome("'\xf0\x9f\x98\x80'"), "ok");
}

TEST(LargeInputs, ManyDeclarationsInOneBlock) {
  std::string src = "{";
  for (int i = 0; i < 100000; ++i) src += "let a" + std::to_string(i) + ";";
  src += "}";
  EXPECT_EQ(outcome(src), "ok");
  src.insert(src.size() - 1, "var a99999;");
  EXPECT_EQ(message(src), "Identifier 'a99999' has already been declared");
}

TEST(LargeInputs, ManyParenthesesInArrowHeads) {
  // Every '(' starts an arrow look-ahead; the memoized scan keeps this linear.
  std::string src = "(";
  for (int i = 0; i < 10000; ++i)
    src += "a" + std::to_string(i) + " = (" + std::to_string(i) + "), ";
  src += "z) => 0;";
  EXPECT_EQ(outcome(src), "ok");
  std::string deep = "(a = " + nested("(", "1", ")", 10000) + ") => 0;";
  EXPECT_EQ(message(deep), kExprDepth);
  std::string unclosed = repeat("(", 10000) + "a";
  EXPECT_EQ(message(unclosed), kExprDepth);
}

TEST(LargeInputs, LongFlatLists) {
  std::string src = "x = [" + repeat("1,", 200000) + "];";
  EXPECT_EQ(outcome(src), "ok");
  std::string calls = "f(" + repeat("a,", 200000) + ");";
  EXPECT_EQ(outcome(calls), "ok");
}

}  // namespace
}  // namespace fenk_js_engine

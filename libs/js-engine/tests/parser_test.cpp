// Parser tables: {source -> "ok" or the error display}, one table per concern.
#include "fenk_js_engine/parser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace fenk_js_engine {
namespace {

struct Case {
  const char* src;
  const char* expected;
};

std::string outcome(std::string_view src) {
  auto r = parser::Parser::parse_program(src);
  return r ? "ok" : r.error().display();
}

void check(std::initializer_list<Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(outcome(c.src), c.expected) << "source: " << c.src;
}

TEST(ParserTable, Core) {
  check({
      {"\"use strict\"; with (a) {}",
       "SyntaxError: 'with' statements are not allowed in strict mode (at 14..18)"},
      {"with (a) {} \"use strict\";", "ok"},
      {"'use\\u0020strict'; with (a) {}", "ok"},
      {"\"a\"; \"use strict\"; var static;",
       "SyntaxError: 'static' is a reserved word in strict mode (at 23..29)"},
      {"a = 1 b = 2", "SyntaxError: expected ';' (at 6..7)"},
      {"a = 1\nb = 2", "ok"},
      {"({a = 1});",
       "SyntaxError: object literal may not contain a shorthand property with an initializer (at "
       "2..7)"},
      {"({a = 1} = o);", "ok"},
      {"({a = 1}); ({__proto__: 1, __proto__: 2});",
       "SyntaxError: object literal may not contain a shorthand property with an initializer (at "
       "2..7)"},
      {"({__proto__: 1, __proto__: 2}); ({b = 1});",
       "SyntaxError: duplicate __proto__ property in object literal (at 16..29)"},
      {"var let = 1", "ok"},
      {"var yield = 1", "ok"},
      {"\"use strict\"; var let = 1",
       "SyntaxError: 'let' is a reserved word in strict mode (at 18..21)"},
      {"function* g() { var yield; }",
       "SyntaxError: expected an identifier in declaration (at 20..25)"},
      {"x = let; x = yield; ({let, yield});", "ok"},
      {"\"use strict\"; ({let})", "SyntaxError: expected ':' after property name (at 19..20)"},
      {"\"use strict\"; x = l\\u0065t",
       "SyntaxError: 'let' is a reserved word and may not be used as an identifier here (at "
       "18..26)"},
      {"l\\u0065t = 1", "ok"},
      {"(function let() {}); (function static() {}); (function package() {})", "ok"},
      {"function* g() { (function yield() {}); }", "ok"},
      {"await: 1;", "ok"},
      {"async function f() { await: 1; }", "SyntaxError: expected an expression (at 26..27)"},
      {"class C { static { await: 0; } }",
       "SyntaxError: a class static block may not contain the identifier 'await' (at 31..32)"},
      {"function f(eval) { \"use strict\" }",
       "SyntaxError: 'eval' may not be used as a binding name in strict mode (at 33..33)"},
      {"function f(static) { \"use strict\" }",
       "SyntaxError: 'static' is a reserved word in strict mode (at 35..35)"},
      {"(static) => { \"use strict\" }",
       "SyntaxError: 'static' is a reserved word in strict mode (at 28..28)"},
      {"var instance, of, g; x = instance/of/g; x = a.if / 2;", "ok"},
      {"function f() { return new.target / 2; }", "ok"},
      {"of / 2; yield / 2; async / 2; await / 2 / 1; x = static / 2 / 1;", "ok"},
      {"function* g() { yield /re/g; } async function f() { await /re/g; } for (x of /re/g) ;",
       "ok"},
      {"var static = 1", "ok"},
      {"\"use strict\"; var static = 1",
       "SyntaxError: 'static' is a reserved word in strict mode (at 18..24)"},
      {"var \\u0076ar",
       "SyntaxError: 'var' is a reserved word and may not be used as an identifier here (at "
       "4..12)"},
  });
}

TEST(ParserTable, Statements) {
  check({
      {"let = 1;", "SyntaxError: expected an identifier in declaration (at 4..5)"},
      {"if (a) let = 1;", "ok"},
      {"a: b: c;", "ok"},
      {"a: a: ;", "SyntaxError: duplicate label 'a' (at 7..7)"},
      {"static: x;", "ok"},
      {"\"use strict\"; static: x;", "SyntaxError: expected an expression (at 14..20)"},
      {"of: x;", "SyntaxError: expected ';' (at 2..3)"},
      {"break;", "SyntaxError: a 'break' outside a loop or switch (at 6..6)"},
      {"throw\nx;", "SyntaxError: throw requires an expression on the same line (at 6..7)"},
      {"throw;", "SyntaxError: throw requires an expression on the same line (at 5..6)"},
      {"if (a) function f(){}", "ok"},
      {"\"use strict\"; if (a) function f(){}",
       "SyntaxError: a function declaration is not allowed in a single-statement context (at "
       "35..35)"},
      {"while (a) function f(){}",
       "SyntaxError: a function declaration is not allowed in a single-statement context (at "
       "24..24)"},
      {"if (a) let [x] = y;",
       "SyntaxError: a lexical declaration is not allowed in a single-statement context (at "
       "7..10)"},
      {"if (a) let\nx = 1", "ok"},
      {"if (a) lbl: function f(){}",
       "SyntaxError: a labelled function is not allowed in a single-statement context (at 26..26)"},
      {"lbl: function f(){}", "ok"},
      {"do x(); while (y) z();", "SyntaxError: expected ';' (at 18..19)"},
      {"do x(); while (y); z();", "ok"},
      {"switch (x) { default: default: }",
       "SyntaxError: a switch statement may have only one 'default' clause (at 22..29)"},
      {"{ switch (x) { case 1: using r = f(); } }",
       "SyntaxError: 'using' declarations may not appear directly in a switch clause (at 23..37)"},
      {"{ switch (x) { case 1: { using r = f(); } } }", "ok"},
      {"switch (x) { foo: }",
       "SyntaxError: expected 'case' or 'default' in switch body (at 13..16)"},
      {"switch (x) { case 1: let a; case 2: let a; }",
       "SyntaxError: Identifier 'a' has already been declared (at 44..44)"},
      {"{ let a; var a; }", "SyntaxError: Identifier 'a' has already been declared (at 17..17)"},
      {"try {} catch ([a, a]) {}",
       "SyntaxError: duplicate binding in a catch parameter is not allowed (at 22..23)"},
      {"try {} catch {}", "ok"},
      {"try {}", "SyntaxError: 'try' requires a 'catch' or 'finally' block (at 6..6)"},
      {"try { let a; let a; } finally {}",
       "SyntaxError: Identifier 'a' has already been declared (at 22..29)"},
      {"try {} catch (e) { let e; }",
       "SyntaxError: Identifier 'e' has already been declared (at 27..27)"},
      {"try {} catch (e) { var e; }", "ok"},
      {"try {} catch (e) { for (var e in x); }", "ok"},
      {"try {} catch ([e]) { var e; }",
       "SyntaxError: Identifier 'e' has already been declared (at 29..29)"},
      {"try {} catch (e) { for (var e of x); }",
       "SyntaxError: Identifier 'e' has already been declared (at 38..38)"},
      {"{ using r = res(); }", "ok"},
      {"return 1", "SyntaxError: a 'return' statement outside a function (at 0..6)"},
      {"if (a) class C {}",
       "SyntaxError: a class declaration is not allowed in a single-statement context (at 17..17)"},
      {"if (a) async function f(){}",
       "SyntaxError: a generator or async function declaration is not allowed in a "
       "single-statement context (at 27..27)"},
      {"if (a) const x = 1;",
       "SyntaxError: a lexical declaration is not allowed in a single-statement context (at "
       "19..19)"},
  });
}

TEST(ParserTable, Declarations) {
  check({
      {"const x;", "SyntaxError: missing initializer in declaration (at 7..8)"},
      {"let [a] ;", "SyntaxError: missing initializer in declaration (at 8..9)"},
      {"var [a, b] = c, d;", "ok"},
      {"using x = f();",
       "SyntaxError: 'using' declarations may only appear inside a block, function, or loop (at "
       "0..5)"},
      {"{ using a = f(), a = g(); }",
       "SyntaxError: duplicate binding in a 'using' declaration (at 24..25)"},
      {"{ using [a] = f(); }", "ok"},
      {"{ using\nx = f(); }", "ok"},
      {"{ let a; let a; }", "SyntaxError: Identifier 'a' has already been declared (at 17..17)"},
      {"{ var a; var a; }", "ok"},
      {"{ function f(){} function f(){} }", "ok"},
      {"\"use strict\"; { function f(){} function f(){} }",
       "SyntaxError: Identifier 'f' has already been declared (at 47..47)"},
      {"{ function f(){} async function f(){} }",
       "SyntaxError: Identifier 'f' has already been declared (at 39..39)"},
      {"{ let x; { var x; } }",
       "SyntaxError: Identifier 'x' has already been declared (at 21..21)"},
      {"{ let x; with (o) var x; }",
       "SyntaxError: Identifier 'x' has already been declared (at 26..26)"},
      {"{ let e; try {} catch (e) {} }", "ok"},
      {"let a; let a;", "ok"},
      {"function f() { let a; let a; }", "ok"},
      {"var a; let a;", "SyntaxError: Identifier 'a' has already been declared (at 13..13)"},
      {"let a; class a {}", "SyntaxError: Identifier 'a' has already been declared (at 17..17)"},
      {"function a(){} let a;",
       "SyntaxError: Identifier 'a' has already been declared (at 21..21)"},
      {"function f(a) { let a; }",
       "SyntaxError: Identifier 'a' has already been declared (at 24..24)"},
      {"function f() { let a; var a; }",
       "SyntaxError: Identifier 'a' has already been declared (at 30..30)"},
      {"(a) => { const a = 1; }",
       "SyntaxError: Identifier 'a' has already been declared (at 23..23)"},
      {"let [let] = x;", "SyntaxError: 'let' may not be a lexically bound name (at 0..14)"},
      {"{ using [a] = f(); }", "ok"},
      {"{ using x = 1, [y] = 2; }",
       "SyntaxError: 'using' declarations may only bind identifiers (at 19..20)"},
  });
}

TEST(ParserTable, ForStatements) {
  check({
      {"for (;;) {}", "ok"},
      {"for (f().x in o) ;", "ok"},
      {"for (this.x of y) ;", "ok"},
      {"for ((x) in o) ;", "ok"},
      {"for ([a, b] of c) ; for ({a = 1} of c) ;", "ok"},
      {"for (f() in o) ;", "SyntaxError: invalid left side in a for-in head (at 9..11)"},
      {"for ((x = 1) in o) ;", "SyntaxError: invalid left side in a for-in head (at 13..15)"},
      {"for (x = 1 in o) ;", "SyntaxError: invalid left side in a for-in head (at 11..13)"},
      {"for (\"a\" in o;;) ;", "SyntaxError: invalid left side in a for-in head (at 9..11)"},
      {"for ((\"a\" in o);;) ;", "ok"},
      {"for (a ? b in c : d;;) ;", "ok"},
      {"for (x => x in y;;) ;", "SyntaxError: invalid left side in a for-in head (at 12..14)"},
      {"for ({a = 1};;) ;",
       "SyntaxError: object literal may not contain a shorthand property with an initializer (at "
       "6..11)"},
      {"for (let in o) ; for (let.x in o) ; for (let = 0;;) ;", "ok"},
      {"\"use strict\"; for (let in o) ;",
       "SyntaxError: expected an identifier in declaration (at 23..25)"},
      {"for (let.x of o) ;", "SyntaxError: a for-of head may not start with 'let' (at 5..8)"},
      {"for (let of x) ;", "SyntaxError: expected ';' after for-initializer (at 12..13)"},
      {"for (async of x) ;", "SyntaxError: a for-of head may not be 'async' alone (at 5..10)"},
      {"for ((async) of x) ; for (async of => {};;) ;", "ok"},
      {"async function f() { for await (async of x) ; }", "ok"},
      {"for (var a, b of c) ;",
       "SyntaxError: a for-in or for-of head declares exactly one binding (at 14..16)"},
      {"for (let x;;) { var x; }",
       "SyntaxError: Identifier 'x' has already been declared (at 24..24)"},
      {"for (using of x) ; { for (using of = r;;) ; }", "ok"},
      {"for (let x of a) { var x; }",
       "SyntaxError: Identifier 'x' has already been declared (at 27..27)"},
      {"for (const [a, a] of b) ;",
       "SyntaxError: Identifier 'a' has already been declared (at 25..25)"},
      {"for (var x of a) { var x; }", "ok"},
      {"for (using x in y) ;",
       "SyntaxError: 'using' declarations are not allowed in a for-in loop (at 5..10)"},
      {"for (using in y) ;", "ok"},
      {"for await (x of y) ;",
       "SyntaxError: 'for await' is only valid inside an async function (at 4..9)"},
      {"async function f() { for await (x in y) ; }",
       "SyntaxError: 'for await' requires an 'of' head, not 'in' (at 32..33)"},
      {"async function f() { for await (;;) ; }",
       "SyntaxError: 'for await' requires an 'of' iterator (at 32..33)"},
      {"for (const x;;) ;", "SyntaxError: missing initializer in declaration (at 12..13)"},
      {"for (let i = 0, i = 1;;) ;",
       "SyntaxError: Identifier 'i' has already been declared (at 26..26)"},
      {"for (var x = 1 in o) ;",
       "SyntaxError: a for-in or for-of declaration may not have an initializer (at 15..17)"},
      {"for (#x in o;;) ;",
       "SyntaxError: a private name is not allowed in a for-statement initializer (at 5..7)"},
      {"for (x of a, b) ;", "SyntaxError: expected ')' after the for-of iterable (at 11..12)"},
      {"for (x in a, b) ;", "ok"},
      {"for (a?.b of c) ;", "SyntaxError: invalid left side in a for-of head (at 10..12)"},
      {"for (a?.b.c in d) ;", "SyntaxError: invalid left side in a for-in head (at 12..14)"},
  });
}

TEST(ParserTable, Operators) {
  check({
      {"(a, )", "SyntaxError: expected an expression (at 4..5)"},
      {"[a] += 1", "SyntaxError: invalid assignment target (at 4..6)"},
      {"f() = 1", "SyntaxError: invalid assignment target (at 4..5)"},
      {"1 = 2", "SyntaxError: invalid assignment target (at 2..3)"},
      {"a?.b = 1", "ok"},
      {"\"use strict\"; eval = 1",
       "SyntaxError: 'eval' and 'arguments' may not be assigned in strict mode (at 19..20)"},
      {"\"use strict\"; arguments ??= 1",
       "SyntaxError: 'eval' and 'arguments' may not be assigned in strict mode (at 24..27)"},
      {"\"use strict\"; (eval) = 1",
       "SyntaxError: 'eval' and 'arguments' may not be assigned in strict mode (at 21..22)"},
      {"a ? b, c : d", "SyntaxError: expected ':' in conditional expression (at 5..6)"},
      {"class C { #x; m() { return #x in this; } }", "ok"},
      {"function* g() { yield\n* g(); }", "SyntaxError: expected an expression (at 22..23)"},
      {"function* g() { a + yield b; }", "SyntaxError: expected an expression (at 20..25)"},
      {"f()++", "SyntaxError: invalid update target (at 3..5)"},
      {"++this", "SyntaxError: invalid update target (at 6..6)"},
      {"(a)++; ++(a.b); a[0]--;", "ok"},
  });
}

TEST(ParserTable, CallsAndMembers) {
  check({
      {"a.b.c", "ok"},
      {"a?.0", "SyntaxError: expected ':' in conditional expression (at 4..4)"},
      {"a.\"b\"", "SyntaxError: expected a property name (at 2..5)"},
      {"delete obj.#x", "SyntaxError: private fields can not be deleted (at 13..13)"},
      {"class C { #x; m() { delete this.#x; } }",
       "SyntaxError: private fields can not be deleted (at 34..35)"},
      {"\"use strict\"; delete x",
       "SyntaxError: a variable may not be deleted in strict mode (at 22..22)"},
      {"\"use strict\"; eval++",
       "SyntaxError: 'eval' and 'arguments' may not be updated in strict mode (at 18..20)"},
      {"\"use strict\"; --arguments",
       "SyntaxError: 'eval' and 'arguments' may not be updated in strict mode (at 25..25)"},
      {"new.foo", "SyntaxError: expected 'target' after 'new.' (at 4..7)"},
      {"f(,)", "SyntaxError: expected an expression (at 2..3)"},
      {"a?.`x`", "SyntaxError: expected a property name (at 3..6)"},
      {"a?.b`x`", "SyntaxError: a tagged template may not follow an optional chain (at 4..7)"},
      {"new a`x`; new a`x`();", "ok"},
      // Legacy escapes: a tagged template accepts them in any piece, another refuses the
      // first at the span of its piece up to the escape.
      {"t`\\01`; t`a${1}\\8${2}\\09`; new t`\\1`; 'use strict'; t`\\07`", "ok"},
      {"`\\01`",
       "SyntaxError: legacy octal escape sequences are not allowed in templates (at 1..4)"},
      {"`a${1}b\\8`",
       "SyntaxError: legacy octal escape sequences are not allowed in templates (at 6..9)"},
      {"t`${`\\1`}`",
       "SyntaxError: legacy octal escape sequences are not allowed in templates (at 5..7)"},
  });
}

TEST(ParserTable, Primary) {
  check({
      {"()", "SyntaxError: expected an expression (at 1..2)"},
      {"\"use strict\"; let", "SyntaxError: expected an identifier in declaration (at 17..17)"},
      {"\"use strict\"; yield", "SyntaxError: expected an expression (at 14..19)"},
      {"enum", "SyntaxError: expected an expression (at 0..4)"},
      {"import", "SyntaxError: expected an expression (at 0..6)"},
      {"\"use strict\"; 010",
       "SyntaxError: legacy octal literals are not allowed in strict mode (at 14..17)"},
      {"\"use strict\"; '\\07'",
       "SyntaxError: legacy octal escape sequences are not allowed in strict mode (at 14..19)"},
      {"[1, 2", "SyntaxError: expected ']' to close array literal (at 5..5)"},
      {"a + #x", "SyntaxError: expected an expression (at 4..6)"},
      {"async function f() { await; }", "SyntaxError: expected an expression (at 26..27)"},
      {"function* g() { yield + 1; }", "ok"},
  });
}

TEST(ParserTable, RegExpLiterals) {
  check({
      {"/a(/", "SyntaxError: unterminated group in regular expression (at 0..4)"},
      {"/a/gg", "SyntaxError: Duplicate regular expression flag 'g' (at 0..5)"},
      {"/a/uv",
       "SyntaxError: Invalid regular expression flags: 'u' and 'v' are mutually exclusive (at "
       "0..5)"},
      {"/a/x", "SyntaxError: Invalid regular expression flag 'x' (at 0..4)"},
      {"x = /[a-z]+\\d{2,}/giu", "ok"},
      {"/\\1/u",
       "SyntaxError: invalid backreference '\\1' in a unicode regular expression (at 0..5)"},
  });
}

TEST(ParserTable, ObjectLiterals) {
  check({
      {"({,})", "SyntaxError: expected a property name (at 2..3)"},
      {"({a: 1 b: 2})", "SyntaxError: expected '}' to close object literal (at 7..8)"},
      {"({if})", "SyntaxError: expected ':' after property name (at 4..5)"},
      {"({let})", "ok"},
      {"({async x})", "SyntaxError: a method requires a parameter list (at 9..10)"},
      {"({*x})", "SyntaxError: a method requires a parameter list (at 4..5)"},
      {"({[a, b]: 1})", "SyntaxError: expected ']' in computed property key (at 4..5)"},
      {"({1n: 2, 0x10n: 3, get 2n() {}, 3n() {}})", "ok"},
      {"\"use strict\"; ({ 01: 1 })",
       "SyntaxError: legacy octal literals are not allowed in strict mode (at 17..19)"},
      {"\"use strict\"; ({ \"\\01\": 1 })",
       "SyntaxError: legacy octal escape sequences are not allowed in strict mode (at 17..22)"},
      {"({ m(a, a) {} })", "SyntaxError: duplicate parameter name is not allowed here (at 14..15)"},
      {"({ get x(a) {} })", "SyntaxError: a getter may not have parameters (at 12..13)"},
      {"({ set x() {} })",
       "SyntaxError: a setter must have exactly one parameter, and no rest parameter (at 11..12)"},
      {"({ set x(...a) {} })",
       "SyntaxError: a setter must have exactly one parameter, and no rest parameter (at 15..16)"},
      {"({#x: 1})", "SyntaxError: expected a property name (at 2..4)"},
      {"\"use strict\"; ({eval = 1} = o)",
       "SyntaxError: 'eval' and 'arguments' may not be assigned in strict mode (at 21..22)"},
      {"({get x() {}, set x(v) {}})", "ok"},
  });
}

TEST(ParserTable, Functions) {
  check({
      {"function f(a, a) {}", "ok"},
      {"function f(a, a) { \"use strict\" }",
       "SyntaxError: duplicate parameter name is not allowed here (at 33..33)"},
      {"function f(a, a = 1) {}",
       "SyntaxError: duplicate parameter name is not allowed here (at 23..23)"},
      {"function f([a], {a}) {}",
       "SyntaxError: duplicate parameter name is not allowed here (at 23..23)"},
      {"function f(a = 1) { \"use strict\" }",
       "SyntaxError: 'use strict' is not allowed in a function with a non-simple parameter list "
       "(at 34..34)"},
      {"function f(...a,) {}", "SyntaxError: expected ')' after parameters (at 15..16)"},
      {"function f(...a = 1) {}", "SyntaxError: expected ')' after parameters (at 16..17)"},
      {"function* g(a = yield) {}",
       "SyntaxError: a function's own parameters may not contain a 'yield' expression (at 23..24)"},
      {"async function f(a = await 1) {}",
       "SyntaxError: a function's own parameters may not contain an 'await' expression (at "
       "30..31)"},
      {"function f() { \"a\"; \"use strict\"; with (o) {} }",
       "SyntaxError: 'with' statements are not allowed in strict mode (at 34..38)"},
      {"(async function await() {})", "SyntaxError: expected '(' before parameters (at 16..21)"},
      {"(function* yield() {})", "SyntaxError: expected '(' before parameters (at 11..16)"},
      {"(function let() {})", "ok"},
      {"\"use strict\"; (function let() {})",
       "SyntaxError: 'let' is a reserved word in strict mode (at 24..27)"},
      {"function f() { return 1; }", "ok"},
  });
}

TEST(ParserTable, Arrows) {
  check({
      {"(a, (b)) => 1", "SyntaxError: expected an identifier in declaration (at 4..5)"},
      {"(a, b) + 1", "ok"},
      {"async (a = await b) => a",
       "SyntaxError: arrow parameters may not contain an 'await' expression (at 20..22)"},
      {"(a = 1) => { \"use strict\" }",
       "SyntaxError: 'use strict' is not allowed in a function with a non-simple parameter list "
       "(at 27..27)"},
      {"async\n(x) => x", "SyntaxError: expected ';' (at 10..12)"},
      {"x\n=> 1", "ok"},
  });
}

TEST(ParserTable, Classes) {
  check({
      {"class A { static = 1 }", "ok"},
      {"class A { static; }", "ok"},
      {"class A { static }", "ok"},
      {"class A { get constructor() {} }",
       "SyntaxError: a class constructor may not be a getter or setter (at 25..26)"},
      {"class A { static get constructor() {} }", "ok"},
      {"class A { \"\\01\"() {} }",
       "SyntaxError: legacy octal escape sequences are not allowed in strict mode (at 10..15)"},
      {"class A { async get x() {} }",
       "SyntaxError: a getter or setter may not be async (at 16..19)"},
      {"class A { *x }", "SyntaxError: a method requires a parameter list (at 13..14)"},
      {"class A { async constructor() {} }",
       "SyntaxError: a class constructor may not be a generator or async (at 27..28)"},
      {"class A { *'constructor'() {} }",
       "SyntaxError: a class constructor may not be a generator or async (at 24..25)"},
      {"class A { 1n() {} }", "ok"},
      {"class A { get 1n() {} }", "ok"},
      {"class A { static { var x; let x; } }",
       "SyntaxError: 'x' is declared both lexically and var-scoped in a class static block (at "
       "35..36)"},
      {"class A { static { let a; const a = 1; } }",
       "SyntaxError: duplicate declaration of 'a' in a class static block (at 41..42)"},
      {"class A { static { return; } }",
       "SyntaxError: a class static block may not contain a 'return' statement (at 29..30)"},
      {"class A { static { arguments; } }",
       "SyntaxError: a class static block may not contain 'arguments' (at 32..33)"},
      {"class A { static { await; } }",
       "SyntaxError: a class static block may not contain the identifier 'await' (at 28..29)"},
      {"class A { static { break; } }",
       "SyntaxError: a 'break' outside a loop or switch in a class static block (at 28..29)"},
      {"class A { static { x: { continue x; } } }",
       "SyntaxError: an undefined 'continue' target 'x' in a class static block (at 40..41)"},
      {"class yield {}", "SyntaxError: 'yield' is a reserved word in strict mode (at 6..11)"},
      {"(class let {})", "SyntaxError: expected '{' to open a class body (at 7..10)"},
      {"class A extends B, C {}", "SyntaxError: expected '{' to open a class body (at 17..18)"},
  });
}

TEST(ParserTable, PrivateNames) {
  check({
      {"class A { m() { return this.#y; } }",
       "SyntaxError: private name #y is not defined in an enclosing class (at 35..35)"},
      {"class C extends f(this.#p) { #p; }",
       "SyntaxError: private name #p is not defined in an enclosing class (at 34..34)"},
      {"this.#x", "SyntaxError: private name #x is not defined in an enclosing class (at 7..7)"},
      {"class A { #x; m() { super.#x; } }",
       "SyntaxError: a private name can not be accessed on 'super' (at 33..33)"},
      {"class A { #a; #a; }", "SyntaxError: duplicate private name #a in class body (at 19..19)"},
      {"class A { #a; get #a() {} }",
       "SyntaxError: duplicate private name #a in class body (at 27..27)"},
      {"class A { get #a() {} set #a(v) {} }", "ok"},
      {"class A { static get #a() {} set #a(v) {} }",
       "SyntaxError: duplicate private name #a in class body (at 43..43)"},
      {"class A { #constructor; }",
       "SyntaxError: a class private name may not be #constructor (at 25..25)"},
      {"class A { x = arguments; }",
       "SyntaxError: a class field initializer may not contain arguments (at 26..26)"},
      {"class A extends B { x = super(); }",
       "SyntaxError: a class field initializer may not contain a 'super' call (at 34..34)"},
      {"class A { constructor() { super(); } }",
       "SyntaxError: only a derived constructor may contain a 'super' call (at 38..38)"},
      {"class A extends B { m() { super(); } }",
       "SyntaxError: only a derived constructor may contain a 'super' call (at 38..38)"},
      {"class A extends B { get x() { return super(); } }",
       "SyntaxError: an accessor may not contain a 'super' call (at 49..49)"},
      {"var \\u0069f;",
       "SyntaxError: 'if' is a reserved word and may not be used as an identifier here (at 4..11)"},
  });
}

TEST(ParserTable, FlowWalk) {
  check({
      {"L: for(;;) (function(){ continue L; })()",
       "SyntaxError: an undefined 'continue' target 'L' (at 37..38)"},
      {"continue;", "SyntaxError: a 'continue' outside a loop (at 9..9)"},
      {"function f() { break; }", "SyntaxError: a 'break' outside a loop or switch (at 23..23)"},
      {"x: x: ;", "SyntaxError: duplicate label 'x' (at 7..7)"},
      {"a: { continue a; }", "SyntaxError: an undefined 'continue' target 'a' (at 18..18)"},
      {"a: { break a; }", "ok"},
      {"break foo;", "SyntaxError: an undefined 'break' target 'foo' (at 10..10)"},
      {"function f() { while (1) { break; } }", "ok"},
  });
}

TEST(ParserTable, Patterns) {
  check({
      {"let [...r,] = x;", "SyntaxError: expected ']' to close an array pattern (at 9..10)"},
      {"let [...r = 1] = x;", "SyntaxError: expected ']' to close an array pattern (at 10..11)"},
      {"let {...{a}} = x;", "SyntaxError: expected a rest binding name (at 8..9)"},
      {"let {...o,} = x;", "SyntaxError: expected '}' to close an object pattern (at 9..10)"},
      {"let {\"s\"} = x;", "SyntaxError: this object-pattern key requires ': target' (at 8..9)"},
      {"let {1n: v} = x;", "ok"},
      {"({...a,} = b)",
       "SyntaxError: a comma may not follow a rest property in an assignment pattern (at 9..10)"},
      {"[(a = 0)] = 1",
       "SyntaxError: invalid assignment target in a destructuring pattern (at 10..11)"},
      {"({a: (b = 0)} = {})",
       "SyntaxError: invalid assignment target in a destructuring pattern (at 14..15)"},
      {"[(a)] = 1; ({a: (b)} = 1); [(a.b)] = 1;", "ok"},
      {"({}) = 1", "SyntaxError: invalid assignment target (at 5..6)"},
      {"[({})] = 1", "SyntaxError: invalid assignment target in a destructuring pattern (at 7..8)"},
      {"let {if} = x;",
       "SyntaxError: 'if' is a reserved word and may not be used as an identifier here (at 7..8)"},
      {"\"use strict\"; let {eval} = x;",
       "SyntaxError: 'eval' may not be used as a binding name in strict mode (at 23..24)"},
      {"let {,} = x;", "SyntaxError: expected a property name in the object pattern (at 5..6)"},
      {"[...a,] = b;",
       "SyntaxError: an elision may not follow a rest element in an assignment pattern (at 8..9)"},
      {"[a?.b] = x;",
       "SyntaxError: invalid assignment target in a destructuring pattern (at 7..8)"},
      {"[f()] = x;", "SyntaxError: invalid assignment target in a destructuring pattern (at 6..7)"},
      {"({m() {}} = o);",
       "SyntaxError: invalid assignment target in a destructuring pattern (at 10..11)"},
      {"({get m() {}} = o);", "SyntaxError: invalid property in an assignment pattern (at 14..15)"},
      {"({...a, b} = o);",
       "SyntaxError: a rest property must be last in an assignment pattern (at 11..12)"},
      {"({...[a]} = o);",
       "SyntaxError: a `...` rest target may not be a destructuring pattern (at 10..11)"},
      {"\"use strict\"; [eval] = x;",
       "SyntaxError: 'eval' and 'arguments' may not be assigned in strict mode (at 21..22)"},
  });
}

TEST(ParserTable, RulingsOperators) {
  check({
      {"return;", "SyntaxError: a 'return' statement outside a function (at 0..6)"},
      {"-2 ** 2", "SyntaxError: a unary operator before '**' needs parentheses (at 3..5)"},
      {"(-2) ** 2", "ok"},
      {"2 ** -2", "ok"},
      {"typeof x ** 2", "SyntaxError: a unary operator before '**' needs parentheses (at 9..11)"},
      {"a * -b ** c", "SyntaxError: a unary operator before '**' needs parentheses (at 7..9)"},
      {"async function f() { await x ** 2; }",
       "SyntaxError: a unary operator before '**' needs parentheses (at 29..31)"},
      {"a ?? b || c",
       "SyntaxError: '??' may not be mixed with '||' or '&&' without parentheses (at 2..4)"},
      {"a || b ?? c",
       "SyntaxError: '??' may not be mixed with '||' or '&&' without parentheses (at 7..9)"},
      {"a && b ?? c",
       "SyntaxError: '??' may not be mixed with '||' or '&&' without parentheses (at 7..9)"},
      {"(a || b) ?? c", "ok"},
      {"a ?? (b && c)", "ok"},
      {"new a?.b()", "SyntaxError: an optional chain may not follow a 'new' expression (at 5..7)"},
      {"new a()?.b", "ok"},
      {"new new a()?.b",
       "SyntaxError: an optional chain may not follow a 'new' expression (at 11..13)"},
  });
}

// The steps a parse reports are the least ceiling it passes under: one fewer refuses it
// with the step Fatal. Tokens read ahead (an arrow's look-ahead, a template's pieces) count.
TEST(ParseBudget, ReportedStepsAreTheLeastCeilingThatPasses) {
  for (const char* src : {"1 + 1;", "let f = (a, [b]) => a + b; f((1), ((2)));", "`a${(b)}c${d}`;",
                          "x = ((((1))));", "for (let i of [(1)]) {}"}) {
    parser::ParseBudget free;
    ASSERT_TRUE(parser::Parser::parse_program(src, free)) << src;
    parser::ParseBudget exact{.max_steps = free.steps};
    EXPECT_TRUE(parser::Parser::parse_program(src, exact)) << src;
    EXPECT_EQ(exact.steps, free.steps) << src;
    parser::ParseBudget fewer{.max_steps = free.steps - 1};
    auto r = parser::Parser::parse_program(src, fewer);
    ASSERT_FALSE(r) << src;
    EXPECT_EQ(r.error().display(), std::string("Fatal: ") + kStepLimitText) << src;
  }
  // Parentheses are read twice (the look-ahead for an arrow scans to the closing one).
  parser::ParseBudget flat, nested;
  ASSERT_TRUE(parser::Parser::parse_program("x = 1;", flat));
  ASSERT_TRUE(parser::Parser::parse_program("x = (((1)));", nested));
  EXPECT_GE(nested.steps, flat.steps + 12 * parser::ParseBudget::kStepsPerToken);
}

// A parse into a run's meter counts the tree and the tables of the parser, its checks and
// the resolver there from the first token: a source whose parse needs more than the meter's
// limit, or than the budget the meter shares, ends with the memory Fatal at the allocation
// that would pass it, and gives back what it took. With room the same source parses, and its
// tree stays counted until the program goes.
TEST(ParseBudget, MeterEndsAParseBeforeItPassesTheLimit) {
  const std::string memory_fatal = std::string("Fatal: ") + memory::kMemoryLimitText;
  // Shapes whose cost lies in different places: nodes, the arrow look-ahead's memo,
  // parenthesised literals, declarations checked and resolved by name, string texts.
  struct Shape {
    const char* name;
    std::string (*unit)(uint64_t i);
  } shapes[] = {
      {"arrows", [](uint64_t) { return std::string("x=>x;"); }},
      {"nested parentheses", [](uint64_t) { return std::string("((((((((1))))))));"); }},
      {"parenthesised literals", [](uint64_t) { return std::string("({a, b: [c]});(a = 1);"); }},
      {"let names", [](uint64_t i) { return "let a" + std::to_string(i) + ";"; }},
      {"var names in a function",
       [](uint64_t i) {
         return (i == 0 ? std::string("function f() {") : "") + "var a" + std::to_string(i) + ";";
       }},
      {"calls and strings", [](uint64_t) { return std::string("f(g(1), 'a string', [2]);"); }},
  };
  enum class Way { Limit, SharedBudget };
  constexpr uint64_t kRoom = 4u << 20;
  for (const Shape& shape : shapes) {
    std::string source;
    for (uint64_t i = 0; source.size() < (1u << 20); ++i) source += shape.unit(i);
    if (shape.name[0] == 'v') source += "}";
    ASSERT_TRUE(parser::Parser::parse_program(source)) << shape.name;
    for (Way way : {Way::Limit, Way::SharedBudget}) {
      memory::MemoryMeter meter;
      memory::SharedBudget budget(kRoom);
      if (way == Way::Limit) {
        meter.set_limit(kRoom, nullptr);
      } else {
        meter.share(&budget);
      }
      parser::ParseBudget metered{.meter = &meter};
      auto r = parser::Parser::parse_program(source, metered);
      ASSERT_FALSE(r) << shape.name;
      EXPECT_EQ(r.error().display(), memory_fatal) << shape.name;
      EXPECT_LE(meter.used(), kRoom) << shape.name;
      EXPECT_EQ(budget.used(), way == Way::Limit ? 0 : meter.used()) << shape.name;
      // The parse ended at the limit, not at its first token.
      EXPECT_GT(metered.steps, 1000u) << shape.name;
    }
    memory::MemoryMeter roomy;
    roomy.set_limit(1ull << 30, nullptr);
    parser::ParseBudget metered{.meter = &roomy};
    auto r = parser::Parser::parse_program(source, metered);
    ASSERT_TRUE(r) << shape.name;
    EXPECT_GT(roomy.used(), kRoom) << shape.name;
    EXPECT_GE(roomy.used(), r->arena->bytes_reserved()) << shape.name;
  }
}

// A cancel flag set from another thread ends a long parse with the cancelled Fatal, well
// before the parse would finish; a parse cancelled before it begins reads one token.
TEST(ParseBudget, CancelFlagStopsTheParse) {
  const std::string unit = "x = " + std::string(200, '(') + "1" + std::string(200, ')') + ";\n";
  std::string source;
  uint64_t units = 0;
  for (; source.size() + unit.size() <= parser::kMaxSourceBytes / 2; ++units) source += unit;
  // Each unit is at least its 404 tokens, each read once.
  const uint64_t whole_at_least = units * 404 * parser::ParseBudget::kStepsPerToken;
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    cancel.store(true);
  });
  parser::ParseBudget budget{.cancel_flag = &cancel};
  auto r = parser::Parser::parse_program(source, budget);
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), std::string("Fatal: ") + kCancelledText);
  EXPECT_LT(budget.steps, whole_at_least / 2);

  std::atomic<bool> already{true};
  parser::ParseBudget before{.cancel_flag = &already};
  r = parser::Parser::parse_program(source, before);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), std::string("Fatal: ") + kCancelledText);
  EXPECT_EQ(before.steps, parser::ParseBudget::kStepsPerToken);
}

}  // namespace
}  // namespace fenk_js_engine

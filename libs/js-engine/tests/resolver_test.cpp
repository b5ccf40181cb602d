// The resolver's annotations: which identifiers get a position, and which position, for
// the scopes the interpreter builds; and the interpreter's check of those positions.

#include "fenk_js_engine/resolver.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "ast_printer.h"
#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::resolver {
namespace {

using Names = std::vector<std::string>;

/// Every identifier reference of the program in print order, as name@hops:slot, name@g
/// (global) or name@-, with the resolved `var` declarators among them.
Names annotations(const std::string& source) {
  Names out;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(source);
    if (!program) {
      out.push_back("parse error: " + program.error().display());
      return;
    }
    testing::PrintOptions o;
    o.resolutions = true;
    std::string text = testing::print_program(*program, o);
    static const std::regex kAnnotated(R"(([A-Za-z_$][\w$]*)@(\d+:\d+|-|g))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kAnnotated);
         it != std::sregex_iterator(); ++it) {
      out.push_back(it->str());
    }
  });
  return out;
}

struct Case {
  const char* source;
  Names expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(annotations(c.source), c.expected) << c.source;
}

TEST(Resolver, FunctionFramesHoldParametersArgumentsAndDeclarations) {
  check({
      {"let x = 1; x;", {"x@g"}},
      {"function f(a) { return a; }", {"a@0:0"}},
      {"function f(a, b) { return arguments; }", {"arguments@0:2"}},
      {"(a, b) => a + arguments;", {"a@0:0", "arguments@g"}},
      {"function f(arguments) { arguments; }", {"arguments@0:0"}},
      {"function f(a) { if (a) { var v; } let w; v; w; }", {"a@0:0", "w@0:3", "v@0:2", "w@0:3"}},
      {"function f(x) { var x; x; }", {"x@0:0"}},
      {"function f() { l: m: var x; function g() {} class K {} x; g; K; }",
       {"x@0:1", "g@0:2", "K@0:3"}},
      // for-in and for-of bodies add their var names whatever the head declares, as hoisting
      // declares them.
      {"function f(o) { for (let k in o) { var v; } for (const e of o) var w; v; w; }",
       {"k@0:0", "o@1:0", "e@0:0", "o@1:0", "v@0:2", "w@0:3"}},
      {"function f(a) { function g(b) { return a + b; } }", {"a@1:0", "b@0:0"}},
      // A named function expression's name sits in a record of its own, one hop out.
      {"(function g() { g; });", {"g@1:0"}},
      {"(function g(a) { return function () { g = a; }; });", {"g@2:0", "a@1:0"}},
      {"function f(k) { return {[k]: k}; }", {"k@0:0", "k@0:0"}},
  });
}

TEST(Resolver, BlocksLoopsSwitchAndCatchOpenFramesAsTheirRecords) {
  check({
      {"{ x; }", {"x@g"}},
      {"{ let y; y; }", {"y@0:0", "y@0:0"}},
      {"{ l: function f() {} f; }", {"f@g"}},  // a labelled declaration makes no block record
      {"function f() { for (let i = 0; i < 3; i++) { g(i); } }",
       {"i@0:0", "i@0:0", "i@0:0", "g@g", "i@0:0"}},
      // Only a lexical head gives a loop a record: `var` and expression heads add no hop.
      {"function f() { var i; for (i = 0; ;) { i; } }", {"i@0:1", "i@0:1"}},
      {"function f(n) { for (var i = 0, j; i < n; i++) for (j = i; j < n; j++) { let k = j;"
       " k + i; } }",
       {"i@0:2", "i@0:2", "n@0:0", "i@0:2", "j@0:3", "i@0:2", "j@0:3", "n@0:0", "j@0:3", "k@0:0",
        "j@1:3", "k@0:0", "i@1:2"}},
      {"function* g(n) { for (var i = 0; i < n; i++) { yield i; } }",
       {"i@0:2", "i@0:2", "n@0:0", "i@0:2", "i@0:2"}},
      {"function f(o) { for (let k in o) { k; } }", {"k@0:0", "o@1:0", "k@0:0"}},
      {"function f(o) { for (var k in o) { k; } }", {"o@0:0", "k@1:2"}},
      {"function f(o) { for (k of o) { k; } }", {"k@g", "o@0:0", "k@g"}},
      {"function f(d) { for (const {a = d} of d) { a; } }", {"a@0:0", "d@-", "d@1:0", "a@0:0"}},
      {"function f(x) { switch (x) { case 1: let y; y; x; } }",
       {"x@0:0", "y@0:0", "y@0:0", "x@1:0"}},
      {"try {} catch (e) { e; }", {"e@0:0"}},
      {"try {} catch (e) { let z; e; z; }", {"z@0:0", "e@1:0", "z@0:0"}},
      {"try {} catch { let z; z; } finally { let q; q; }", {"z@0:0", "z@0:0", "q@0:0", "q@0:0"}},
      {"function f(d) { try {} catch ({a = d}) { a; } }", {"d@-", "a@0:0"}},
  });
}

TEST(Resolver, DynamicRegionsStayUnresolved) {
  check({
      {"function f(o) { with (o) { o; } }", {"o@0:0", "o@-"}},
      {"function f(o, x) { with (o) { function g() { x; } } }", {"o@0:0", "x@-"}},
      {"function f(a, b = a) { b; }", {"a@-", "b@0:1"}},
      {"function f(a, {[a]: c}) { c; }", {"a@-", "c@0:1"}},
  });
}

TEST(Resolver, GeneratorAndAsyncBodiesResolveLikeOtherBodies) {
  check({
      {"function* g(a) { a; function h(b) { b; } }", {"a@0:0", "b@0:0"}},
      {"async function g(a) { a; }", {"a@0:0"}},
      {"async (a) => a;", {"a@0:0"}},
      {"async function* g(a) { yield await a; }", {"a@0:0"}},
      {"function f(a) { return { *m() { a; }, n() { return a; } }; }", {"a@1:0", "a@1:0"}},
      {"function* g(a) { var s = a + (yield a); s; }", {"s@0:2", "a@0:0", "a@0:0", "s@0:2"}},
      {"function* g(o) { for (let x of o) { yield x; } }", {"x@0:0", "o@1:0", "x@0:0"}},
      {"async function f(o) { for await (const x of o) { x; } }", {"x@0:0", "o@1:0", "x@0:0"}},
      {"function* g(n) { try { yield n; } catch (e) { let t = e; yield t + n; } }",
       {"n@0:0", "t@0:0", "e@1:0", "t@0:0", "n@2:0"}},
      // A lexical head that suspends is rewritten to run partly outside its record: it is
      // looked up by name, nested functions included; the body still resolves.
      {"function* g(o) { for (let x of [o, yield]) x; }", {"x@0:0", "o@-", "x@0:0"}},
      {"async function f(o) { for (const k in await o) k; }", {"k@0:0", "o@-", "k@0:0"}},
      {"function* g(o) { for (const x of [yield, function () { return o; }]) x; }",
       {"x@0:0", "o@-", "x@0:0"}},
      // Without a lexical head the rewrite runs where the head would have.
      {"function* g(o) { var x; for (x of [o, yield]) x; }", {"x@1:2", "o@0:0", "x@1:2"}},
      // A suspension inside a nested function is that function's own.
      {"function* g(o) { for (let x of [function* () { yield o; }]) x; }",
       {"x@0:0", "o@2:0", "x@0:0"}},
  });
}

/// For each arrow of the program in print order, 1 when the resolver marked it call-only.
std::string call_only_arrows(const std::string& source) {
  std::string out;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(source);
    if (!program) {
      out = "parse error: " + program.error().display();
      return;
    }
    testing::PrintOptions o;
    o.resolutions = true;
    std::string text = testing::print_program(*program, o);
    for (size_t at = text.find("(Arrow"); at != std::string::npos;
         at = text.find("(Arrow", at + 1)) {
      size_t end = text.find('(', at + 1);
      out += text.substr(at, end - at).find(" call-only") != std::string::npos ? '1' : '0';
    }
  });
  return out;
}

// An arrow initialising a `let` or `const` whose binding is only ever called is marked
// call-only; any other read of the binding (anywhere, by name included), any other
// declaration kind or position, a suspendable body or a dynamic region leaves it unmarked.
TEST(Resolver, CallOnlyArrows) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"{ const f = (x) => x; f(1); f?.(2); }", "1"},
      {"function g() { let f = () => 1; return f() + (() => f())(); }", "10"},
      {"for (let i = 0; i < 3; i++) { const f = () => i, h = () => f; h()(); }", "01"},
      {"for (let f = () => 1, i = 0; i < 3; i++) f();", "0"},
      {"{ const f = () => 1; typeof f; }", "0"},
      {"{ const f = () => 1; f.call(); }", "0"},
      {"{ const f = () => 1; (0, f)(); }", "0"},
      {"{ const f = () => 1; new f(); }", "0"},
      {"{ const f = () => 1; f`x`; }", "0"},
      {"{ let f = () => 1; f = null; }", "0"},
      {"{ const f = () => 1; [f]; }", "0"},
      {"{ const f = () => 1; function g() { return f; } }", "0"},
      {"{ const f = () => 1; with ({}) { f(); } }", "0"},
      {"{ const f = () => 1; try {} catch ({ x = f }) {} }", "0"},
      {"{ const f = () => 1; class C { [f]() {} } }", "0"},
      {"{ var f = () => 1; f(); }", "0"},
      {"const f = () => 1; f();", "0"},
      {"{ const f = async () => 1; f(); }", "0"},
      {"{ const f = (() => 1); f(); }", "1"},
      {"function* g() { const f = () => 1; f(); }", "0"},
      {"async function g() { const f = () => 1; f(); }", "0"},
      {"function* g() { function h() { const f = () => 1; f(); } }", "1"},
  };
  for (const auto& [source, expected] : cases)
    EXPECT_EQ(call_only_arrows(source), expected) << source;
}

TEST(Resolver, ClassScopes) {
  check({
      {"function f() { class C { m() { return C; } } }", {"C@1:0"}},
      {"function f(C) { (class C extends C {}); }", {"C@0:0"}},
      {"function f(C) { (class extends C { m() { return C; } }); }", {"C@0:0", "C@1:0"}},
      {"function f(a) { class K { [a] = a; static { a; } static [a]() {} m() { return a; } "
       "get [a]() { return a; } } }",
       {"a@-", "a@-", "a@-", "a@-", "a@2:0", "a@-", "a@2:0"}},
      {"function f(a) { class K { get x() { return a; } constructor(b) { b; a; } } }",
       {"a@2:0", "b@0:0", "a@2:0"}},
  });
}

TEST(Resolver, GlobalIdentifiersAndVarStores) {
  check({
      {"var a = 1; a; b;", {"a@g", "b@g"}},
      {"function f() { var x = 1; { let y = 2; var z = y; } return x + z + q; }",
       {"x@0:1", "y@0:0", "z@1:2", "y@0:0", "x@0:1", "z@0:2", "q@g"}},
      {"function f() { var u; var w = u; }", {"w@0:2", "u@0:1"}},
      {"function f(e) { try {} catch (e) { var e = 1; } }", {"e@0:0"}},
      {"function f(o) { with (o) { var w = 1; w; } return w; }", {"o@0:0", "w@-", "w@0:2"}},
      {"function f(a = b) { var c = a; }", {"b@-", "c@0:2", "a@0:0"}},
      {"(function g() { var g = 1; });", {"g@0:1"}},
  });
}

TEST(Resolver, LargeScopesResolveByIndex) {
  std::string src = "function f() {";
  for (int i = 0; i < 20000; ++i) src += " let v" + std::to_string(i) + ";";
  src += " v19999; v0; v10000; v20000; }";
  // Each declarator is placed too, then the four references.
  Names got = annotations(src);
  ASSERT_EQ(got.size(), 20004u);
  EXPECT_EQ(got[19999], "v19999@0:20000");
  EXPECT_EQ(Names(got.end() - 4, got.end()),
            (Names{"v19999@0:20000", "v0@0:1", "v10000@0:10001", "v20000@g"}));
}

TEST(Resolver, HelperListsKeepFirstOccurrences) {
  run_on_engine_thread([] {
    auto p = parser::Parser::parse_program(
        "let a, b; const [c, a2] = x; function g() {} class K {} var v; l: var z;");
    ASSERT_TRUE(p);
    std::vector<std::string_view> lex;
    collect_lexical(p->body, lex);
    EXPECT_EQ(lex, (std::vector<std::string_view>{"a", "b", "c", "a2", "g", "K"}));
    auto q = parser::Parser::parse_program(
        "if (x) { var a; } else for (var b in y) { try { var c; } catch { var a, d; } }");
    ASSERT_TRUE(q);
    std::vector<std::string_view> vars{"d"};
    hoist_var_only_stmt_names(*q->body[0], vars);
    EXPECT_EQ(vars, (std::vector<std::string_view>{"d", "a", "b", "c"}));
    std::vector<std::string_view> list{"x"};
    push_unique(list, "x");
    push_unique(list, "y");
    EXPECT_EQ(list, (std::vector<std::string_view>{"x", "y"}));
  });
}

}  // namespace
}  // namespace fenk_js_engine::resolver

namespace fenk_js_engine::interpreter {
namespace {

/// Runs `source` with the check on; `corrupt` may rewrite the first annotation first.
std::string run_checked(const std::string& source, bool verify, int hops_delta = 0,
                        int slot_delta = 0) {
  std::string out;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(source);
    if (!program) {
      out = program.error().display();
      return;
    }
    if (hops_delta != 0 || slot_delta != 0) {
      // Find the last resolved identifier statement's annotation and shift it.
      std::function<void(const ast::Stmt&)> walk = [&](const ast::Stmt& s) {
        if (auto* b = s.get_if<ast::Stmt::Block>()) {
          for (const ast::Stmt* c : b->body) walk(*c);
        } else if (auto* e = s.get_if<ast::Stmt::Expression>()) {
          if (auto* id = e->expr->get_if<ast::Expr::Ident>()) {
            auto& r = const_cast<ast::Resolution&>(id->resolved);
            if (r.resolved != 0) {
              r.hops += hops_delta;
              r.slot += slot_delta;
            }
          }
        }
      };
      for (const ast::Stmt* s : program->body) walk(*s);
    }
    Interpreter in;
    in.verify_resolution = verify;
    auto r = in.run(*program);
    out = r ? r->to_js_string() : r.error().display();
  });
  return out;
}

TEST(VerifyResolution, ResolvedAccessesAgreeWithLookupByName) {
  EXPECT_EQ(run_checked("{ let a = 1; { let b = 2; { let c = a + b; c += a; c; } } }", true), "4");
  EXPECT_EQ(run_checked("let r; try { throw 3; } catch (e) { let z = e; { z = z + e; r = z; } } r;",
                        true),
            "6");
  EXPECT_EQ(run_checked("{ let x = 1; { x = 5; } x; }", true), "5");
}

TEST(VerifyResolution, AWrongPositionEndsTheRun) {
  const char* src = "{ let a = 1, b = 2; { let c = 3; a; } }";
  EXPECT_EQ(run_checked(src, true), "1");
  EXPECT_EQ(run_checked(src, true, 0, 1), "Fatal: resolver mismatch: a");
  EXPECT_EQ(run_checked(src, true, -1, 0), "Fatal: resolver mismatch: a");
  EXPECT_EQ(run_checked(src, true, 5, 0), "Fatal: resolver mismatch: a");
  // Off, the position is trusted as it is.
  EXPECT_EQ(run_checked(src, false, 0, 1), "2");
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

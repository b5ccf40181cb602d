// Identifier reads and writes, `var` stores, updates and named property reads and writes that take
// a shortcut
// (a global identifier's remembered binding, a resolved declarator or update target, a name's
// remembered key) must give what lookup by name gives. Each case runs twice: with the resolver
// check on, which makes every access go by name, and off, which lets the shortcuts run; both must
// agree with the expected text. Trees are shared between interpreters, so a few cases run one tree
// in several interpreters whose tables are laid out differently.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"
#include "tree_runs.h"

namespace fenk_js_engine::interpreter {
namespace {

std::string display(const JsResult<JsValue>& r) {
  return r ? r->to_js_string() : r.error().display();
}

/// Runs `scripts` in order in one interpreter; the last script's outcome.
std::string run_scripts(const std::vector<std::string>& scripts, bool verify) {
  std::string out;
  run_on_engine_thread([&] {
    // The trees outlive the interpreter: later scripts call functions of earlier ones.
    std::vector<ast::Program> programs;
    Interpreter in;
    in.verify_resolution = verify;
    for (const std::string& s : scripts) {
      auto program = parser::Parser::parse_program(s);
      if (!program) {
        out = program.error().display();
        return;
      }
      programs.push_back(std::move(*program));
      out = display(in.run(programs.back()));
    }
  });
  return out;
}

struct Case {
  std::vector<std::string> scripts;
  const char* expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(run_scripts(c.scripts, false), c.expected) << c.scripts.back();
    EXPECT_EQ(run_scripts(c.scripts, true), c.expected) << c.scripts.back() << " (checked)";
  }
}

TEST(GlobalIdentifierReads, FollowTheGlobalRecordAndObjectAsTheyChange) {
  check({
      // Absent, then a plain global property, an accessor, deleted again.
      {{"var log = '';"
        "function read() { return g; }"
        "for (var i = 0; i < 2; i++) { try { read(); } catch (e) { log += e.name[0]; } }"
        "globalThis.g = 1; log += read(); log += read();"
        "Object.defineProperty(globalThis, 'g', {get: function () { return 'A'; },"
        "  configurable: true});"
        "log += read() + read();"
        "delete globalThis.g;"
        "try { read(); } catch (e) { log += e.name[0]; }"
        "log;"},
       "RR11AAR"},
      // A global function declaration, read repeatedly, then overwritten.
      {{"function h() { return 'h'; }"
        "function call() { return h(); }"
        "var log = call() + call(); h = function () { return 'k'; }; log += call() + call();"
        "log;"},
       "hhkk"},
      // A global lexical binding read from a function inside and after its dead zone.
      {{"var log = '';"
        "function read() { return l; }"
        "for (var i = 0; i < 2; i++) { try { read(); } catch (e) { log += e.name[0]; } }"
        "let l = 'L'; log += read() + read(); l = 'M'; log += read();"
        "log;"},
       "RRLLM"},
      // A later script's lexical declaration comes before the global object's property.
      {{"globalThis.y = 1; function g() { return y; } g() + g();", "let y = 5; g() + g();"}, "10"},
      // A `with` around the call does not reach into the function's own scope chain; one
      // inside the function does.
      {{"var v = 'global'; function read() { return v; }"
        "function inner(o) { with (o) { return v; } }"
        "var r = ''; with ({v: 'with'}) { r += read(); } r += inner({v: 'w2'}) + inner({});"
        "r;"},
       "globalw2global"},
      // A strict function reading a name that only the global object has.
      {{"'use strict'; globalThis.p = 3; function f() { return p * 2; } f() + f();"}, "12"},
      // Global operands of a binary operator: a lexical binding in and after its dead zone,
      // then a later script's lexical binding before a global object property.
      {{"var log = ''; function sum() { return G + 1; }"
        "for (var i = 0; i < 2; i++) { try { sum(); } catch (e) { log += e.name[0]; } }"
        "let G = 1; log += sum() + sum(); G = 5; log += sum(); log;"},
       "RR46"},
      {{"globalThis.y2 = 3; function m() { return y2 * 2 + y2; } m() + m();", "let y2 = 10; m();"},
       "30"},
      // A `var` whose name the global object already has is that property, with its getter
      // and setter once it becomes an accessor, from every kind of read and write.
      {{"var JSON; var log = '';"
        "Object.defineProperty(globalThis, 'JSON', {get: function () { return 'g'; },"
        "  set: function (v) { log += 's' + v; }, configurable: true});"
        "function w(v) { JSON = v; } function r() { return JSON; }"
        "log += r() + r(); JSON = 1; w(2); w(3); JSON += 4; log += JSON + typeof JSON; log;"},
       "ggs1s2s3sg4gstring"},
      // The realm's globals are the global object's properties: writes reach both ways, a
      // deleted one is gone, a redefined one is its accessor; a lexical one only shadows.
      {{"var log = typeof Map; delete globalThis.Map; log += typeof Map;"
        "try { Map; } catch (e) { log += e.name[0]; }"
        "function f() { return Reflect; }"
        "Object.defineProperty(globalThis, 'Reflect', {get: function () { return 1; }});"
        "log += f() + f(); JSON = 2; globalThis.Math = 3; function m() { return Math; }"
        "log + globalThis.JSON + m() + m();"},
       "functionundefinedR2233"},
      {{"let JSON = 1; [JSON, typeof globalThis.JSON].join();"}, "1,object"},
      // `var` of a read-only property keeps its value; a strict initializer is refused.
      {{"var NaN; var Infinity = 3; var undefined = 4; [NaN, Infinity, undefined].join();"},
       "NaN,Infinity,"},
      {{"'use strict'; var Infinity = 3;"},
       "Uncaught TypeError: Cannot assign to read-only property 'Infinity'"},
      // A later script's `var` of an earlier script's global property, data or accessor.
      {{"globalThis.q = 1; Object.defineProperty(globalThis, 'acc',"
        "  {get: function () { return 'a'; }, configurable: true});",
        "var q; var acc = 5; q + acc;"},
       "1a"},
  });
}

TEST(GlobalIdentifierReads, OneTreeInInterpretersWithDifferentGlobalRecords) {
  auto out = run_tree_alternating(
      "var a1 = 1, a2 = 2, a3 = 3, z = 'pre';",
      "var z = typeof z === 'string' ? z + '!' : 'z'; function f() { return z; } f() + f();");
  EXPECT_EQ(out, (std::vector<std::string>{"zz", "pre!pre!", "z!z!"}));
  out = run_tree_alternating(
      "var a1 = 1, a2 = 2, a3 = 3, z = 'pre';",
      "var z = typeof z === 'string' ? z + '!' : 'z'; function f() { return z + z; } f();");
  EXPECT_EQ(out, (std::vector<std::string>{"zz", "pre!pre!", "z!z!"}));
}

TEST(GlobalIdentifierWrites, KeepTheRulesOfAWriteByName) {
  check({
      // A global var written from a function and from a top-level loop, compound and
      // update forms included; the global object sees every value.
      {{"var s = 0; function w(v) { s = v; } for (var i = 0; i < 3; i++) w(i);"
        "var log = s + ':' + globalThis.s;"
        "for (i = 0; i < 5; i++) s = (s + i) % 7;"
        "function f() { s += 2; s++; ++s; s -= 1; s *= 3; } f(); f();"
        "log + ',' + s + ':' + globalThis.s;"},
       "2:2,81:81"},
      // A global function declaration overwritten by assignment.
      {{"function h() {} function w(v) { h = v; } w(4); w(5); h + ':' + globalThis.h;"}, "5:5"},
      // An undeclared name: strict code throws until the global object has the property,
      // sloppy code creates it; once deleted, strict code throws again.
      {{"var log = '';"
        "function st(v) { 'use strict'; u = v; }"
        "function sl(v) { u = v; }"
        "for (var i = 0; i < 2; i++) { try { st(1); } catch (e) { log += e.name[0]; } }"
        "sl(2); sl(3); log += u; st(4); st(5); log += u; delete globalThis.u;"
        "try { st(6); } catch (e) { log += e.name[0]; } log + typeof u;"},
       "RR35Rundefined"},
      // A property only the global object has turns into an accessor, then read-only.
      {{"globalThis.p = 0; var log = ''; function w(v) { p = v; }"
        "function ws(v) { 'use strict'; p = v; }"
        "w(1); w(1); log += p;"
        "Object.defineProperty(globalThis, 'p', {set: function (v) { log += 'S' + v; },"
        "  get: function () { return 'G'; }, configurable: true});"
        "w(2); ws(3); log += p;"
        "Object.defineProperty(globalThis, 'p',"
        "  {value: 'ro', writable: false, configurable: true});"
        "w(4); log += p; try { ws(5); } catch (e) { log += e.name[0]; } log;"},
       "1S2S3GroT"},
      // Global lexical bindings: writes in the dead zone throw, const refuses (also in
      // sloppy code), and neither touches the global object.
      {{"var log = ''; function w(v) { l = v; } function wk() { k = 2; }"
        "for (var i = 0; i < 2; i++) { try { w(1); } catch (e) { log += e.name[0]; } }"
        "let l = 0; w(5); w(6); log += l;"
        "for (i = 0; i < 2; i++) { try { wk(); } catch (e) { log += e.name[0]; } }"
        "const k = 1; for (i = 0; i < 2; i++) { try { wk(); } catch (e) { log += e.name[0]; } }"
        "log + k + typeof globalThis.l;"},
       "RR6RRTT1undefined"},
      // A global `var` is its global object property: a value defined on the property is the
      // binding's, and once read-only every kind of write leaves both alone (strict code
      // throws) — from a function, at top level, by update, by a var initialiser, in a with.
      {{"var x = 1; var log = '';"
        "function w(v) { x = v; } function ws(v) { 'use strict'; x = v; }"
        "Object.defineProperty(globalThis, 'x', {value: 7, writable: false});"
        "log += x; w(2); w(3); log += x; x = 4; x++; x += 1; var x = 5; log += x;"
        "with ({}) { x = 6; } log += x;"
        "for (var i = 0; i < 2; i++) { try { ws(8); } catch (e) { log += e.name[0]; } }"
        "log + ':' + x + globalThis.x;"},
       "7777TT:77"},
      // A global `let` shadowing a property of the global object is not that property:
      // its writes leave the property alone.
      {{"globalThis.y = 'prop';",
        "let y = 1; function w(v) { y = v; } w(2); w(3); y += 1;"
        "y + ':' + globalThis.y;"},
       "4:prop"},
      // A `with` around the call does not catch the function's writes; one inside does.
      {{"var v = 0; function w(x) { v = x; } var o = {v: 'o'};"
        "with (o) { w(1); w(2); v = 'in'; }"
        "function inner(ob, x) { with (ob) { v = x; v++; } }"
        "var log = o.v + ':' + v; inner(o, 3); inner({}, 5); inner(o, 7);"
        "log + ',' + o.v + ':' + v;"},
       "in:2,8:6"},
  });
}

TEST(GlobalIdentifierWrites, OneTreeInInterpretersWithDifferentGlobalRecords) {
  auto out =
      run_tree_alternating("var a1 = 1, a2 = 2, a3 = 3, z = 'pre';",
                           "var z; function f(v) { z = v; z += 1; } f(1); f(2);"
                           "z + ':' + globalThis.z + ':' + (typeof a1 === 'number' ? a1 : '-');");
  EXPECT_EQ(out, (std::vector<std::string>{"3:3:-", "3:3:1", "3:3:-"}));
}

TEST(VarStores, GoToTheBindingThatLookupByNameFinds) {
  check({
      // The catch parameter takes the store of a same-named var in its clause.
      {{"function f() { try { throw 1; } catch (e) { var e = 2; } return e; } String(f());"},
       "undefined"},
      {{"function f() { var r; try { throw 1; } catch (e) { var e = 2; r = e; } return r; } f();"},
       "2"},
      // A var that repeats a parameter, in a nested block and in a loop head.
      {{"function f(a) { { var a = a + 1; } for (var i = 0, j = a; i < 2; i++) { var k = i; }"
        " return a + j + k; } f(1);"},
       "5"},
      // A var stored from inside blocks and loop bodies that have records of their own.
      {{"function f() { { let t = 1; var a = t + 1; } for (let i = 0; i < 3; i++) {"
        " var k = i + a; } var s = 'x'; var s2 = s; s += 'y'; return a + ':' + k + s + s2; } f();"},
       "2:4xyx"},
      // A named function expression's var of its own name shadows the name.
      {{"(function g() { var g = 3; return g; })();"}, "3"},
      // A var inside `with` stores into the object when it has the name.
      {{"function f() { var o = {x: 1}; with (o) { var x = 2; } return o.x + ':' + x; } f();"},
       "2:undefined"},
      // A closure reads what the var stored.
      {{"function f() { var k = 1; function g() { return k; } var k = 2; return g(); } f();"}, "2"},
      // Global code still mirrors the global object.
      {{"var top = 4; globalThis.top;"}, "4"},
  });
}

TEST(UpdateExpressions, TakeTheGeneralPathUnlessTheBindingHoldsANumber) {
  check({
      {{"function f() { var i = 1.5; var a = i++; var b = ++i; var c = i--; var d = --i;"
        " return a + ',' + b + ',' + c + ',' + d + ',' + i; } f();"},
       "1.5,3.5,3.5,1.5,1.5"},
      {{"function f() { var s = '5'; s++; var b = 1n; b++;"
        " var o = {valueOf: function () { return 7; }}; o--; var u; u++;"
        " return typeof s + s + ':' + b + ':' + o + ':' + u; } f();"},
       "number6:2:6:NaN"},
      {{"function f() { const c = 1; try { c++; } catch (e) { return e.name + c; } } f();"},
       "TypeError1"},
      {{"function f() { var r; try { t++; } catch (e) { r = e.name; } let t = 1; t++;"
        " return r + t; } f();"},
       "ReferenceError2"},
      {{"var g = 1; function f() { g++; ++g; return g + globalThis.g; } f();"}, "6"},
      {{"function f() { var i = 0; var o = {i: 10}; with (o) { i++; } return i + ':' + o.i; }"
        " f();"},
       "0:11"},
      {{"function f() { var n = 0; function inc() { return n++; } inc(); inc(); return n; } f();"},
       "2"},
  });
}

TEST(BinaryOperators, NumberOperandsKeepTheirEdgeCases) {
  check({
      {{"var n = 0 / 0; '' + (n < 1) + (n >= n) + (n === n) + (n !== n) + (-0 === 0) +"
        " (1 / (-0 + -0)) + (0.1 + 0.2) + (2 - 3) + (1.5 * -2) + (3 <= 3) + (4 > 5);"},
       "falsefalsefalsetruetrue-Infinity0.30000000000000004-1-3truefalse"},
      {{"'' + (1 + '1') + ('2' * 3) + (1 < '10') + ('1' === 1) + (null + 1) + (2n > 1);"},
       "116truefalse1true"},
  });
}

TEST(BinaryOperators, NumberPathsAgreeWithTheConversionPath) {
  // The fixture computes every operator over a table of Numbers both directly and through
  // valueOf objects; here it also runs with the local-binding shortcuts on.
  std::ifstream file(std::filesystem::path(TARV_SOURCE_DIR) /
                     "libs/js-engine/tests/js/number_operator_paths.js");
  std::stringstream text;
  text << file.rdbuf();
  std::string source = text.str();
  const std::string prefix = "// result: ";
  ASSERT_EQ(source.rfind(prefix, 0), 0u);
  std::string expected = source.substr(prefix.size(), source.find('\n') - prefix.size());
  EXPECT_EQ(run_scripts({source}, false), expected);
  EXPECT_EQ(run_scripts({source}, true), expected);
}

TEST(BinaryOperators, IdentifierOperandsKeepTheRulesOfAReadByName) {
  check({
      {{"function f() { try { return t + 1; } catch (e) { return e.name; } let t = 1; } f();"},
       "ReferenceError"},
      {{"function f() { var x = 1; with ({x: 2}) { return x * 3 + x; } } f();"}, "8"},
      {{"Object.defineProperty(globalThis, 'gv', {get: function () { return 4; }});"
        " function f() { return gv * 2 - gv; } f();"},
       "4"},
      {{"function f() { try { return nope - 1; } catch (e) { return e.name; } } f();"},
       "ReferenceError"},
      {{"function f(a) { var b = 2; function g() { return a % b + a / b; } return g(); }"
        " f(-5);"},
       "-3.5"},
  });
}

TEST(CompoundAssignments, ToALocalNumberKeepTheGeneralOrder) {
  check({
      // The old value is read before the right side runs, whatever that side writes.
      {{"function f() { var x = 5; x -= {valueOf: function () { x = 100; return 1; }};"
        " return x; } f();"},
       "4"},
      {{"function f() { var x = 5; function g() { x = 50; return 2; } x *= g(); return x; }"
        " f();"},
       "10"},
      // A right side that makes many records (the binding is found again afterwards).
      {{"function f() { var x = 1; var keep = [];"
        " function deep(n) { var a = n; keep.push(function () { return a; });"
        " return n === 0 ? 0 : deep(n - 1); } x += deep(300) + 1; x |= deep(300) + 4;"
        " return x + ':' + keep.length; } f();"},
       "6:602"},
      {{"function f() { try { t += 1; } catch (e) { return e.name; } let t = 1; } f();"},
       "ReferenceError"},
      {{"function f() { const c = 1; try { c += 1; } catch (e) { return e.name + c; } } f();"},
       "TypeError1"},
      {{"function f() { var s = 1; s += 'a'; s += 2; var n = 7; n %= {valueOf: function () {"
        " return 4; }}; n <<= '2'; return s + ':' + n; } f();"},
       "1a2:12"},
      {{"function f() { var b = 1n; b += 2n; b <<= 1n; var n = 1; try { n += 1n; }"
        " catch (e) { return String(b) + e.name + n; } } f();"},
       "6TypeError1"},
      {{"var g = 1; g += 2; g *= 2; g + ':' + globalThis.g;"}, "6:6"},
      {{"function f() { var x = 1; var o = {x: 10}; with (o) { x += 5; } return x + ':' + o.x; }"
        " f();"},
       "1:15"},
      {{"function f() { var n = 0; function add(k) { n += k; n ^= 1; return n; } add(2);"
        " add(3); return n; } f();"},
       "7"},
      {{"(function g() { g += 1; g = 2; return typeof g; })();"}, "function"},
      {{"(function g() { 'use strict'; try { g -= 1; } catch (e) { return e.name; } })();"},
       "TypeError"},
      {{"function f() { var h; h = function () {}; var x = 1; x = (x = 5, x + 1);"
        " return h.name + x; } f();"},
       "h6"},
  });
}

TEST(ElementWrites, ToPlainArraysKeepTheRulesOfTheGeneralWrite) {
  check({
      {{"function f() { var a = []; for (var i = 0; i < 5; i++) a[i] = i * i; a[2] = -1;"
        " return a.join() + ':' + ((a[0] = 5) + (a[9] = 6)) + a.length + (7 in a); } f();"},
       "0,1,-1,9,16:1110false"},
      {{"Object.defineProperty(Array.prototype, '1', {set: function (v) { this.seen = v; },"
        " configurable: true}); var a = [0]; a[1] = 7; var r = a.length + ':' + a.seen;"
        " delete Array.prototype[1]; r;"},
       "1:7"},
      {{"function f() { var a = Object.freeze([1, 2]); a[0] = 9; a[2] = 3;"
        " return a.join() + a.length; } f();"},
       "1,22"},
      {{"function f() { 'use strict'; var a = Object.freeze([1]); try { a[0] = 2; }"
        " catch (e) { return e.name + a[0]; } } f();"},
       "TypeError1"},
      {{"function f() { var a = [1, 2]; Object.defineProperty(a, '0', {writable: false});"
        " a[0] = 5; var log = 0; Object.defineProperty(a, '1', {set: function (v) {"
        " log = v; }}); a[1] = 8; return a[0] + ':' + log; } f();"},
       "1:8"},
      {{"function f() { var a = [1]; Object.defineProperty(a, 'length', {writable: false});"
        " a[1] = 2; var b = Object.preventExtensions([1]); b[1] = 2;"
        " return a.length + ':' + a[1] + ':' + b.length; } f();"},
       "1:undefined:1"},
      {{"function f() { var a = []; a[1.5] = 1; a[-0] = 2; a[-1] = 3; a[4294967295] = 4;"
        " a[NaN] = 5; return a.length + ':' + a['1.5'] + a[0] + a['-1'] + a['4294967295'] +"
        " a.NaN; } f();"},
       "1:12345"},
      {{"function f() { var log = []; var p = new Proxy([], {set: function (t, k, v) {"
        " log.push(k); t[k] = v; return true; }}); p[0] = 1; return log.join() + p.length; }"
        " f();"},
       "01"},
      {{"function f() { 'use strict'; var a = [1]; Object.defineProperty(a, '0', {writable:"
        " false}); try { a[0] = 2; } catch (e) { return e.name + a[0]; } } f();"},
       "TypeError1"},
      {{"function f() { var t = new Int8Array(2); t[0] = 300; t[5] = 1; var o = {}; o[0] = 1;"
        " return t[0] + ':' + t.length + ':' + o[0]; } f();"},
       "44:2:1"},
  });
}

TEST(ForLoops, VarAndExpressionHeadsShareTheEnclosingRecord) {
  check({
      {{"function f() { var fs = []; for (var i = 0; i < 3; i++) fs.push(function () {"
        " return i; }); var gs = []; for (let j = 0; j < 3; j++) gs.push(function () {"
        " return j; }); return fs[0]() + fs[2]() + ':' + (gs[0]() + gs[2]()) + ':' + i; } f();"},
       "6:2:3"},
      {{"function* g(n) { for (var i = 0; i < n; i++) { var f = function () { return i; };"
        " yield i + f(); } for (i = 10; i < 12; i++) yield i; }"
        " var s = ''; for (var v of g(3)) s += v + ','; s;"},
       "0,2,4,10,11,"},
      {{"function f() { var o = {i: 5}; with (o) { for (var i = 0; i < 2; i++) {} }"
        " return o.i + ':' + i; } f();"},
       "2:undefined"},
      {{"function f() { var n = 0; outer: for (var i = 0; i < 4; i++) { for (var j = 0; j < 4;"
        " j++) { if (j > i) continue outer; n += j; } } return n + ':' + i + j; } f();"},
       "10:44"},
  });
}

TEST(NamedPropertyReads, SeeChangesToTheObjectsAndTheirPrototypes) {
  check({
      {{"function P() {} P.prototype.m = 1;"
        "function read(o) { return o.m; }"
        "var o = new P(); var log = '' + read(o) + read(o);"
        "o.m = 2; log += read(o);"
        "delete o.m; log += read(o);"
        "Object.defineProperty(P.prototype, 'm', {get: function () { return 'g'; }});"
        "log += read(o);"
        "Object.setPrototypeOf(o, null); log += read(o);"
        "log += read({m: 'own'}) + read('str') + read(new Proxy({}, {get: function () {"
        "  return 'p'; }}));"
        "log;"},
       "1121gundefinedownundefinedp"},
      // Names that are special on some objects: string length, typed-array numeric keys.
      {{"Object.prototype.Infinity = 'proto';"
        "function inf(o) { return o.Infinity; } function len(o) { return o.length; }"
        "'' + inf({}) + inf(new Uint8Array(2)) + len('abc') + len([1, 2]) + len(new "
        "String('xy'));"},
       "protoundefined322"},
      // A name never used as a key before the read.
      {{"function read(o) { return o.neverSeenBefore; } String(read({})) + read({neverSeenBefore: "
        "1});"},
       "undefined1"},
  });
}

TEST(NamedPropertyReads, OneTreeInInterpretersWithDifferentKeyTables) {
  auto out =
      run_tree_alternating("var k = {k1: 1, k2: 2, k3: 3, k4: 4};",
                           "function get(x) { return x.zq; } get({zq: 'a'}) + get({zq: 'b'});");
  EXPECT_EQ(out, (std::vector<std::string>{"ab", "ab", "ab"}));
}

TEST(NamedPropertyWrites, KeepTheRulesOfAWriteByName) {
  check({
      // One assignment site meets every kind of target in turn: an absent key, an own
      // writable, own read-only, inherited read-only, inherited setter and inherited writable
      // property, an object that is not extensible, an array, a proxy, primitives.
      {{"function put(o, v) { o.k = v; return o; }"
        "function P() {} var p = new P();"
        "var log = [put({}, 1).k, put({k: 0}, 2).k,"
        "  put(Object.defineProperty({}, 'k', {value: 'ro', writable: false}), 3).k,"
        "  put(Object.create(Object.defineProperty({}, 'k', {value: 'pro'})), 4).k,"
        "  put(Object.create({set k(v) { this.seen = v; }}), 5).seen,"
        "  Object.keys(put(Object.create({k: 'w'}), 6)).join(),"
        "  String(put(Object.preventExtensions({}), 7).k), put([], 8).k,"
        "  put(new Proxy({}, {set: function (t, k, v) { t.k = 'trap' + v; return true; }}), 9).k,"
        "  String(put(5, 10).k)].join();"
        "P.prototype.k = 'inherited'; Object.freeze(P.prototype);"
        "log += '|' + put(new P(), 11).k + put(p, 12).k;"
        "log;"},
       "1,2,ro,pro,5,k,undefined,8,trap9,undefined|inheritedinherited"},
      // Names that are special on some objects: array length, string indices and length,
      // typed-array numeric keys, keys that look like indices.
      {{"function len(o, v) { o.length = v; return o.length; }"
        "function inf(o, v) { o.Infinity = v; return o.Infinity; }"
        "function idx(o, v) { o[0] = v; o.x0 = v; return o; }"
        "var s = new String('ab');"
        "[len([1, 2, 3], 1), len(s, 9), len({}, 4), inf(new Uint8Array(2), 5), inf({}, 6),"
        " Object.keys(idx({}, 1)).join(), s[0]].join();"},
       "1,2,4,,6,0,x0,a"},
      // A name never used as a key before the write; the site then writes existing keys.
      {{"function put(o) { o.neverSeenBeforeW = 1; return o; }"
        "var a = put({}); var b = put(a); Object.keys(b).join() + a.neverSeenBeforeW;"},
       "neverSeenBeforeW1"},
      // A site that has appended to fresh objects many times meets keys that later become
      // setters or read-only on a prototype, keys guarded from the start (__proto__), and
      // chains of more than fifteen links with a setter at the far end.
      {{"function P() {} function put(o, v) { o.k = v; return o; }"
        "function put2(o, v) { o.k2 = v; return o; }"
        "for (var i = 0; i < 5; i++) { put(new P(), i); put2(new P(), i); }"
        "var log = '' + put(new P(), 1).k;"
        "Object.defineProperty(P.prototype, 'k', {set: function (v) { this.via = v; },"
        "  configurable: true});"
        "var q = put(new P(), 2); log += ',' + q.via + Object.keys(q).join();"
        "P.prototype.k2 = 'proto'; Object.freeze(P.prototype);"
        "log += ',' + put2(new P(), 3).k2;"
        "function proto(o, p) { o.__proto__ = p; return o; }"
        "log += ',' + (Object.getPrototypeOf(proto({}, P.prototype)) === P.prototype);"
        "var far = {set deep(v) { this.deepSeen = v; }}; var near = far;"
        "for (var j = 0; j < 20; j++) near = Object.create(near);"
        "function deep(o, v) { o.deep = v; o.open = v; return o; }"
        "var d = deep(Object.create(near), 4);"
        "log += ',' + d.deepSeen + Object.keys(d).join();"
        "log;"},
       "1,2via,proto,true,4deepSeen,open"},
      // Strict code throws where sloppy code is refused silently.
      {{"'use strict'; function put(o) { o.k = 1; }"
        "var r = ''; try { put(Object.freeze({k: 0})); } catch (e) { r += e.name; }"
        "try { put(Object.preventExtensions({})); } catch (e) { r += e.name; } r;"},
       "TypeErrorTypeError"},
      // A key no object has yet is appended at once, unless the object is not extensible.
      {{"'use strict'; function put(o, i) { o['fresh' + i] = i; return o; }"
        "var r = ''; try { put(Object.preventExtensions({}), 1); } catch (e) { r += e.name; }"
        "var f = put(Object.create(Object.freeze({})), 2); r += f.fresh2 + Object.keys(f);"
        "var s = put(new String('ab'), 3); r + s.fresh3 + s.length;"},
       "TypeError2fresh232"},
  });
}

TEST(NamedPropertyWrites, OneTreeInInterpretersWithDifferentKeyTables) {
  auto out = run_tree_alternating(
      "var k = {k1: 1, k2: 2, k3: 3, k4: 4};",
      "function put(x, v) { x.zw = v; return x; } var o = put({}, 'a'); put(o, 'b').zw + "
      "Object.keys(put({zw: 0}, 'c')).join() + put({}, 'd').zw;");
  EXPECT_EQ(out, (std::vector<std::string>{"bzwd", "bzwd", "bzwd"}));
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

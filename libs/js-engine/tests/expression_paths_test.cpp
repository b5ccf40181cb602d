// Expressions that take a shortcut: binary operators on two leaves read in place, element reads
// of plain Arrays held by a leaf binding, and the tests of `if`, loops and conditionals answered
// as booleans without building a value. Each shortcut must give what the general path gives,
// charge the same steps and stop at the same point under every step ceiling. The leaf and
// element shortcuts step aside when the resolver check is on (every identifier is then read by
// name) and the direct member accesses are off, so each case runs both ways; a test is compared
// with the same expression evaluated as a statement of its own, which takes the general path.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {
namespace {

struct Outcome {
  std::string text;
  uint64_t steps = 0;
};

Outcome run_script(const std::string& source, bool verify, uint64_t max_steps = 0) {
  Outcome out;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(source);
    if (!program) {
      out.text = program.error().display();
      return;
    }
    Interpreter in;
    in.verify_resolution = verify;
    in.plain_member_access = !verify;
    if (max_steps != 0) in.max_steps = max_steps;
    auto r = in.run(*program);
    out.text = r ? r->to_js_string() : r.error().display();
    out.steps = in.steps;
  });
  return out;
}

struct Case {
  const char* source;
  const char* expected;
};

// Both runs give the expected text with the same steps, and the same text under every step
// ceiling below their total (sampled for long runs).
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Outcome direct = run_script(c.source, false);
    Outcome checked = run_script(c.source, true);
    EXPECT_EQ(direct.text, c.expected) << c.source;
    EXPECT_EQ(checked.text, c.expected) << c.source << " (checked)";
    EXPECT_EQ(direct.steps, checked.steps) << c.source;
    uint64_t stride = direct.steps / 200 + 1;
    for (uint64_t limit = 1; limit < direct.steps; limit += stride) {
      Outcome a = run_script(c.source, false, limit);
      Outcome b = run_script(c.source, true, limit);
      ASSERT_EQ(a.text, b.text) << c.source << " under " << limit << " steps";
      ASSERT_EQ(a.steps, b.steps) << c.source << " under " << limit << " steps";
    }
  }
}

TEST(LeafOperands, KeepTheRulesOfTheGeneralOperators) {
  check({
      // Number leaves of every operator, locals and globals, and the edge cases of %.
      {"var G = 6; function f(a, b) { var r = [a + b, a - b, a * b, a / b, a % b, a ** b,"
       " a & b, a | b, a ^ b, a << b, a >> b, a >>> b, a < b, a > b, a <= b, a >= b,"
       " a == b, a != b, a === b, a !== b, G * a, G % b, 1 / (-G % G), 5.5 % 2];"
       " return r.join(); } f(-7, 2);",
       "-5,-9,-14,-3.5,-1,49,0,-5,-5,-28,-2,1073741822,true,false,true,false,false,true,false,"
       "true,-42,0,-Infinity,1.5"},
      // Leaves that hold no Number take the general operators.
      {"function f() { var s = 'a', n = 1, b = 2n, u, o = {valueOf: function () { return 4; }};"
       " return [s + n, n + s, s < 'b', b + 3n, n + u, o * n, o > n, n == '1', n === '1',"
       " 0 in [5], n instanceof Object].join(); } f();",
       "a1,1a,true,5,NaN,4,true,true,false,true,false"},
      // A global that changes kind between reads, a global getter, a global let in its dead
      // zone, a missing global and a binding inside `with`.
      {"var N = 5; function f() { return N * 2; } var log = [f()]; N = 'x'; log.push(f());"
       " Object.defineProperty(globalThis, 'gg', {get: function () { return 3; },"
       " configurable: true}); function g() { return gg + gg; } log.push(g());"
       " function h() { return late + 1; } try { h(); } catch (e) { log.push(e.name); }"
       " function m() { return missing - 1; } try { m(); } catch (e) { log.push(e.name); }"
       " function w() { var x = 1; with ({x: 10}) { return x + x; } } log.push(w());"
       " let late = 1; log.push(h()); log.join();",
       "10,NaN,6,ReferenceError,ReferenceError,20,2"},
      {"function f() { try { return t * 2; } catch (e) { return e.name; } let t = 1; } f();",
       "ReferenceError"},
  });
}

TEST(ElementReads, OfPlainArraysKeepTheRulesOfTheGeneralRead) {
  check({
      // Present elements, holes with and without an inherited index, keys that are no
      // index, and keys that are no Number.
      {"function f() { var a = [10, , 30]; var i = 1; var log = [a[0], a[i], a[i + 1], a[3],"
       " a[-1], a[1.5], a[-0], a['2'], a[NaN]]; Array.prototype[1] = 'p';"
       " log.push(a[i]); delete Array.prototype[1]; a[-1] = 'neg'; a[1.5] = 'frac';"
       " log.push(a[-1], a[0.5 + 1]); return log.join(); } f();",
       "10,,30,,,,10,30,,p,neg,frac"},
      // A key whose evaluation changes the array or the binding: the object was read first.
      {"function f() { var a = [1, 2]; var b = a; var log = [a[(a = [7, 8], 1)]];"
       " log.push(b[(b.length = 0, 0)]); var c = [1, 2, 3];"
       " log.push(c[(c.pop(), c.pop(), 1)]); return log.join(); } f();",
       "2,,"},
      // Getters and read-only elements, proxies, typed arrays, objects with index keys,
      // strings, arguments objects and a global Array.
      {"var G = [4, 5]; function f(x) { var a = [1, 2];"
       " Object.defineProperty(a, '1', {get: function () { return 'g'; }});"
       " var p = new Proxy([1], {get: function (t, k) { return 'trap' + k; }});"
       " var t = new Int16Array([3]); var o = {0: 'o'}; var s = 'str'; var k = 0;"
       " var fz = Object.freeze([9]);"
       " return [a[k + 1], p[k], t[k], o[k], s[k], arguments[k], G[k + 1], fz[k]].join(); }"
       " f('arg');",
       "g,trap0,3,o,s,arg,5,9"},
      // Two-level reads and reads inside `with` and before a binding's initialisation.
      {"function f() { var m = [[1, 2], [3, 4]]; var i = 1, j = 0; var r = m[i][j] + m[j][i];"
       " var a = [5]; with ({a: [6]}) { r += a[0]; } try { r += z[0]; } catch (e) {"
       " r += e.name; } let z = [1]; return r; } f();",
       "11ReferenceError"},
  });
}

TEST(ElementUpdates, OfPlainArraysKeepTheRulesOfTheReference) {
  check({
      // Every operator on present elements, holes read through the prototype, a key that is
      // no index, strings and BigInts.
      {"function f() { var a = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12], i = 0;"
       " a[i] += 1; a[i + 1] -= 5; a[2] *= 2; a[3] /= 8; a[4] %= 3; a[5] **= 2; a[6] <<= 2;"
       " a[7] >>= 1; a[8] >>>= 1; a[9] &= 3; a[10] |= 4; a[11] ^= 1; var h = [1, , 3];"
       " h[1] += 1; Array.prototype[4] = 5; var p = [0, 0, 0, 0, , 0]; p[4] += 1;"
       " delete Array.prototype[4]; var s = ['a']; s[0] += 'b'; s[0] += 1;"
       " var b = [1n]; b[0] += 2n; var o = [1]; o['0'] += 2; o[0.5] += 1;"
       " return [a.join(), h.join(), p.join(), Object.keys(p).length, s[0], String(b[0]),"
       " o[0], o[0.5]].join('|'); } f();",
       "2,-3,6,0.5,2,36,28,4,4,2,15,13|1,NaN,3|0,0,0,0,6,0|6|ab1|3|3|NaN"},
      // A right side that changes the array, freezes it, replaces the binding or throws;
      // strict code refusing the write.
      {"function f() { var a = [1, 2]; a[0] += (a.length = 0, 5);"
       " var b = [1, 2]; b[1] += (Object.freeze(b), 5);"
       " var c = [1]; var c0 = c; c[0] += (c = [7], 2);"
       " var d = [1]; try { d[0] += (function () { throw new Error('x'); })(); }"
       " catch (e) { d.push(e.message); }"
       " var log = (function () { 'use strict'; var e = [1]; try { e[0] += (Object.freeze(e), 1);"
       " } catch (err) { return err.name + e[0]; } })();"
       " return [a.join(), b.join(), c0.join(), c.join(), d.join(), log].join('|'); } f();",
       "6|1,2|3|7|1,x|TypeError1"},
      // Plain stores through a global binding that changes between them.
      {"var G = [1, 2], K = 1; function w(i) { G[i] = i * 10; G[K] = 'k'; } w(0); w(2);"
       " var first = G.join(); G = Object.freeze([5]); w(0); var second = G.join(); G = 's';"
       " w(0); K = 'x'; G = {}; w(1); first + '|' + second + '|' + G[1] + G.x;",
       "0,k,20|5|10k"},
      // Accessors and read-only elements, proxies, typed arrays and BigInt mixing.
      {"function f() { var a = [1, 2]; var seen = [];"
       " Object.defineProperty(a, '0', {get: function () { return 10; }, set: function (v) {"
       " seen.push(v); }}); a[0] += 1; Object.defineProperty(a, '1', {writable: false});"
       " a[1] += 1; var p = new Proxy([1], {set: function (t, k, v) { seen.push('set' + k + v);"
       " t[k] = v; return true; }}); p[0] += 1; var t = new Uint8Array([250]); t[0] += 10;"
       " var b = [1n]; try { b[0] += 1; } catch (e) { seen.push(e.name); }"
       " return [seen.join(), a[1], p[0], t[0]].join('|'); } f();",
       "11,set02,TypeError|2|2|4"},
  });
}

// `if (E) ; else ;` and `E; ;` evaluate E once and run one empty statement: the test of the
// first must see the same side effects in the same order and charge the same steps as the
// value of the second.
TEST(Tests, AnswerAsTheValueOfTheSameExpression) {
  const char* setup =
      "var log = []; function v(x) { log.push(x); return x; }"
      " var o = {valueOf: function () { log.push('valueOf'); return 2; }};"
      " var s1 = 'ab', s2 = 'a' + 'b', n = NaN, z = -0, obj = {}, big = 2n, u, nl = null;";
  const char* tests[] = {
      "v(1) < v(2)",
      "o < 3",
      "3 <= o",
      "o == 2",
      "o != 2",
      "o === o",
      "s1 === s2",
      "s1 !== s2",
      "s1 < s2",
      "s1 > 'aa'",
      "n == n",
      "n != n",
      "n < 1",
      "z === 0",
      "obj === obj",
      "obj !== {}",
      "big < 3",
      "big == 2",
      "u == nl",
      "u === nl",
      "v(0) && v(1)",
      "v(1) && v(0)",
      "v(0) || v('')",
      "v('') || v('x')",
      "!v(0)",
      "!!v(obj)",
      "!(v(1) < v(2)) || v(3) > v(2) && !v('')",
      "v(u) ?? v(1)",
      "v(0) ?? v(1)",
      "v(1) ? v(0) : v(2)",
      "(v(1), v(0))",
      "typeof u == 'undefined'",
      "1 in [v(5)]",
  };
  for (const char* t : tests) {
    std::string as_test = std::string(setup) + " if (" + t + ") ; else ; log.join();";
    std::string as_value = std::string(setup) + " " + t + "; ; log.join();";
    for (bool verify : {false, true}) {
      Outcome a = run_script(as_test, verify);
      Outcome b = run_script(as_value, verify);
      EXPECT_EQ(a.text, b.text) << t;
      EXPECT_EQ(a.steps, b.steps) << t;
    }
    // The truth value itself: a conditional and a negation agree with Boolean().
    std::string truth =
        std::string(setup) + " [(" + t + ") ? 1 : 0, !(" + t + "), Boolean(" + t + ")].join();";
    Outcome r = run_script(truth, false);
    EXPECT_TRUE(r.text == "1,false,true" || r.text == "0,true,false") << t << ": " << r.text;
  }
}

TEST(Tests, OfLoopsAndConditionalsKeepTheirOrderAndErrors) {
  check({
      {"function f() { var i = 0, n = 0, a = [3, 1, 2]; while (i < a.length && a[i] !== 2) {"
       " n += a[i]; i++; } do { n++; } while (!(n > 6)); for (var j = 0; j < 3 || n < 9; j++)"
       " n++; return n + ':' + i + ':' + j + ':' + (n > 5 ? 'big' : 'small'); } f();",
       "10:2:3:big"},
      {"function f() { var o = {valueOf: function () { throw new Error('boom'); }};"
       " try { if (o < 1) return 'no'; } catch (e) { return e.message; } } f();",
       "boom"},
      {"function f() { try { while (t < 1) {} } catch (e) { return e.name; } let t = 0; } f();",
       "ReferenceError"},
      {"function f() { var x = 1; with ({x: 5}) { if (x > 3 && !(x === 4)) return 'with'; }"
       " return 'local'; } f();",
       "with"},
      {"var k = 0; for (var i = 0; i < 50; i++) { if (i % 3 == 0 || i % 5 === 0) k++; } k;", "23"},
  });
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

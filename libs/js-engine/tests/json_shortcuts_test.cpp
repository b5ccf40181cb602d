// JSON.stringify of ordinary objects by their table's atoms and JSON.parse of plain numbers
// and strings, against what the general paths give: key order, keys deleted, added or
// shadowed while writing, getters, toJSON found, made or hidden during the run, objects with
// internal state, proxies, property lists and replacers; integers at the edge of exactness,
// malformed numbers and strings.

#include <gtest/gtest.h>

#include <string>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"
#include "switched_runs.h"

namespace fenk_js_engine::interpreter {
namespace {

std::string run(const std::string& source) { return run_fresh(source); }

// One table row: a script, and the exact text its final expression must give.
struct Case {
  // Escapes are peeled off in layers. In the row with "esc", four backslashes and an n in C++
  // reach the script as two backslashes and an n, the script's string literal turns that into the
  // JSON escape \n, and JSON.parse makes it a line feed.
  const char* source;
  const char* want;
};

// Keys that are canonical array indices come first in ascending order and the rest keep creation
// order, so '-1' and '01' stay after b and a. The key list is taken before any getter runs: a key
// added meanwhile is not written, and a deleted one is looked up again, giving nothing or, with a
// prototype that has it, "P". toJSON is looked up per value: in the row with made, the getter for
// b installs it after a was entered, so only b's result and z become "T".
TEST(JsonShortcuts, OrdinaryObjectsNumbersAndStrings) {
  // The number rows sit around the limits of a double. Fifteen digits always fit exactly, while
  // 9007199254740993 is 2^53 + 1 and rounds to the even neighbour 9007199254740992. Minus zero
  // needs the division to show itself, since join prints it as 0 but 1 / -0 is -Infinity.
  const Case cases[] = {
      {"JSON.stringify({b: 1, a: [1, {c: 'x'}], 2: 'two', 1: 'one', '-1': 'm', '01': 'z'})",
       "{\"1\":\"one\",\"2\":\"two\",\"b\":1,\"a\":[1,{\"c\":\"x\"}],\"-1\":\"m\",\"01\":\"z\"}"},
      {"var p = {inherited: 1}; var o = Object.create(p); o.own = 2; Object.defineProperty(o, "
       "'hidden', {value: 3, enumerable: false}); JSON.stringify(o)",
       "{\"own\":2}"},
      {"var o = {a: 1, b: 2, c: 3}; Object.defineProperty(o, 'a', {get: function () { delete o.b; "
       "o.d = 4; return 'A'; }, enumerable: true}); JSON.stringify(o)",
       "{\"a\":\"A\",\"c\":3}"},
      {"var P = {b: 'P'}; var o = Object.create(P); Object.defineProperty(o, 'a', {get: function "
       "() { delete o.b; return 1; }, enumerable: true}); o.b = 2; JSON.stringify(o)",
       "{\"a\":1,\"b\":\"P\"}"},
      {"var o = {x: 1}; Object.defineProperty(o, \"g\", {get: function () { return this.x + 1; }, "
       "enumerable: true}); JSON.stringify(o, null, 1).split(\"\\n\").join(\"/\")",
       "{/ \"x\": 1,/ \"g\": 2/}"},
      {"Object.prototype.toJSON = function (k) { return 'k:' + k; }; var s = JSON.stringify({a: "
       "{b: 1}}); delete Object.prototype.toJSON; s",
       "\"k:\""},
      {"var o = {a: {v: 1}}; Object.defineProperty(Object.prototype, 'toJSON', {get: function () { "
       "return undefined; }, configurable: true}); var s = JSON.stringify(o); delete "
       "Object.prototype.toJSON; s",
       "{\"a\":{\"v\":1}}"},
      {"var made = false; var o = {a: {get b() { if (!made) { made = true; Object.prototype.toJSON "
       "= function () { return 'T'; }; } return {c: 1}; }}, z: {y: 1}}; var s = JSON.stringify(o); "
       "delete Object.prototype.toJSON; s",
       "{\"a\":{\"b\":\"T\"},\"z\":\"T\"}"},
      {"JSON.stringify({d: new Date(0), m: new Map([[1, 2]]), n: new Number(3), s: new "
       "String('q'), b: new Boolean(false)})",
       "{\"d\":\"1970-01-01T00:00:00.000Z\",\"m\":{},\"n\":3,\"s\":\"q\",\"b\":false}"},
      {"JSON.stringify(new Proxy({a: 1, b: [2]}, {}))", "{\"a\":1,\"b\":[2]}"},
      {"JSON.stringify({a: 1, b: 2, c: {d: 3}}, ['c', 'a', 'd'])", "{\"c\":{\"d\":3},\"a\":1}"},
      {"JSON.stringify({a: 1, b: 'x'}, function (k, v) { return typeof v === 'number' ? v * 2 : v; "
       "})",
       "{\"a\":2,\"b\":\"x\"}"},
      {"JSON.stringify({u: undefined, f: function () {}, s: Symbol('x'), n: null, i: Infinity, z: "
       "-0})",
       "{\"n\":null,\"i\":null,\"z\":0}"},
      {"var a = []; a.x = 1; JSON.stringify([a, {length: 2, 0: 'a'}])",
       "[[],{\"0\":\"a\",\"length\":2}]"},
      {"[JSON.parse('-0') === 0, 1 / JSON.parse('-0'), JSON.parse('123456789012345'), "
       "JSON.parse('1234567890123456'), JSON.parse('12345678901234567890'), JSON.parse('-42'), "
       "JSON.parse('0'), JSON.parse('1e3'), JSON.parse('2.5'), JSON.parse('-0.0')].join()",
       "true,-Infinity,123456789012345,1234567890123456,12345678901234567000,-42,0,1000,2.5,0"},
      {"[JSON.parse('9007199254740993'), JSON.parse('999999999999999'), "
       "JSON.parse('-999999999999999'), JSON.parse('[1,22,333]').join('+')].join()",
       "9007199254740992,999999999999999,-999999999999999,1+22+333"},
      {"var r = []; ['01', '-', '1.', '.5', '1e', '+1', '- 1', '00'].forEach(function (t) { try { "
       "JSON.parse(t); r.push('ok'); } catch (e) { r.push(e.name); } }); r.join()",
       "SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,"
       "SyntaxError"},
      {"JSON.stringify(JSON.parse('{\"a\":\"plain\",\"b\":\"esc\\\\n\\\\\"q\\\\\" "
       "\\\\u00e9\\\\ud83d\\\\ude00\",\"c\":\"caf\\u00e9\",\"\":\"empty\"}'))",
       "{\"a\":\"plain\",\"b\":\"esc\\n\\\"q\\\" é😀\",\"c\":\"café\",\"\":\"empty\"}"},
      {"var r = []; ['\"abc', '\"a\\u0001b\"', '\"a\\\\x\"', '\"\\\\u12\"', '{\"a\":1,}', '[\"a\" "
       "\"b\"]'].forEach(function (t) { try { JSON.parse(t); r.push('ok'); } catch (e) { "
       "r.push(e.name); } }); r.join()",
       "SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError,SyntaxError"},
      {"JSON.parse('{\"b\": 2, \"a\": 1, \"1\": 0}', function (k, v) { return typeof v === "
       "'number' ? v + 1 : v; }).a",
       "2"},
  };
  // A mismatch prints the script and the loop goes on, so one run reports the failing rows
  // together.
  for (const Case& c : cases) EXPECT_EQ(run(c.source), c.want) << c.source;
}

TEST(JsonShortcuts, QuotedTextAgreesWithEscapingByHand) {
  // Every special character at every position of texts around the eight-byte groups, among
  // plain and non-ASCII characters, against an escaper written in the script.
  const char* source =
      "function esc(s) { var o = '\"'; for (var i = 0; i < s.length; i++) {"
      " var c = s.charAt(i), k = s.charCodeAt(i);"
      " if (c === '\"') o += '\\\\\"'; else if (c === '\\\\') o += '\\\\\\\\';"
      " else if (c === '\\n') o += '\\\\n'; else if (c === '\\t') o += '\\\\t';"
      " else if (c === '\\b') o += '\\\\b'; else if (c === '\\f') o += '\\\\f';"
      " else if (c === '\\r') o += '\\\\r';"
      " else if (k < 32) o += '\\\\u00' + (k < 16 ? '0' : '') + k.toString(16);"
      " else o += c; } return o + '\"'; }"
      "var specials = ['\"', '\\\\', '\\n', '\\u0000', '\\u001f', '\\u0007', '\\t'];"
      "var fills = ['abcdefghijklmnopqrstu', '\\u00e9\\u00e8\\u4e2d\\u00fc\\u00e0x y z ~ \\u007f'];"
      "var bad = 0, n = 0;"
      "for (var f = 0; f < fills.length; f++) for (var len = 0; len <= 20; len++) {"
      " var base = fills[f].slice(0, len); n++; if (JSON.stringify(base) !== esc(base)) bad++;"
      " for (var at = 0; at <= len; at++) for (var k = 0; k < specials.length; k++) {"
      " var t = base.slice(0, at) + specials[k] + base.slice(at); n++;"
      " if (JSON.stringify(t) !== esc(t)) bad++; } }"
      "bad + '/' + n";
  // The second number proves the loops ran in full. Per fill, length len gives one plain text and
  // 7 * (len + 1) with a special inserted; over 0 to 20 that is 21 + 7 * 231 = 1638, and two fills
  // make 3276. The second fill has only 14 characters, so longer lengths repeat texts but still
  // count.
  EXPECT_EQ(run(source), "0/3276");
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

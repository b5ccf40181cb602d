// ArrayBuffer, DataView and the typed arrays through their natives: element conversions of
// every kind, resizable and detached buffers seen from inside conversions and callbacks,
// the DataView accessors in both byte orders, buffer metering, and the step and string
// ceilings of the element loops under small limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

namespace fenk_js_engine::interpreter {
namespace {

struct Limits {
  std::optional<uint64_t> steps{}, buffer_bytes{};
};

// `show(v)` lists an array-like's elements through the property operations, -0 as "-0".
constexpr const char* kPrelude =
    "function show(a) { var s = []; for (var i = 0; i < a.length; i++) {"
    " var x = a[i]; s.push(Object.is(x, -0) ? '-0' : String(x)); } return s.join(); }\n";

std::string run(const std::string& source, Limits limits = {}) {
  std::string out;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(kPrelude + source);
    if (!program) {
      out = program.error().display();
      return;
    }
    Interpreter in;
    if (limits.steps) in.max_steps = *limits.steps;
    if (limits.buffer_bytes) in.max_array_buffer_bytes = *limits.buffer_bytes;
    auto r = in.run(*program);
    out = r ? r->to_js_string() : r.error().display();
  });
  return out;
}

struct Case {
  const char* source;
  const char* want;
};

void check(std::initializer_list<Case> cases, Limits limits = {}, const char* prelude = "") {
  for (const Case& c : cases) {
    EXPECT_EQ(run(std::string(prelude) + c.source, limits), c.want) << c.source;
  }
}

const std::string kFatalSteps = "Fatal: " + std::string(kStepLimitText);
const std::string kFatalBuffers = "Fatal: " + std::string(kArrayBufferLimitText);

TEST(TypedArrayElements, ConversionsOfEveryKindThroughTheNatives) {
  // The same values written by the constructor, by fill, by set, by an element store and
  // by DataView, read back through the property operations.
  const char* numbers = "[-0, NaN, 2 ** 53, 255.5, -1, 65520, 1 / 3]";
  struct Row {
    const char* kind;
    const char* want;
  };
  const Row rows[] = {
      {"Int8Array", "0,0,0,-1,-1,-16,0"},
      {"Uint8Array", "0,0,0,255,255,240,0"},
      {"Uint8ClampedArray", "0,0,255,255,0,255,0"},
      {"Int16Array", "0,0,0,255,-1,-16,0"},
      {"Uint16Array", "0,0,0,255,65535,65520,0"},
      {"Int32Array", "0,0,0,255,-1,65520,0"},
      {"Uint32Array", "0,0,0,255,4294967295,65520,0"},
      {"Float16Array", "-0,NaN,Infinity,255.5,-1,Infinity,0.333251953125"},
      {"Float32Array", "-0,NaN,9007199254740992,255.5,-1,65520,0.3333333432674408"},
      {"Float64Array", "-0,NaN,9007199254740992,255.5,-1,65520,0.3333333333333333"},
  };
  for (const Row& r : rows) {
    std::string k = r.kind;
    std::string src =
        "var v = " + std::string(numbers) + "; var out = [];" + "out.push(show(new " + k +
        "(v)));" + "var f = new " + k + "(v.length); v.forEach((x, i) => f.fill(x, i, i + 1));" +
        "out.push(show(f));" + "var s = new " + k + "(v.length); s.set(v);" + "out.push(show(s));" +
        "var e = new " + k + "(v.length); v.forEach((x, i) => { e[i] = x; }); out.push(show(e));" +
        "var m = new " + k + "(v.length).map((_, i) => v[i]); out.push(show(m));" +
        "out.every(x => x === out[0]) ? out[0] : out.join(' | ');";
    EXPECT_EQ(run(src), r.want) << r.kind;
  }
  check({
      // Float16 rounds ties to even and keeps subnormals.
      {"show(new Float16Array([65519, 2 ** -25, 3 * 2 ** -26, 1 + 2 ** -11, 1 + 3 * 2 ** -11]))",
       "65504,0,5.960464477539063e-8,1,1.001953125"},
      // BigInt kinds wrap around at 64 bits, in both directions.
      {"show(new BigInt64Array([2n ** 63n, -1n, 1n, 2n ** 64n + 5n]))",
       "-9223372036854775808,-1,1,5"},
      {"show(new BigUint64Array([-1n, 2n ** 64n, 1n]))", "18446744073709551615,0,1"},
      {"var b = new BigInt64Array(1); b.fill(2n ** 63n); b[0]", "-9223372036854775808"},
      // The content types do not mix.
      {"try { new BigInt64Array([1]); } catch (e) { e.constructor.name }", "TypeError"},
      {"try { new Float64Array([1n]); } catch (e) { e.constructor.name }", "TypeError"},
      {"try { new Float64Array(1).fill(1n); } catch (e) { e.constructor.name }", "TypeError"},
      {"try { new BigInt64Array(1).set(new Int8Array(1)); } catch (e) { e.message }",
       "cannot set a BigInt typed array from a non-BigInt one (or vice versa)"},
      {"show(new BigUint64Array(['1', true]))", "1,1"},
      // Kinds convert through set and the constructor from another typed array.
      {"show(new Uint8Array(new Float64Array([1.5, -1, 256])))", "1,255,0"},
      {"var f = new Float32Array(2); f.set(new Uint8Array([255, 1])); show(f)", "255,1"},
  });
}

TEST(TypedArrayElements, BlockMovesKeepNaNBits) {
  // Two NaNs with different payloads survive every byte-level move unchanged.
  const char* prelude =
      "var b = new ArrayBuffer(16); var dv = new DataView(b);"
      "dv.setUint32(0, 0x7ff80000 + 1); dv.setUint32(4, 1);"
      "dv.setUint32(8, 0xfff00000); dv.setUint32(12, 3);"
      "var f = new Float64Array(b);"
      "function bits(a) { var d = new DataView(a.buffer, a.byteOffset);"
      " var s = []; for (var i = 0; i < a.length; i++)"
      " s.push(d.getUint32(8 * i).toString(16) + ':' + d.getUint32(8 * i + 4)); return s.join(); "
      "}\n";
  const std::string want = "7ff80001:1,fff00000:3";
  for (const char* op :
       {"bits(f.slice())", "bits(new Float64Array(f))",
        "var g = new Float64Array(2); g.set(f); bits(g)", "bits(f.toReversed().toReversed())",
        "bits(f.reverse().reverse())",
        "var g = new Float64Array(3); g.set(f, 1); bits(g.copyWithin(0, 1).subarray(0, 2))",
        "bits(new Float64Array(b.slice(0)))", "bits(new Float64Array(b.transfer()))",
        "bits(f.with(5 - 6, f[1]).subarray(0, 1)) + ',' + bits(f.subarray(1))"}) {
    EXPECT_EQ(run(std::string(prelude) + op), want) << op;
  }
  // The default sort keeps NaN payloads too, after every number.
  EXPECT_EQ(run(std::string(prelude) +
                "var g = new Float64Array(3); g.set(f); g[2] = -1; bits(g.sort().subarray(1))"),
            want);
}

TEST(TypedArrayElements, NumberKeysReachOnlyValidIndices) {
  // Element reads and writes by a Number key: -0 names element 0; any key that is not an
  // integer below the live length reads undefined, writes nothing and adds no property.
  const char* keys =
      "var keys = [-0, 0.5, -1, NaN, Infinity, -Infinity, 4, 2 ** 32, 1e300, 2 ** -1074, 3];\n";
  check(
      {
          {"var t = new Int16Array([1, 2, 3, 4]); var r = [];"
           " keys.forEach(k => r.push(t[k])); r.join()",
           "1,,,,,,,,,,4"},
          {"var t = new Float64Array(4); keys.forEach((k, i) => { t[k] = i + 0.5; });"
           " show(t) + '|' + Object.getOwnPropertyNames(t).join()",
           "0.5,0,0,10.5|0,1,2,3"},
          {"var t = new Uint8Array(2); t[-0] += 7; t[1]++; t[1.5]++; show(t)", "7,1"},
          {"var t = new BigInt64Array(2); t[1] = 5n; var r = [t[1], t[-0], t[2]];"
           " try { t[0] = 1; } catch (e) { r.push(e.constructor.name); } r.join()",
           "5,0,,TypeError"},
          // A length-tracking view follows its buffer; a fixed one its buffer no longer covers
          // reads and writes nothing.
          {"var rab = new ArrayBuffer(8, {maxByteLength: 16}); var t = new Uint16Array(rab);"
           "var f = new Uint16Array(rab, 2, 2); t[3] = 9; rab.resize(6); t[3] = 1; var r = [t[2],"
           " t[3], f[0]]; rab.resize(4); f[0] = 5; r.push(f[0], t[1], t.length); rab.resize(16);"
           " r.push(t[3], f[1]); r.join()",
           "0,,0,,0,2,0,0"},
          {"var t = new Int32Array([1, 2]); t.buffer.transfer(); t[0] = 3; [t[0], t.length].join()",
           ",0"},
          // A value whose conversion detaches the buffer is not written.
          {"var t = new Float32Array(2); t[1] = { valueOf() { t.buffer.transfer(); return 2; } };"
           " [t.length, t[1]].join()",
           "0,"},
      },
      {}, keys);
  // The integer kinds wrap modulo 2^n on either side of the cast-free range, Uint8Clamped
  // rounds half to even, and the float kinds round.
  const char* values =
      "[2 ** 31, -(2 ** 31) - 1, -(2 ** 31) - 0.5, 2 ** 32 - 0.5, 2 ** 32 + 5, -(2 ** 32) - 3,"
      " 1e20, -1e20, NaN, -Infinity, 2.5, -0.5]";
  struct Row {
    const char* kind;
    const char* want;
  };
  const Row rows[] = {
      {"Int8Array", "0,-1,0,-1,5,-3,0,0,0,0,2,0"},
      {"Uint8Array", "0,255,0,255,5,253,0,0,0,0,2,0"},
      {"Uint8ClampedArray", "255,0,0,255,255,0,255,0,0,0,2,0"},
      {"Int16Array", "0,-1,0,-1,5,-3,0,0,0,0,2,0"},
      {"Uint16Array", "0,65535,0,65535,5,65533,0,0,0,0,2,0"},
      {"Int32Array", "-2147483648,2147483647,-2147483648,-1,5,-3,1661992960,-1661992960,0,0,2,0"},
      {"Uint32Array",
       "2147483648,2147483647,2147483648,4294967295,5,4294967293,1661992960,2632974336,0,0,2,0"},
      {"Float32Array",
       "2147483648,-2147483648,-2147483648,4294967296,4294967296,-4294967296,100000002004087730000,"
       "-100000002004087730000,NaN,-Infinity,2.5,-0.5"},
  };
  for (const Row& r : rows) {
    std::string src = "var v = " + std::string(values) + "; var t = new " + r.kind +
                      "(v.length); for (var i = 0; i < v.length; i++) t[i] = v[i]; show(t)";
    EXPECT_EQ(run(src), r.want) << r.kind;
  }
}

TEST(TypedArrayElements, ElementsAreListedAsEnumerableOwnKeys) {
  // Every listing of enumerable own keys includes the in-bounds elements ahead of stored
  // properties; a detached or out-of-bounds view lists none.
  const char* prelude = "var t = new Int8Array([5, -6, 7]); t.extra = 'x';\n";
  check(
      {
          {"Object.keys(t).join()", "0,1,2,extra"},
          {"Object.values(t).join()", "5,-6,7,x"},
          {"Object.entries(t).join('|')", "0,5|1,-6|2,7|extra,x"},
          {"JSON.stringify(Object.assign({}, t))", "{\"0\":5,\"1\":-6,\"2\":7,\"extra\":\"x\"}"},
          {"JSON.stringify({...t})", "{\"0\":5,\"1\":-6,\"2\":7,\"extra\":\"x\"}"},
          {"var {1: a, ...rest} = t; a + ';' + JSON.stringify(rest)",
           "-6;{\"0\":5,\"2\":7,\"extra\":\"x\"}"},
          {"JSON.stringify(t)", "{\"0\":5,\"1\":-6,\"2\":7,\"extra\":\"x\"}"},
          {"var r = []; for (var k in t) r.push(k); r.join()", "0,1,2,extra"},
          // Shadowing along the chain: an element hides an inherited key of the same name.
          {"var o = Object.create(t); o.own = 1; var r = []; for (var k in o) r.push(k); r.join()",
           "own,0,1,2,extra"},
          {"var p = new Proxy(t, {}); var r = []; for (var k in p) r.push(k); r.join() + ';' +"
           " Object.keys(p).join()",
           "0,1,2,extra;0,1,2,extra"},
          {"t.buffer.transfer(); Object.keys(t).join() + ';' + JSON.stringify(t)",
           "extra;{\"extra\":\"x\"}"},
          {"var rab = new ArrayBuffer(4, {maxByteLength: 8}); var f = new Uint8Array(rab, 0, 4);"
           " var g = new Uint8Array(rab); rab.resize(2); Object.keys(f).length + ',' +"
           " Object.keys(g).join()",
           "0,0,1"},
      },
      {}, prelude);
  // Listing charges a step per element, so a huge array cannot be listed for free.
  EXPECT_EQ(run("Object.keys(new Uint8Array(1 << 20)).length", {.steps = 100'000}), kFatalSteps);
  EXPECT_EQ(run("var n = 0; for (var k in new Uint8Array(1 << 20)) n++; n", {.steps = 100'000}),
            kFatalSteps);
}

// Runs `source` with the resolver's positions checked against lookup by name (every read
// then takes the general path) or not (element reads and writes take their shortcuts), and
// gives the completion value or error with the steps the run counted.
std::pair<std::string, uint64_t> run_counted(const std::string& source, bool verify,
                                             std::optional<uint64_t> max_steps = std::nullopt) {
  std::pair<std::string, uint64_t> out;
  run_on_engine_thread([&] {
    auto program = parser::Parser::parse_program(kPrelude + source);
    if (!program) {
      out.first = program.error().display();
      return;
    }
    Interpreter in;
    in.verify_resolution = verify;
    if (max_steps) in.max_steps = *max_steps;
    auto r = in.run(*program);
    out.first = r ? r->to_js_string() : r.error().display();
    out.second = in.steps;
  });
  return out;
}

TEST(TypedArrayElements, ElementAccessShortcutsMatchTheGeneralPath) {
  // `o[k]` reads and `o[k] = v` writes whose object and key are plain names: each case gives
  // the same value and the same step count whether the names are read from their slots in
  // place or looked up by name, including every case the shortcut hands back.
  const Case cases[] = {
      // Locals, parameters and names one and two functions out.
      {"function f(t, i) { t[i] = t[i] + 1; return t[i]; } f(new Int8Array([4, 5]), 1)", "6"},
      {"function f() { var t = new Float64Array(3), k = 2; return function () {"
       " return function () { t[k] = 1.5; return t[k] * 2; }; }; } f()()()",
       "3"},
      // Global names and lexical globals, a with object that holds the key or the array.
      {"var t = new Uint8Array([7, 8]); var i = 1; t[i] + t[0]", "15"},
      {"function f() { var t = new Int16Array([1, 2]); var i = 0; with ({ i: 1 }) { t[i] = 9;"
       " return t[i] + t[0]; } } f()",
       "10"},
      {"function f() { var t = new Int16Array([1, 2]); var i = 0; with ({ t: [5, 6] }) {"
       " t[i] = 3; return t[i]; } } f()",
       "3"},
      {"let g = new Int32Array([3, 4]); const gi = 1; function f() { g[gi] = g[gi] * 10;"
       " return g[gi]; } f()",
       "40"},
      // Names read before their declaration has run.
      {"function f() { { t[0]; let t = new Int8Array(1); } } try { f() } catch (e) { e.name }",
       "ReferenceError"},
      {"function f() { var t = new Int8Array(1); { t[k] = 1; let k = 0; } } try { f() }"
       " catch (e) { e.name }",
       "ReferenceError"},
      {"function f() { return t[0]; } try { f() } catch (e) { e.message }", "t is not defined"},
      // Objects that are not typed arrays, and keys that are not Numbers.
      {"function f() { var a = [1, 2], s = 'xy', o = { get g() { return 4; } }, k = 'g';"
       " var p = new Proxy({}, { get: (t, key) => 'p' + String(key) }); var i = 1;"
       " return [a[i], s[i], o[k], p[i], p[k]].join(); } f()",
       "2,y,4,p1,pg"},
      {"function f() { var n = null, i = 0; return n[i]; } try { f() } catch (e) { e.name }",
       "TypeError"},
      // Keys that are not valid integer indices; -0; non-canonical numeric strings reach a
      // proxy on the prototype chain, canonical ones never do.
      {"function f() { var t = new Int8Array([1, 2]); var p = new Proxy({}, { get: () => 'P' });"
       " Object.setPrototypeOf(t, p); var ks = [-0, 0.5, NaN, -1, 2, '1', '01', '-0', '1.0',"
       " 'x'], r = []; for (var j = 0; j < ks.length; j++) { var k = ks[j]; t[k] = 5; "
       "r.push(t[k]); }"
       " var q = '02', n = 3; r.push(t[q], t[n]);"
       " return r.join() + '|' + Object.getOwnPropertyNames(t).join(); } f()",
       "5,,,,,5,5,,5,5,P,|0,1,01,1.0,x"},
      // Detached and shrunk buffers, BigInt kinds and Float16.
      {"function f() { var t = new Int32Array([1, 2]), i = 1; t.buffer.transfer(); t[i] = 3;"
       " return [t[i], t.length].join(); } f()",
       ",0"},
      {"function f() { var b = new ArrayBuffer(8, { maxByteLength: 8 }), t = new Uint16Array(b, 0, "
       "4),"
       " i = 3; b.resize(6); t[i] = 1; return [t[i], t[0]].join(); } f()",
       ","},
      {"function f() { var t = new BigInt64Array(2), u = new BigUint64Array(1), i = 1; t[i] = -5n;"
       " u[0] = t[i]; try { t[i] = 1; } catch (e) { return [t[i], u[0], e.name].join(); } } f()",
       "-5,18446744073709551611,TypeError"},
      {"function f() { var t = new Float16Array(2), i = 0; t[i] = 1.00048828125; t[1] = 65520;"
       " return [t[i], t[1]].join(); } f()",
       "1,Infinity"},
      // A stored value whose conversion runs script that detaches the buffer.
      {"function f() { var t = new Float32Array(2), i = 1; t[i] = { valueOf() {"
       " t.buffer.transfer(); return 2; } }; return [t.length, t[i]].join(); } f()",
       "0,"},
      // Keys that are expressions, read from a typed array held by a name: sums, keys out of
      // range or not integers, strings and objects converted by the general path.
      {"function f(t, i) { return [t[i + 1], t[i - 1], t[i + 9], t[i + 0.5], t[-i], t[i + ''],"
       " t['0'], t[{ toString() { return '1'; } }], t[i + 2 ** 53], t[i + NaN]].join(); }"
       " f(new Int16Array([-7, 300]), 0)",
       "300,,,,-7,-7,-7,300,,"},
      // Every number kind through a key expression, and a BigInt kind, which the shortcut
      // leaves to the general path.
      {"function f(i) { var r = [], a = [new Int8Array([-1, -2]), new Uint8Array([1, 255]),"
       " new Uint8ClampedArray([0, 300]), new Int16Array([0, -300]), new Uint16Array([0, 65535]),"
       " new Int32Array([0, -5]), new Uint32Array([0, 4294967295]), new Float16Array([0, 1.5]),"
       " new Float32Array([0, 0.1]), new Float64Array([0, -0.1]), new BigInt64Array([0n, -3n])];"
       " for (var j = 0; j < a.length; j++) { var t = a[j]; r.push(t[i + 1]); } return r.join(); }"
       " f(0)",
       "-2,255,255,-300,65535,-5,4294967295,1.5,0.10000000149011612,-0.1,-3"},
      // The key runs script: the array already read is the one indexed, its buffer checked
      // after the key; a key that throws ends the read.
      {"function f() { var t = new Int8Array([1, 2]), u = new Int8Array([7, 8]);"
       " return [t[(t = u, 1)], t[1]].join(); } f()",
       "2,8"},
      {"function f() { var t = new Int8Array([1, 2]); return [t[(t.buffer.transfer(), 0)],"
       " t.length].join(); } f()",
       ",0"},
      {"function f() { var b = new ArrayBuffer(8, { maxByteLength: 8 }), t = new Uint16Array(b),"
       " o = { get k() { b.resize(4); return 3; } }; return [t[o.k], t[1], t.length].join(); } f()",
       ",0,2"},
      {"function f() { var t = new Int8Array(1); try { return t[(() => { throw new Error('k');"
       " })()]; } catch (e) { return e.message; } } f()",
       "k"},
      // Writes with key expressions, and a value that replaces the array being written.
      {"function f(t, i) { t[i + 1] = 5; t[i + 9] = 6; t[i + 0.5] = 7; t['0'] = 8;"
       " return show(t) + '|' + Object.getOwnPropertyNames(t).join(); } f(new Uint8Array(2), 0)",
       "8,5|0,1"},
      {"function f() { var t = new Int8Array(2), u = t, w = new Int8Array(2), i = 0;"
       " t[i] = (t = w, 9); return show(u) + '|' + show(w); } f()",
       "9,0|0,0"},
      // A plain array and a string behind a name, with a key expression.
      {"function f(a, s, i) { a[i + 1] = 'w'; return [a[i + 1], s[i + 1], a[i + 9]].join(); }"
       " f([1, 2], 'xy', 0)",
       "w,y,"},
  };
  for (const Case& c : cases) {
    auto general = run_counted(c.source, true);
    auto shortcut = run_counted(c.source, false);
    EXPECT_EQ(shortcut.first, c.want) << c.source;
    EXPECT_EQ(general.first, c.want) << c.source;
    EXPECT_EQ(shortcut.second, general.second) << c.source;
  }
}

TEST(TypedArrayElements, ElementAccessShortcutsStopAtTheSameStep) {
  // Under every step ceiling up to the whole run, the shortcuts end with the same outcome
  // after the same number of steps as the general path: the ticks they take together fail
  // one by one, exactly where the general path's would.
  const char* source =
      "function f(t, i) { var s = t[i] + t[i + 1]; t[i] = s; t[i + 1] = t[i] * 2;"
      " return t[i + 1]; } f(new Int32Array([3, 4]), 0)";
  auto whole = run_counted(source, false);
  ASSERT_EQ(whole.first, "14");
  for (uint64_t limit = 1; limit <= whole.second; ++limit) {
    auto general = run_counted(source, true, limit);
    auto shortcut = run_counted(source, false, limit);
    EXPECT_EQ(shortcut.first, general.first) << limit;
    EXPECT_EQ(shortcut.second, general.second) << limit;
  }
  EXPECT_EQ(run_counted(source, false, whole.second - 1).first, kFatalSteps);
}

TEST(TypedArrayResizable, LengthTrackingShrinkingAndDetaching) {
  check({
      {"var rab = new ArrayBuffer(5, {maxByteLength: 16}); var t = new Uint16Array(rab);"
       "var r = [t.length]; rab.resize(8); r.push(t.length); rab.resize(0);"
       "r.push(t.length, t.byteLength, t.byteOffset, t.join()); r.join()",
       "2,4,0,0,0,"},
      {"var rab = new ArrayBuffer(12, {maxByteLength: 16}); var t = new Int32Array(rab, 4, 2);"
       "rab.resize(11); var r = [t.length, t.byteOffset];"
       "try { t.fill(1); } catch (e) { r.push(e.message); }"
       "rab.resize(12); r.push(t.length); r.join('|')",
       "0|0|TypedArray.prototype.fill called on a TypedArray that is out of bounds (detached or "
       "resized buffer)|2"},
      {"var rab = new ArrayBuffer(8, {maxByteLength: 8}); var t = new Uint8Array(rab, 4);"
       "rab.resize(2); try { t.at(0) } catch (e) { e.message }",
       "TypedArray.prototype.at called on a TypedArray that is out of bounds (detached or "
       "resized buffer)"},
      {"var t = new Uint8Array([1, 2]); t.buffer.transfer(); var r = [t.length, t.byteLength,"
       " t.byteOffset, t[0]]; t[0] = 1; r.push(t[0], t.buffer.detached); r.join()",
       "0,0,0,,,true"},
      {"var t = new Uint8Array([1, 2]); t.buffer.transfer(); try { t.toString() } catch (e) "
       "{ e.message }",
       "TypedArray.prototype.toString called on a TypedArray that is out of bounds (detached or "
       "resized buffer)"},
      {"var t = new Uint8Array(2); var it = t.values(); it.next(); t.buffer.transfer();"
       "try { it.next() } catch (e) { e.message }",
       "TypedArray iterator's buffer is out of bounds"},
      {"var t = new Uint8Array(1); var it = t.keys(); it.next(); it.next(); t.buffer.transfer();"
       "it.next().done",
       "true"},
      // Constructing from or setting from an out-of-bounds source makes up no zeros.
      {"var t = new Uint8Array(2); t.buffer.transfer(); try { new Int8Array(t) } catch (e) "
       "{ e.message }",
       "source TypedArray is out of bounds (detached or resized buffer)"},
      {"var rab = new ArrayBuffer(4, {maxByteLength: 4}); var s = new Uint8Array(rab, 0, 4);"
       "rab.resize(2); try { new Uint8Array(4).set(s) } catch (e) { e.message }",
       "TypedArray.prototype.set source TypedArray has a detached buffer"},
      {"var t = new Uint8Array(2); t.buffer.transfer(); show(new Uint8Array(t.buffer))", ""},
  });
}

TEST(TypedArrayResizable, ScriptCodeThatDetachesOrShrinksMidCall) {
  // Each method family with a valueOf, getter or callback that detaches (d) or shrinks (s)
  // the buffer while the method runs; what the method sees afterwards.
  const char* prelude =
      "function rab4() { var b = new ArrayBuffer(4, {maxByteLength: 8});"
      " var t = new Uint8Array(b); t.set([1, 2, 3, 4]); return t; }\n"
      "function d(t, v) { return { valueOf() { t.buffer.transfer(); return v; } }; }\n"
      "function s(t, v) { return { valueOf() { t.buffer.resize(2); return v; } }; }\n"
      "function err(f) { try { return String(f()); } catch (e) { return e.message; } }\n";
  check(
      {
          // Conversions of arguments.
          {"var t = rab4(); err(() => t.fill(9, s(t, 0))) + '|' + show(t)", "9,9|9,9"},
          {"var t = rab4(); err(() => t.fill(9, d(t, 0)))",
           "TypedArray.prototype.fill called on a TypedArray with a detached buffer"},
          {"var t = rab4(); err(() => t.copyWithin(0, s(t, 2))) + '|' + show(t)", "1,2|1,2"},
          {"var t = rab4(); err(() => t.copyWithin(0, d(t, 2)))",
           "TypedArray.prototype.copyWithin called on a TypedArray with a detached buffer"},
          {"var t = rab4(); err(() => show(t.slice(s(t, 0))))", "1,2,0,0"},
          {"var t = rab4(); err(() => t.slice(d(t, 0)))",
           "TypedArray.prototype.slice called on a TypedArray with a detached buffer"},
          {"var t = rab4(); err(() => t.includes(undefined, s(t, 0)))", "true"},
          {"var t = rab4(); err(() => t.indexOf(undefined, d(t, 0)))", "-1"},
          {"var t = rab4(); err(() => t.join({ toString() { t.buffer.transfer(); return '-'; } }))",
           "---"},
          {"var t = rab4(); err(() => t.at(s(t, 3)))", "undefined"},
          {"var t = rab4(); err(() => t.with(s(t, 3), 0))",
           "TypedArray.prototype.with index is out of range"},
          {"var t = rab4(); err(() => show(t.with(0, s(t, 7))))", "7,2,0,0"},
          {"var t = rab4(); var r = t.set([5, 6, s(t, 7), 8]); show(t)", "5,6"},
          {"var t = rab4(); var src = {length: 3, get 0() { t.buffer.transfer(); return 1; }};"
           "err(() => t.set(src))",
           "undefined"},
          {"var t = rab4(); err(() => { Object.defineProperty(t, '0', {value: d(t, 5)}); return"
           " t.length; })",
           "0"},
          // Callbacks.
          {"var t = rab4(); var seen = []; t.forEach((v, i) => { seen.push(v); if (i == 0)"
           " t.buffer.resize(2); }); seen.join()",
           "1,2,,"},
          {"var t = rab4(); var seen = []; t.reduce((a, v, i) => { seen.push(v); if (i == 1)"
           " t.buffer.transfer(); return a; }); seen.join()",
           "2,,"},
          {"var t = rab4(); show(t.map((v, i) => { if (i == 0) t.buffer.resize(2); return v * 10; "
           "}))",
           "10,20,0,0"},
          {"var b = new Float64Array([1, 2, 3]); var r = b.filter((v, i) => { if (i == 0)"
           " b.buffer.transfer(); return true; }); show(r)",
           "1,NaN,NaN"},
          {"var t = rab4(); err(() => t.findLast((v, i) => { if (i == 3) t.buffer.transfer(); "
           "return"
           " v === undefined && i == 0; }) === undefined && t.findLastIndex(() => true))",
           "TypedArray.prototype.findLastIndex called on a TypedArray that is out of bounds "
           "(detached or resized buffer)"},
          {"var t = rab4(); err(() => show(t.sort((a, b) => { t.buffer.resize(2); return b - a; "
           "})))",
           "4,3"},
          {"var t = rab4(); err(() => show(t.sort((a, b) => { t.buffer.detached || "
           "t.buffer.transfer(); return b - a; })))",
           ""},
          {"var t = rab4(); err(() => show(t.toSorted((a, b) => { t.buffer.detached ||"
           " t.buffer.transfer(); return b - a; })))",
           "4,3,2,1"},
          // Species constructors that hand back a view its buffer no longer covers.
          {"var rab = new ArrayBuffer(8, {maxByteLength: 8}); var out = new Uint8Array(rab, 0, 4);"
           "rab.resize(2); var t = new Uint8Array(4); t.constructor = { [Symbol.species]: function "
           "()"
           " { return out; } }; err(() => t.map(x => x))",
           "TypedArray constructor returned an out-of-bounds TypedArray"},
          {"var t = new Uint8Array(4); t.constructor = { [Symbol.species]: function () { var r = "
           "new"
           " Uint8Array(4); r.buffer.transfer(); return r; } }; err(() => t.slice())",
           "TypedArray constructor returned a detached TypedArray"},
      },
      {}, prelude);
}

TEST(DataViewAccessors, TwentyTwoAccessorsInBothByteOrders) {
  struct Row {
    const char* type;
    const char* value;
    const char* big_endian_bytes;  // the bytes setX writes by default
  };
  const Row rows[] = {
      {"Int8", "-2", "fe"},
      {"Uint8", "254", "fe"},
      {"Int16", "-292", "fe dc"},
      {"Uint16", "65244", "fe dc"},
      {"Int32", "-19088744", "fe dc ba 98"},
      {"Uint32", "4275878552", "fe dc ba 98"},
      {"Float16", "-1.5", "be 0"},
      {"Float32", "-1.5", "bf c0 0 0"},
      {"Float64", "-1.5", "bf f8 0 0 0 0 0 0"},
      {"BigInt64", "-81985529216486896n", "fe dc ba 98 76 54 32 10"},
      {"BigUint64", "18364758544493064720n", "fe dc ba 98 76 54 32 10"},
  };
  for (const Row& r : rows) {
    std::string t = r.type;
    // n: the bytes of the kind, one per word of the expected text.
    std::string bytes = r.big_endian_bytes;
    std::string n = std::to_string(std::count(bytes.begin(), bytes.end(), ' ') + 1);
    std::string src =
        "var n = " + n +
        "; var b = new ArrayBuffer(9); var dv = new DataView(b, 1);"
        "var u = new Uint8Array(b, 1);"
        "function hex() { var s = []; for (var i = 0; i < 8; i++) s.push(u[i].toString(16));"
        " return s; }"
        "dv.set" +
        t + "(0, " + r.value + "); var be = hex(); var got1 = dv.get" + t +
        "(0);"
        "u.fill(0); dv.set" +
        t + "(0, " + r.value +
        ", true); var le = hex();"
        "var got2 = dv.get" +
        t +
        "(0, true);"
        "[be.slice(0, n).join(' '), be.slice(n).every(x => x === '0') &&"
        " le.slice(0, n).reverse().join(' ') === be.slice(0, n).join(' '),"
        " String(got1), String(got2)].join('|')";
    std::string value = r.value;
    if (value.back() == 'n') value.pop_back();
    EXPECT_EQ(run(src), std::string(r.big_endian_bytes) + "|true|" + value + "|" + value) << t;
  }
  check({
      {"var dv = new DataView(new ArrayBuffer(4)); dv.setUint16(0, 0x1234);"
       "[dv.getUint16(0), dv.getUint16(0, true), dv.getUint8(0)].join()",
       "4660,13330,18"},
      {"var dv = new DataView(new ArrayBuffer(4)); try { dv.getInt32(1) } catch (e) { e.message }",
       "DataView access is out of bounds"},
      {"var dv = new DataView(new ArrayBuffer(4)); try { dv.getInt8(-1) } catch (e) { e.message }",
       "Invalid index"},
      {"var dv = new DataView(new ArrayBuffer(4)); var n = 0; try { dv.setInt8(99, { valueOf() {"
       " n++; return 1; } }) } catch (e) { e.message + n }",
       "DataView access is out of bounds1"},
      {"var b = new ArrayBuffer(4); var dv = new DataView(b); b.transfer(); var r = [];"
       "try { dv.getInt8(0) } catch (e) { r.push(e.message) }"
       "try { dv.byteLength } catch (e) { r.push(e.message) }"
       "r.push(dv.buffer === b); r.join('|')",
       "DataView access on an out-of-bounds or detached buffer|get DataView.prototype.byteLength "
       "called on an out-of-bounds view|true"},
      {"var rab = new ArrayBuffer(8, {maxByteLength: 16}); var dv = new DataView(rab, 2);"
       "var r = [dv.byteLength]; rab.resize(16); r.push(dv.byteLength); rab.resize(1);"
       "try { dv.getInt8(0) } catch (e) { r.push(e.constructor.name) } rab.resize(4);"
       "r.push(dv.byteLength); r.join()",
       "6,14,TypeError,2"},
      {"try { DataView.prototype.getInt8.call(1, 0) } catch (e) { e.message }",
       "DataView.prototype.get<Type> called on a non-DataView"},
      {"try { DataView.prototype.setInt8.call({}, 0) } catch (e) { e.message }",
       "DataView.prototype.set called on a non-DataView"},
      {"try { new DataView(new ArrayBuffer(4), 5) } catch (e) { e.message }",
       "DataView byteOffset is out of bounds"},
      {"try { new DataView(new ArrayBuffer(4), 2, 3) } catch (e) { e.message }",
       "DataView byteLength is out of bounds"},
      {"try { DataView(new ArrayBuffer(1)) } catch (e) { e.message }",
       "Constructor DataView requires 'new'"},
      {"class D extends DataView {}; Object.getPrototypeOf(new D(new ArrayBuffer(1))) === "
       "DataView.prototype",
       "true"},
      {"var dv = new DataView(new ArrayBuffer(8)); try { dv.setBigInt64(0, 1) } catch (e) "
       "{ e.constructor.name }",
       "TypeError"},
  });
}

TEST(DataViewAccessors, ConversionsThatRunScriptAreFollowedByTheBufferCheck) {
  // Positions and values that are not Numbers are converted in order (position, value, byte
  // order), and the buffer is checked only after them: a conversion that detaches or shrinks
  // it makes the access fail, one that grows it makes room.
  check({
      {"var dv = new DataView(new ArrayBuffer(8)); dv.setInt16('2', 0x1234);"
       "[dv.getInt16('2'), dv.getInt16(2.9), dv.getInt8(NaN), dv.getInt8(), dv.getUint8(3)].join()",
       "4660,4660,0,0,52"},
      {"var b = new ArrayBuffer(8); var dv = new DataView(b); try { dv.getInt8({ valueOf() {"
       " b.transfer(); return 0; } }) } catch (e) { e.message }",
       "DataView access on an out-of-bounds or detached buffer"},
      {"var b = new ArrayBuffer(8); var dv = new DataView(b); try { dv.setInt8(0, { valueOf() {"
       " b.transfer(); return 1; } }) } catch (e) { e.message }",
       "DataView access on an out-of-bounds or detached buffer"},
      {"var b = new ArrayBuffer(8, { maxByteLength: 8 }); var dv = new DataView(b); var r = [];"
       " try { dv.setInt32(4, { valueOf() { b.resize(6); return 1; } }) } catch (e) {"
       " r.push(e.message) } try { dv.getFloat64({ valueOf() { b.resize(7); return 0; } }) }"
       " catch (e) { r.push(e.message) } r.join('|')",
       "DataView access is out of bounds|DataView access is out of bounds"},
      {"var b = new ArrayBuffer(4, { maxByteLength: 8 }); var dv = new DataView(b);"
       " dv.setUint32(4, { valueOf() { b.resize(8); return 7; } }, true); dv.getUint32(4, true)",
       "7"},
      {"var b = new ArrayBuffer(8, { maxByteLength: 8 }); var dv = new DataView(b, 0, 8);"
       " try { dv.getInt8({ valueOf() { b.resize(4); return 0; } }) } catch (e) { e.message }",
       "DataView access on an out-of-bounds or detached buffer"},
      {"var dv = new DataView(new ArrayBuffer(4)); var log = []; function v(x, name) {"
       " return { valueOf() { log.push(name); return x; } }; } try { dv.setInt8(v(9, 'p'),"
       " v(1, 'v'), { valueOf() { log.push('order'); } }) } catch (e) { log.push(e.message) }"
       " log.join()",
       "p,v,DataView access is out of bounds"},
      {"var dv = new DataView(new ArrayBuffer(4)); try { dv.getInt8(2 ** 53) } catch (e) {"
       " e.message }",
       "Invalid index"},
      {"var dv = new DataView(new ArrayBuffer(4)); var r = [];"
       " for (var le of [{}, 'x', 1, 0, '', null, undefined]) { dv.setUint16(0, 0x0102, le);"
       " r.push(dv.getUint8(0)); } r.join()",
       "2,2,2,1,1,1,1"},
      {"var dv = new DataView(new ArrayBuffer(8)); var r = []; try { dv.setInt8(0, 1n) }"
       " catch (e) { r.push(e.constructor.name) } dv.setBigUint64(0, { valueOf() { return -1n; }"
       " }); r.push(dv.getBigInt64(0), dv.getBigUint64(0, true), dv.getUint8(7)); r.join()",
       "TypeError,-1,18446744073709551615,255"},
      {"var dv = new DataView(new ArrayBuffer(4)); dv.setFloat32(0, NaN); dv.setFloat16(2, -0);"
       " [dv.getFloat32(0), Object.is(dv.getFloat16(2), -0), dv.getUint8(2)].join()",
       "NaN,true,128"},
  });
}

TEST(TypedArrayMethods, SearchesOfEveryNumberKind) {
  // indexOf, lastIndexOf and includes over every number kind: -0 and 0 match each other, NaN
  // is found only by includes, a value that the kind cannot hold and a target that is not a
  // Number are never found, and indices a fromIndex conversion cut off are not searched.
  const char* kinds[] = {"Int8Array",    "Uint8Array",  "Uint8ClampedArray", "Int16Array",
                         "Uint16Array",  "Int32Array",  "Uint32Array",       "Float16Array",
                         "Float32Array", "Float64Array"};
  for (const char* kind : kinds) {
    bool floats = std::string(kind).starts_with("Float");
    std::string src = std::string("var t = new ") + kind +
                      "([3, 0, 7, 3, 0.5, 7]); var r = [t.indexOf(3), t.lastIndexOf(3),"
                      " t.indexOf(7, 3), t.lastIndexOf(7, -2), t.indexOf(-0), t.includes(-0),"
                      " t.indexOf(3.5), t.indexOf('3'), t.includes('3'), t.indexOf(3, -2),"
                      " t.lastIndexOf(0, -7), t.includes(7, 6), t.indexOf(), t.includes()];"
                      " t[4] = NaN; r.push(t.includes(NaN), t.indexOf(NaN), t.lastIndexOf(NaN));"
                      " r.join()";
    // 0.5 is stored as 0 by the integer kinds; NaN as 0 too.
    std::string want = floats ? "0,3,5,2,1,true,-1,-1,false,-1,-1,false,-1,false,true,-1,-1"
                              : "0,3,5,2,1,true,-1,-1,false,-1,-1,false,-1,false,false,-1,-1";
    EXPECT_EQ(run(src), want) << kind;
  }
  check({
      {"var t = new Int8Array([1, 2, 3, 4]); t.indexOf(4, { valueOf() { t.buffer.transfer();"
       " return 0; } })",
       "-1"},
      // Each on a fresh length-tracking array whose fromIndex conversion resizes the buffer:
      // the search keeps the length it started with and reads only indices still valid.
      {"function mk(n) { var b = new ArrayBuffer(n, { maxByteLength: 4 }); var t = new"
       " Uint8Array(b); t.set([1, 2, 3, 4].slice(0, n)); return [b, t]; } var r = [];"
       " var [b, t] = mk(4); r.push(t.indexOf(4, { valueOf() { b.resize(2); return 0; } }));"
       " [b, t] = mk(4); r.push(t.includes(undefined, { valueOf() { b.resize(2); return 0; } }));"
       " [b, t] = mk(4); r.push(t.lastIndexOf(1, { valueOf() { b.resize(1); return 3; } }));"
       " [b, t] = mk(4); r.push(t.lastIndexOf(4, { valueOf() { b.resize(3); return 3; } }));"
       " [b, t] = mk(2); r.push(t.includes(0, { valueOf() { b.resize(4); return 0; } }));"
       " r.join()",
       "-1,true,0,-1,false"},
      {"var t = new Uint32Array([4294967295, 1]); [t.indexOf(-1), t.indexOf(4294967295)].join()",
       "-1,0"},
      {"var t = new BigInt64Array([1n, -1n]); [t.indexOf(-1n), t.indexOf(-1), t.includes(1)]"
       ".join()",
       "1,-1,false"},
  });
  // A search charges its element reads, found or not (room for the new buffers' own
  // charge, a step per 64 bytes).
  Limits steps{200'000, std::nullopt};
  check(
      {
          {"new Uint16Array(1 << 22).lastIndexOf(1); 'not reached'", kFatalSteps.c_str()},
          {"new Int8Array(1 << 22).includes(NaN); 'not reached'", kFatalSteps.c_str()},
          {"var t = new Int8Array(1 << 22); t[(1 << 22) - 1] = 1; t.indexOf(1); 'not reached'",
           kFatalSteps.c_str()},
          {"var t = new Int8Array(1 << 22); t[5] = 1; t.indexOf(1)", "5"},
      },
      steps);
}

TEST(ArrayBufferMetering, TotalsGrowthShrinkingAndTransfer) {
  Limits small{std::nullopt, 100};
  check(
      {
          {"new ArrayBuffer(60); new ArrayBuffer(40, {maxByteLength: 1000}); 'ok'", "ok"},
          {"new ArrayBuffer(60); new Uint8Array(40); new ArrayBuffer(1); 'not reached'",
           kFatalBuffers.c_str()},
          // Growth is charged, shrinking credits nothing.
          {"var b = new ArrayBuffer(0, {maxByteLength: 100}); b.resize(100); b.resize(0);"
           "b.resize(1); 'not reached'",
           kFatalBuffers.c_str()},
          // A transfer charges its new buffer in full.
          {"var b = new ArrayBuffer(50); b.transfer(); 'ok'", "ok"},
          {"var b = new ArrayBuffer(51); b.transfer(); 'not reached'", kFatalBuffers.c_str()},
          // Copies made by the methods are buffers too.
          {"var t = new Uint8Array(50); t.toReversed(); 'ok'", "ok"},
          {"var t = new Uint8Array(50); t.slice(); t.slice(1); 'not reached'",
           kFatalBuffers.c_str()},
          // The per-buffer limit is a catchable RangeError whatever the ceiling.
          {"try { new ArrayBuffer(2 ** 30 + 1) } catch (e) { e.message }",
           "Invalid ArrayBuffer length"},
      },
      small);
  // Under the sandbox ceiling a 1 GiB request ends the run before anything is allocated.
  Limits sandbox{std::nullopt, 268'435'456};
  check(
      {
          {"new ArrayBuffer(268435456); 'ok'", "ok"},
          {"new Float64Array(2 ** 27); 'not reached'", kFatalBuffers.c_str()},
          {"new ArrayBuffer(2 ** 30); 'not reached'", kFatalBuffers.c_str()},
      },
      sandbox);
}

TEST(TypedArrayCeilings, ElementLoopsUnderSmallLimits) {
  // 2^22 elements visited by a native callback are 2^16 steps by themselves.
  Limits steps{50'000, std::nullopt};
  check(
      {
          {"new Uint8Array(1 << 22).forEach(Math.abs); 'not reached'", kFatalSteps.c_str()},
          // Half fives then half zeros: millions of comparator calls.
          {"var t = new Int32Array(1 << 22); t.fill(5, 0, 1 << 21);"
           "t.sort((a, b) => a - b); 'not reached'",
           kFatalSteps.c_str()},
          {"var t = new Float64Array(1 << 22); t.fill(1); t.fill(2); t.fill(3); t.indexOf(7);"
           "'not reached'",
           kFatalSteps.c_str()},
          // A small loop stays within the ceiling.
          {"var t = new Uint8Array(1000); t.fill(3); t.map(x => x + 1).reduce((a, b) => a + b)",
           "4000"},
      },
      steps);
  check({
      {"var t = new Float64Array(1 << 22).fill(1.2345678901234567); try { t.join('-'.repeat(1024)) "
       "}"
       " catch (e) { e.constructor.name + ':' + e.message }",
       "RangeError:Invalid string length"},
      {"var big = 'x'.repeat(1 << 24); Number.prototype.toLocaleString = function () { return big;"
       " }; try { new Uint8Array(5).toLocaleString() } catch (e) { e.constructor.name + ':' +"
       " e.message }",
       "RangeError:Invalid string length"},
  });
}

TEST(TypedArrayMethods, ConstructionSearchSortAndCopies) {
  check({
      {"show(new Uint8ClampedArray([1.5, 2.5, -1, 300, NaN]))", "2,2,0,255,0"},
      {"show(new Int8Array([255, 128, -129]))", "-1,-128,127"},
      {"try { new Int32Array(new ArrayBuffer(8), 2) } catch (e) { e.message }",
       "start offset must be a multiple of the element size"},
      {"try { new Int32Array(new ArrayBuffer(6)) } catch (e) { e.message }",
       "byte length must be a multiple of the element size"},
      {"try { new Int32Array(new ArrayBuffer(8), 4, 2) } catch (e) { e.message }",
       "Invalid typed array length"},
      {"show(new Uint8Array({length: 2, 0: 7})) + '|' + show(new Uint8Array(new Set([1, 2])))",
       "7,0|1,2"},
      {"try { new Uint8Array({[Symbol.iterator]: 1}) } catch (e) { e.message }",
       "the @@iterator property of the argument is not a function"},
      {"show(Uint8Array.from({length: 2, 0: 1, 1: 2}, (v, k) => v * 10 + k))", "10,21"},
      {"class T extends Uint8Array {}; var t = new T(2); [t instanceof T, t.length,"
       " show(T.of(1, 2)), T.from([3]) instanceof T].join()",
       "true,2,1,2,true"},
      {"show(new Float64Array([3, NaN, -0, 0, -Infinity, 1]).sort())", "-Infinity,-0,0,1,3,NaN"},
      {"show(new BigInt64Array([5n, -2n, 0n, -10n]).sort())", "-10,-2,0,5"},
      {"show(new Uint8Array([3, 1, 2]).toSorted((a, b) => b - a))", "3,2,1"},
      // A comparator sort is a merge sort: stable, the earlier element passed first, n log n
      // calls at most, and each element's bytes moved whole (the NaN payload survives).
      {"var t = new Int16Array(300), x = 7; for (var i = 0; i < 300; i++) {"
       " x = (x * 75 + 74) % 65537; t[i] = (x % 5) * 1000 + i; }"
       "var n = 0, early = true; t.sort((p, q) => { n++; if (p % 1000 > q % 1000) early = false;"
       " return ((p / 1000) | 0) - ((q / 1000) | 0); });"
       "var ok = true; for (var j = 1; j < 300; j++) if (t[j - 1] > t[j]) ok = false;"
       "[ok, early, n <= 300 * 9].join()",
       "true,true,true"},
      {"var n = 0; var t = new Float64Array(50).map((v, i) => 50 - i);"
       "t.sort((a, b) => { n++; return a - b; }); n + ' ' + t[0] + ' ' + t[49]",
       "235 1 50"},
      {"var f = new Float64Array(20); var b = new Uint8Array(f.buffer); f.fill(1); f[3] = NaN;"
       "b[3 * 8] = 7; var s = f.toSorted((p, q) => (q !== q) - (p !== p));"
       "var c = new Uint8Array(s.buffer); [s[0], c[0], s[1], show(new BigInt64Array([3n, -1n, "
       "2n]).sort((p, q) => Number(p - q)))]"
       ".join()",
       "NaN,7,1,-1,2,3"},
      {"try { new Uint8Array(1).sort({}) } catch (e) { e.message }",
       "TypedArray.prototype.sort comparator must be a function"},
      {"var f = new Float32Array([NaN]); [f.includes(NaN), f.indexOf(NaN)].join()", "true,-1"},
      {"var t = new Int8Array([1, 2, 3, 2]); [t.at(-1), t.lastIndexOf(2), t.lastIndexOf(2, -2),"
       " t.indexOf(2, 2), t.includes(3, 3)].join()",
       "2,3,1,3,false"},
      {"var t = new Int8Array([1, 2, 3]); [t.at(3), t.at(-4), t.at(1e300), t.at(-1e300),"
       " t.at(Infinity), t.at(NaN), t.at(-0.5)].join()",
       ",,,,,1,1"},
      {"show(new Uint8Array([1, 2, 3, 4, 5]).copyWithin(1, 0))", "1,1,2,3,4"},
      {"var u = new Uint8Array([1, 2, 3, 4]); u.set(u.subarray(0, 3), 1); show(u)", "1,1,2,3"},
      {"var t = new Int16Array(6).subarray(1, 3); [t.byteOffset, t.length].join()", "2,2"},
      {"new Float64Array([1.5, -0, NaN]).join() + '|' + new BigInt64Array([-5n, 7n]).toString()",
       "1.5,0,NaN|-5,7"},
      {"var t = new Uint8Array([1, 2]); [...t.entries()].join(';') + '|' + [...t.keys()] + '|' +"
       " [...t]",
       "0,1;1,2|0,1|1,2"},
      {"Object.getPrototypeOf(new Uint8Array(1).keys()) === Object.getPrototypeOf([].keys()) &&"
       " Uint8Array.prototype[Symbol.iterator] === Uint8Array.prototype.values",
       "true"},
      {"show(new Uint8Array([1, 2, 3]).with(-1, 9))", "1,2,9"},
      {"try { new Uint8Array(1).forEach({}) } catch (e) { e.message }",
       "TypedArray.prototype.forEach callback is not a function"},
      {"try { new Uint8Array(0).reduce((a, b) => a) } catch (e) { e.message }",
       "Reduce of empty TypedArray with no initial value"},
      {"try { Int8Array(4) } catch (e) { e.message }", "a TypedArray constructor requires 'new'"},
      {"try { new (Object.getPrototypeOf(Int8Array))() } catch (e) { e.message }",
       "Abstract class TypedArray not directly constructable"},
      {"[ArrayBuffer.isView(new DataView(new ArrayBuffer(1))), ArrayBuffer.isView(new "
       "Uint8Array(1)), ArrayBuffer.isView(new ArrayBuffer(1))].join()",
       "true,true,false"},
      {"var b = new ArrayBuffer(8); new Uint8Array(b).set([1, 2, 3, 4, 5, 6, 7, 8]);"
       "[show(new Uint8Array(b.slice(-4))), b.slice({ valueOf() { throw 1; } }).byteLength,"
       " show(new Uint8Array(b.transfer(4))), b.detached].join('|')",
       "5,6,7,8|8|1,2,3,4|true"},
      {"var b = new ArrayBuffer(2, {maxByteLength: 4}); var c = b.transfer(); [c.resizable,"
       " c.maxByteLength, b.transferToFixedLength === undefined].join()",
       "true,4,false"},
      {"var t = new Float32Array(1); Object.prototype.toString.call(t) + (t[Symbol.toStringTag])",
       "[object Float32Array]Float32Array"},
  });
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

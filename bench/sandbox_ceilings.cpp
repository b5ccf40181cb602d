// The natives whose work grows with sizes a script controls, each in an endless loop under
// the sandbox's ceilings: every row must end at a ceiling, and the CPU seconds it took are
// what one run_code call can cost at most for that shape. Rows run one after another in
// this process through the sandbox runner itself; the CPU time is the process's own
// (user + system) over the run.
//
// Usage: sandbox_ceilings [--steps N] [--list] [NAME-SUBSTRING ...] [--file SCRIPT]
//   --steps N  lowers the step ceiling (to see the cost per step quickly)
//   --file     runs one script file instead of the table
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "guards/sandbox.h"
#include "sandbox_kinds.h"

namespace {

// One row of the table. Both fields point at string literals, which live as long as the program,
// so rows can be copied or referred to without owning anything.
struct Case {
  // The row's label in the printed table and in --list, and the text that filters are compared
  // with. Renaming a row changes which filters select it. It should also not be a word meant as a
  // general filter, because a filter equal to a row's name stops matching as a substring.
  const char* name;
  // A complete script: setup first, then a loop without an end condition, so that a ceiling and
  // not the script decides when the run stops. Most rows add something from each result to c,
  // which keeps the result in use. The setup is charged to the row as well, so it should stay
  // small beside the loop.
  const char* source;
};

// An object of 1M string keys.
#define OBJ1M "const o = {}; for (let i = 0; i < 1 << 20; i++) o['k' + i] = i; let c = 0; "

// 16 MiB of ASCII, the largest text a script keeps around cheaply.
#define BIG "const S = 'x'.repeat(1 << 24); let c = 0; "

// Neighbouring literals and the setup macros join into one script. BIG, BIG2, OBJ1M and the later
// macros already declare c, so a row that starts with one must not declare it again, nor the
// macro's own S, B, o, t, s, k or p at the same level. Backslashes are doubled to reach the script
// as escapes: '\\x01' here is '\x01' there. Sizes are shifts: 1 << 20 is 1,048,576 and 1 << 24 is
// 16,777,216. Rows that expect an exception catch it inside the loop, since otherwise the first
// throw would end the run before a ceiling did.
const Case kCases[] = {
    // JSON
    {"stringify 16 MiB string", BIG "for (;;) c += JSON.stringify(S).length;"},
    {"stringify escapes (48 MiB out)",
     "const e = '\\x01'.repeat(1 << 23); let c = 0; for (;;) c += JSON.stringify(e).length;"},
    {"stringify 1M numbers",
     "const a = Array.from({length: 1 << 20}, (_, i) => i + 0.5); let c = 0;"
     "for (;;) c += JSON.stringify(a).length;"},
    {"stringify 100k objects",
     "const o = {}; for (let i = 0; i < 1e5; i++) o['k' + i] = {a: [1, 2, 'x'], b: null};"
     "let c = 0; for (;;) c += JSON.stringify(o).length;"},
    {"stringify indented depth",
     "let a = []; for (let i = 0; i < 500; i++) a = [a]; let c = 0;"
     "for (;;) c += JSON.stringify(a, null, 10).length;"},
    {"parse 16 MiB string", BIG "const t = JSON.stringify(S); for (;;) c += JSON.parse(t).length;"},
    {"parse escapes",
     "const t = JSON.stringify('\\x01'.repeat(1 << 23)); let c = 0;"
     "for (;;) c += JSON.parse(t).length;"},
    {"parse 1M numbers",
     "const t = '[' + '1.5,'.repeat(1 << 20) + '1]'; let c = 0;"
     "for (;;) c += JSON.parse(t).length;"},
    // case mapping
    {"toUpperCase ascii", BIG "for (;;) c += S.toUpperCase().length;"},
    {"toLowerCase ascii",
     "const S = 'X'.repeat(1 << 24); let c = 0; for (;;) c += S.toLowerCase().length;"},
    {"toUpperCase latin",
     "const S = '\\u00e9'.repeat(1 << 23); let c = 0; for (;;) c += S.toUpperCase().length;"},
    {"toUpperCase sharp s",
     "const S = '\\u00df'.repeat(1 << 23); let c = 0; for (;;) c += S.toUpperCase().length;"},
    {"toLowerCase sigma",
     "const S = '\\u03a3A'.repeat(1 << 22); let c = 0; for (;;) c += S.toLowerCase().length;"},
    {"toLocaleUpperCase", BIG "for (;;) c += S.toLocaleUpperCase().length;"},
    // repeat and padding
    {"repeat", "let c = 0; for (;;) c += 'x'.repeat(1 << 24).length;"},
    {"repeat long unit",
     "const u = 'ab'.repeat(1 << 20); let c = 0; for (;;) c += u.repeat(31).length;"},
    {"padStart", "let c = 0; for (;;) c += ''.padStart(1 << 24, 'ab').length;"},
    {"padEnd", "let c = 0; for (;;) c += 'x'.padEnd(1 << 24, 'abc').length;"},
    // split and join
    {"split no match", BIG "for (;;) c += S.split('y').length;"},
    {"split every char", BIG "for (;;) c += S.split('').length;"},
    {"split commas",
     "const S = 'x,'.repeat(1 << 22); let c = 0; for (;;) c += S.split(',').length;"},
    {"join 4M",
     "const a = new Array(1 << 20).fill('x'); let c = 0; for (;;) c += a.join('').length;"},
    {"join numbers",
     "const a = Array.from({length: 1 << 20}, (_, i) => i * 1.5); let c = 0;"
     "for (;;) c += a.join(',').length;"},
    {"join holes", "const a = new Array(1 << 20); let c = 0; for (;;) c += a.join('').length;"},
    // replace
    {"replaceAll", BIG "for (;;) c += S.replaceAll('x', 'yy').length;"},
    {"replaceAll no match", BIG "for (;;) c += S.replaceAll('y', 'z').length;"},
    {"replace regexp g", BIG "for (;;) c += S.replace(/x/g, 'y').length;"},
    {"replace fn",
     "const S = 'x'.repeat(1 << 20); let c = 0; for (;;) c += S.replace(/x/g, () => 'y').length;"},
    // regular expressions over large subjects
    {"regexp scan no match", BIG "for (;;) c += /y/.test(S) ? 1 : 0;"},
    {"regexp backtrack x*y", BIG "for (;;) c += /x*y/.test(S) ? 1 : 0;"},
    {"regexp backtrack 64k",
     "const S = 'x'.repeat(1 << 16); let c = 0; for (;;) c += /x*y/.test(S) ? 1 : 0;"},
    {"regexp nested quantifier",
     "const S = 'x'.repeat(28); let c = 0; for (;;) c += /(x+x+)+y/.test(S) ? 1 : 0;"},
    {"regexp ignore case", BIG "for (;;) c += /Y/i.test(S) ? 1 : 0;"},
    {"regexp match g",
     "const S = 'x'.repeat(1 << 20); let c = 0; for (;;) c += S.match(/x/g).length;"},
    {"regexp split",
     "const S = 'x,'.repeat(1 << 20); let c = 0; for (;;) c += S.split(/,/).length;"},
    {"regexp lookbehind", BIG "for (;;) c += /(?<=x*)y/.test(S) ? 1 : 0;"},
    {"regexp backreference",
     "const S = 'x'.repeat(1 << 20); let c = 0; for (;;) c += /(x*)\\1y/.test(S) ? 1 : 0;"},
    {"regexp compile big",
     "const p = 'x'.repeat(1 << 20); let c = 0; for (;;) c += new RegExp(p).source.length;"},
    // searching
    {"indexOf no match", BIG "for (;;) c += S.indexOf('y');"},
    {"indexOf long needle",
     "const S = ('x'.repeat(1 << 24) + 'x'.repeat(1 << 24)); const n = 'x'.repeat(1 << 24) + 'y'; "
     "let c = 0;"
     "for (;;) c += S.indexOf(n);"},
    {"lastIndexOf long needle",
     "const S = ('x'.repeat(1 << 24) + 'x'.repeat(1 << 24)); const n = 'y' + 'x'.repeat(1 << 24); "
     "let c = 0;"
     "for (;;) c += S.lastIndexOf(n);"},
    {"includes long needle",
     "const S = ('x'.repeat(1 << 24) + 'x'.repeat(1 << 24)); const n = 'x'.repeat(1 << 24) + 'y'; "
     "let c = 0;"
     "for (;;) c += S.includes(n) ? 1 : 0;"},
    {"string equality",
     "const a = ('x'.repeat(1 << 24) + 'x'.repeat(1 << 24)) + 'y'; const b = ('x'.repeat(1 << 24) "
     "+ 'x'.repeat(1 << 24)) + 'y'; let c = 0;"
     "for (;;) c += a === b ? 1 : 0;"},
    {"string less than",
     "const a = ('x'.repeat(1 << 24) + 'x'.repeat(1 << 24)) + 'y'; const b = ('x'.repeat(1 << 24) "
     "+ 'x'.repeat(1 << 24)) + 'z'; let c = 0;"
     "for (;;) c += a < b ? 1 : 0;"},
    {"localeCompare",
     "const a = ('x'.repeat(1 << 24) + 'x'.repeat(1 << 24)) + 'y'; const b = ('x'.repeat(1 << 24) "
     "+ 'x'.repeat(1 << 24)) + 'z'; let c = 0;"
     "for (;;) c += a.localeCompare(b);"},
    {"map key equality",
     "const a = ('x'.repeat(1 << 24) + 'x'.repeat(1 << 24)) + 'y'; const m = new Map([[a, 1]]); "
     "let c = 0;"
     "const b = ('x'.repeat(1 << 24) + 'x'.repeat(1 << 24)) + 'y'; for (;;) c += m.get(b);"},
    // other text work
    {"concat copy",
     "const a = ('x'.repeat(1 << 24) + 'x'.repeat(1 << 24)); let c = 0; for (;;) c += (a + "
     "'y').length;"},
    {"slice copy",
     "const a = ('x'.repeat(1 << 24) + 'x'.repeat(1 << 24)); let c = 0; for (;;) c += "
     "a.slice(1).length;"},
    {"trim", "const a = ' '.repeat(1 << 24) + 'x'; let c = 0; for (;;) c += a.trim().length;"},
    {"encodeURIComponent",
     "const a = '\\u00e9'.repeat(1 << 23); let c = 0; for (;;) c += encodeURIComponent(a).length;"},
    {"decodeURIComponent",
     "const a = encodeURIComponent('\\u00e9'.repeat(1 << 21)); let c = 0;"
     "for (;;) c += decodeURIComponent(a).length;"},
    {"at non-ascii",
     "const a = '\\u00e9'.repeat(1 << 23); let c = 0; for (;;) c += a.slice(1).at(-1).length;"},
    {"string iterator spread",
     "const a = 'x'.repeat(1 << 20); let c = 0; for (;;) c += [...a].length;"},
    {"fromCharCode apply",
     "const a = new Array(1 << 16).fill(65); let c = 0;"
     "for (;;) c += String.fromCharCode.apply(null, a).length;"},
    {"Date.parse long",
     "const a = '2020-01-01' + ' '.repeat(1 << 24); let c = 0; for (;;) c += Date.parse(a) ? 1 : "
     "0;"},
// text work inside the engine's own operations
#define BIG2 "const B = 'x'.repeat(1 << 24) + 'x'.repeat(1 << 24); let c = 0; "
    {"append then index",
     "let s = '\\u00e9'.repeat(1 << 22); let c = 0; for (;;) { s += '\\u00e9'; c += "
     "s.at(-3).length; }"},
    {"append then hash",
     "let s = 'x'.repeat(1 << 24); const o = {}; let c = 0; for (;;) { s += 'y'; o[s] = 1; c++; }"},
    {"property key compare", BIG2 "const o = {[B]: 1}; const k = 'x'.repeat(1 << 24) + "
                                  "'x'.repeat(1 << 24); for (;;) c += o[k];"},
    {"hasOwn long key", BIG2 "const o = {}; for (;;) c += Object.hasOwn(o, B) ? 1 : 0;"},
    {"in long key", BIG2 "const o = {}; for (;;) c += (B in o) ? 1 : 0;"},
    {"Symbol.for long", BIG2 "for (;;) c += Symbol.for(B) ? 1 : 0;"},
    {"switch long", BIG2
     "const k = 'x'.repeat(1 << 24) + 'x'.repeat(1 << 24); for (;;) switch (k) { case B: c++; }"},
    {"set has long", BIG2 "const st = new Set([B]); const k = 'x'.repeat(1 << 24) + 'x'.repeat(1 "
                          "<< 24); for (;;) c += st.has(k) ? 1 : 0;"},
    {"array includes long", BIG2 "const a = [B]; const k = 'x'.repeat(1 << 24) + 'x'.repeat(1 << "
                                 "24); for (;;) c += a.includes(k) ? 1 : 0;"},
    {"to number long", "const t = ' '.repeat(1 << 24) + '1'; let c = 0; for (;;) c += +t;"},
    {"error message key", BIG2 "for (;;) { try { null[B]; } catch (e) { c++; } }"},
    {"error message BigInt", BIG2 "for (;;) { try { BigInt(B); } catch (e) { c++; } }"},
    {"error message not fn",
     BIG2 "const o = {[B]: 1}; for (;;) { try { o[B](); } catch (e) { c += e.message.length; } }"},
    {"template literal", BIG2 "for (;;) c += `${B}y`.length;"},
    {"string + number", BIG2 "for (;;) c += (B + 1).length;"},
    {"String of array",
     "const a = new Array(1 << 20).fill('xy'); let c = 0; for (;;) c += String(a).length;"},
    {"compare in sort",
     "const p = 'x'.repeat(1 << 24); const a = []; for (let i = 0; i < 64; i++) a.push(p + (i % "
     "7)); let c = 0; for (;;) { a.sort((x, y) => x < y ? -1 : 1); c++; }"},
    {"string iterator next",
     "const a = '\\u00e9'.repeat(1 << 23); let c = 0; for (;;) for (const ch of a) c++;"},
    {"for-in array",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) for (const k in a) { c++; break; "
     "}"},
    {"Object.entries array",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += Object.entries(a).length;"},
    {"arguments big",
     "const a = new Array(1 << 16).fill(0); function f() { return arguments.length; } let c = 0; "
     "for (;;) c += f(...a);"},
    {"Reflect.apply big",
     "const a = new Array(1 << 16).fill(0); function f() { return 1; } let c = 0; for (;;) c += "
     "Reflect.apply(f, null, a);"},
    {"bound call big",
     "const a = new Array(1 << 16).fill(0); const g = function () { return 1; }.bind(null, ...a); "
     "let c = 0; for (;;) c += g();"},
    {"Array.of spread",
     "const a = new Array(1 << 16).fill(0); let c = 0; for (;;) c += Array.of(...a).length;"},
    {"array destructure",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) { const [x, ...r] = a; c += "
     "r.length; }"},
    {"object rest",
     "const o = {}; for (let i = 0; i < 1 << 20; i++) o['k' + i] = i; let c = 0; for (;;) { const "
     "{k0, ...r} = o; c++; }"},
    {"delete many",
     "let c = 0; for (;;) { const o = {}; for (let i = 0; i < 100; i++) o['k' + i] = i; for (let i "
     "= 0; i < 100; i++) delete o['k' + i]; c++; }"},
    {"proxy ownKeys",
     "const t = {}; for (let i = 0; i < 1 << 16; i++) t['k' + i] = i; const p = new Proxy(t, {}); "
     "let c = 0; for (;;) c += Object.keys(p).length;"},
    {"instanceof chain",
     "let o = {}; for (let i = 0; i < 100000; i++) o = Object.create(o); function F() {} let c = "
     "0; for (;;) c += (o instanceof F) ? 1 : 0;"},
    {"string raw",
     "const a = new Array(1 << 16).fill('x'); let c = 0; for (;;) c += String.raw({raw: a}, "
     "...a).length;"},
    {"Math.hypot spread",
     "const a = new Array(1 << 16).fill(1); let c = 0; for (;;) c += Math.hypot(...a);"},
    {"structured array toString",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.toString().length;"},
    {"date toString", "const d = new Date(0); let c = 0; for (;;) c += d.toISOString().length;"},
    // numbers
    {"radix toString max", "let c = 0; for (;;) c += (1.7976931348623157e308).toString(3).length;"},
    {"radix toString min", "let c = 0; for (;;) c += (5e-324).toString(3).length;"},
    {"radix toString fraction", "let c = 0; for (;;) c += (1 / 3 + 1e300).toString(7).length;"},
    {"toFixed 100", "let c = 0; for (;;) c += (1e21 - 1).toFixed(100).length;"},
    {"toPrecision 100", "let c = 0; for (;;) c += (5e-324).toPrecision(100).length;"},
    {"toExponential 100", "let c = 0; for (;;) c += (5e-324).toExponential(100).length;"},
    {"toFixed 100 subnormal", "let c = 0; for (;;) c += (5e-324).toFixed(100).length;"},
    {"parseFloat long", BIG "const t = '1' + S; for (;;) c += parseFloat(t);"},
    {"Number long", BIG "const t = '1' + S.replaceAll('x', '0'); for (;;) c += Number(t);"},
    // BigInt
    {"BigInt multiply",
     "const x = (1n << (32n * 32767n)) - 12345n; let c = 0; for (;;) c += Number((x * x) & 1n);"},
    {"BigInt divide",
     "const x = (1n << (32n * 65534n)) - 12345n; const y = (1n << (32n * 32767n)) - 3n; let c = 0;"
     "for (;;) c += Number((x / y) & 1n);"},
    {"BigInt toString",
     "const x = (1n << (32n * 65534n)) - 12345n; let c = 0; for (;;) c += x.toString().length;"},
    {"BigInt toString radix 7",
     "const x = (1n << (32n * 65534n)) - 12345n; let c = 0; for (;;) c += x.toString(7).length;"},
    {"BigInt parse",
     "const t = '9'.repeat(600000); let c = 0; for (;;) c += Number(BigInt(t) & 1n);"},
    {"BigInt pow", "let c = 0; for (;;) c += Number((3n ** 1000000n) & 1n);"},
    {"BigInt shift",
     "const x = (1n << (32n * 65000n)) - 1n; let c = 0; for (;;) c += Number((x << 1000n) & 1n);"},
    {"BigInt add",
     "const x = (1n << (32n * 65534n)) - 1n; let c = 0; for (;;) c += Number((x + x) & 1n);"},
    {"BigInt asUintN",
     "const x = (1n << (32n * 65534n)) - 1n; let c = 0; for (;;) c += "
     "Number(BigInt.asUintN(2097000, x) & 1n);"},
    {"BigInt compare",
     "const x = (1n << (32n * 65534n)) - 1n; const y = x - 1n; let c = 0; for (;;) c += x > y ? 1 "
     ": 0;"},
    {"BigInt to Number",
     "const x = (1n << (32n * 65534n)) - 1n; let c = 0; for (;;) c += Number(x) > 0 ? 1 : 0;"},
    // sorting
    {"sort numbers comparator",
     "const a = Array.from({length: 1e5}, (_, i) => (i * 7919) % 100003); let c = 0;"
     "for (;;) { a.sort((x, y) => x - y); c += a[0]; }"},
    {"sort default strings",
     "const a = Array.from({length: 1e5}, (_, i) => String((i * 7919) % 100003)); let c = 0;"
     "for (;;) { a.sort(); a.reverse(); c += a.length; }"},
    {"sort long strings",
     "const p = 'x'.repeat(1 << 24); const a = []; for (let i = 0; i < 64; i++) a.push(p + (i % "
     "7));"
     "let c = 0; for (;;) { a.sort(); a.reverse(); c += a.length; }"},
    {"toSorted",
     "const a = Array.from({length: 1e5}, (_, i) => (i * 7919) % 100003); let c = 0;"
     "for (;;) c += a.toSorted((x, y) => x - y)[0];"},
    {"typed sort",
     "const a = new Float64Array(1 << 22).map((_, i) => (i * 7919) % 100003); let c = 0;"
     "for (;;) { a.sort(); a.reverse(); c += a[0]; }"},
    // typed arrays
    {"typed set same type",
     "const a = new Uint8Array(1 << 26), b = new Uint8Array(1 << 26); let c = 0;"
     "for (;;) { a.set(b); c += a[0]; }"},
    {"typed set converting",
     "const a = new Float64Array(1 << 23), b = new Int8Array(1 << 23); let c = 0;"
     "for (;;) { a.set(b); c += a[0]; }"},
    {"typed set to float32",
     "const a = new Float32Array(1 << 23), b = new Float64Array(1 << 23); let c = 0;"
     "for (;;) { a.set(b); c += a[0]; }"},
    {"typed copyWithin",
     "const a = new Uint8Array(1 << 26); let c = 0; for (;;) { a.copyWithin(0, 1); c += a[0]; }"},
    {"typed fill",
     "const a = new Uint8Array(1 << 26); let c = 0; for (;;) { a.fill(7); c += a[0]; }"},
    {"typed fill float",
     "const a = new Float64Array(1 << 23); let c = 0; for (;;) { a.fill(1.5); c += a[0]; }"},
    {"typed slice",
     "const a = new Uint8Array(1 << 24); let c = 0; for (;;) c += a.slice(1).length;"},
    {"typed subarray",
     "const a = new Uint8Array(1 << 26); let c = 0; for (;;) c += a.subarray(1).length;"},
    {"typed indexOf", "const a = new Uint8Array(1 << 26); let c = 0; for (;;) c += a.indexOf(1);"},
    {"typed includes float",
     "const a = new Float64Array(1 << 23); let c = 0; for (;;) c += a.includes(NaN) ? 1 : 0;"},
    {"typed reverse",
     "const a = new Uint8Array(1 << 26); let c = 0; for (;;) { a.reverse(); c += a[0]; }"},
    {"typed join",
     "const a = new Uint8Array(1 << 22); let c = 0; for (;;) c += a.join('').length;"},
    {"typed from array",
     "const b = new Array(1 << 20).fill(1.5); let c = 0; for (;;) c += new "
     "Float64Array(b).length;"},
    {"typed constructor copy",
     "const b = new Float64Array(1 << 22); let c = 0; for (;;) c += new Float64Array(b).length;"},
    {"DataView loop",
     "const d = new DataView(new ArrayBuffer(1 << 20)); let c = 0; for (;;) c += d.getFloat64(8, "
     "true);"},
    {"ArrayBuffer slice",
     "const b = new ArrayBuffer(1 << 26); let c = 0; for (;;) c += b.slice(1).byteLength;"},
    {"ArrayBuffer resize",
     "const b = new ArrayBuffer(1, {maxByteLength: 1 << 28}); let c = 0;"
     "for (;;) { b.resize(1 << 28); b.resize(1); c += b.byteLength; }"},
    // arrays
    {"array indexOf",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.indexOf(1);"},
    {"array includes",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.includes(1) ? 1 : 0;"},
    {"array lastIndexOf",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.lastIndexOf(1);"},
    {"array includes holes",
     "const a = new Array(1 << 20); let c = 0; for (;;) c += a.includes(1) ? 1 : 0;"},
    {"array indexOf holes", "const a = new Array(1 << 20); let c = 0; for (;;) c += a.indexOf(1);"},
    {"array fill",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.fill(1).length;"},
    {"array reverse",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.reverse().length;"},
    {"array copyWithin",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.copyWithin(0, 1).length;"},
    {"array slice",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.slice(1).length;"},
    {"array concat",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.concat(a).length;"},
    {"array spread",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += [...a].length;"},
    {"array splice middle",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) { a.splice(1, 0, 1); a.splice(1, "
     "1); c += a.length; }"},
    {"array shift unshift",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) { a.unshift(1); a.shift(); c += "
     "a.length; }"},
    {"array flat",
     "const a = new Array(1 << 20).fill([1]); let c = 0; for (;;) c += a.flat().length;"},
    {"array apply args",
     "const a = new Array(1 << 16).fill(1); let c = 0; for (;;) c += Math.max.apply(null, a);"},
    {"array spread call",
     "const a = new Array(1 << 16).fill(1); let c = 0; for (;;) c += Math.max(...a);"},
    {"array from",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += Array.from(a).length;"},
    {"array toReversed",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.toReversed().length;"},
    {"array with",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.with(1, 2).length;"},
    {"array length shrink",
     "let c = 0; for (;;) { const a = new Array(1 << 20).fill(0); a.length = 0; c++; }"},
    {"array length holes",
     "let c = 0; for (;;) { const a = []; a[(1 << 20) - 1] = 1; a.length = 0; c++; }"},
    {"array sparse keys",
     "const a = []; a[(1 << 20) - 1] = 1; let c = 0; for (;;) c += Object.keys(a).length;"},
    // objects
    {"object freeze",
     "const o = {}; for (let i = 0; i < 1 << 20; i++) o['k' + i] = i; let c = 0;"
     "for (;;) c += Object.isFrozen(Object.freeze(o)) ? 1 : 0;"},
    {"object isSealed",
     "const o = {}; for (let i = 0; i < 1 << 20; i++) o['k' + i] = i; let c = 0;"
     "for (;;) c += Object.isSealed(o) ? 1 : 0;"},
    {"object keys",
     "const o = {}; for (let i = 0; i < 1 << 20; i++) o['k' + i] = i; let c = 0;"
     "for (;;) c += Object.keys(o).length;"},
    {"object spread",
     "const o = {}; for (let i = 0; i < 1 << 20; i++) o['k' + i] = i; let c = 0;"
     "for (;;) c += Object.keys({...o}).length;"},
    {"object assign",
     "const o = {}; for (let i = 0; i < 1 << 20; i++) o['k' + i] = i; const t = {}; let c = 0;"
     "for (;;) c += Object.assign(t, o) ? 1 : 0;"},
    {"object non-enumerable display",
     "const o = {}; for (let i = 0; i < 1 << 20; i++) Object.defineProperty(o, 'k' + i, {value: "
     "i});"
     "for (;;) console.log(o);"},
    {"array console", "const a = new Array(1 << 20).fill(0); for (;;) console.log(a);"},
    {"console small lines", "for (;;) console.log('hello');"},
    {"structured hasOwn",
     "const o = {}; for (let i = 0; i < 1 << 20; i++) o['k' + i] = i; let c = 0;"
     "for (;;) c += JSON.stringify(Object.entries(o)).length;"},
    // keys, values, descriptors and definitions over a million keys
    {"Object.values", OBJ1M "for (;;) c += Object.values(o).length;"},
    {"Object.entries", OBJ1M "for (;;) c += Object.entries(o).length;"},
    {"Object.getOwnPropertyNames", OBJ1M "for (;;) c += Object.getOwnPropertyNames(o).length;"},
    {"Reflect.ownKeys", OBJ1M "for (;;) c += Reflect.ownKeys(o).length;"},
    {"Object.getOwnPropertyDescriptors",
     OBJ1M "for (;;) c += Object.getOwnPropertyDescriptors(o) ? 1 : 0;"},
    {"Object.fromEntries",
     "const e = Array.from({length: 1 << 20}, (_, i) => ['k' + i, i]); let c = 0;"
     "for (;;) c += Object.fromEntries(e) ? 1 : 0;"},
    {"Object.defineProperties",
     OBJ1M "const d = Object.getOwnPropertyDescriptors(o); for (;;) c += "
           "Object.defineProperties({}, d) ? 1 : 0;"},
    {"Object.create properties",
     OBJ1M "const d = Object.getOwnPropertyDescriptors(o); for (;;) c += "
           "Object.create(null, d) ? 1 : 0;"},
    {"for-in object", OBJ1M "for (;;) for (const k in o) { c++; break; }"},
    {"for-in object inherited",
     OBJ1M "const p = Object.create(o); p.x = 1; for (;;) for (const k in p) { c++; break; }"},
    {"Object.groupBy fresh keys",
     "const a = Array.from({length: 1 << 20}, (_, i) => i); let c = 0;"
     "for (;;) c += Object.groupBy(a, x => x) ? 1 : 0;"},
    {"Object.assign 1M", OBJ1M "for (;;) c += Object.assign({}, o) ? 1 : 0;"},
    // arguments and elements spread or copied a million at a time
    {"spread holes", "const a = new Array(1 << 20); let c = 0; for (;;) c += [...a].length;"},
    {"new Array spread holes",
     "const a = new Array(1 << 20); let c = 0; for (;;) c += new Array(...a).length;"},
    {"Symbol.for fresh", "let c = 0; for (let i = 0;; i++) c += Symbol.for('k' + i) ? 1 : 0;"},
    {"Symbol.for same", "let c = 0; for (;;) c += Symbol.for('k') ? 1 : 0;"},
    {"fresh keys", "const o = {}; let c = 0; for (let i = 0;; i++) { o['k' + i] = i; c++; }"},
    {"new Array spread",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += new Array(...a).length;"},
    {"Math.min spread",
     "const a = new Array(1 << 20).fill(1); let c = 0; for (;;) c += Math.min(...a);"},
    {"Math.max apply 1M",
     "const a = new Array(1 << 20).fill(1); let c = 0; for (;;) c += Math.max.apply(null, a);"},
    {"push spread",
     "const a = new Array(1 << 20).fill(1); let c = 0; for (;;) { const b = []; b.push(...a); c "
     "+= b.length; }"},
    {"array toSpliced",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.toSpliced(1, 1).length;"},
    {"array splice all",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) { const b = a.slice(); c += "
     "b.splice(0).length; }"},
    {"array map",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += a.map(x => x).length;"},
    {"array keys spread",
     "const a = new Array(1 << 20).fill(0); let c = 0; for (;;) c += [...a.keys()].length;"},
    {"Array.from length", "let c = 0; for (;;) c += Array.from({length: 1 << 20}).length;"},
    // a million pieces of text
    {"split 1M pieces",
     "const S = 'x,'.repeat(1 << 20); let c = 0; for (;;) c += S.split(',').length;"},
    {"split every char 1M",
     "const S = 'x'.repeat(1 << 20); let c = 0; for (;;) c += S.split('').length;"},
    {"split non-ascii",
     "const S = '\\u00e9'.repeat(1 << 20); let c = 0; for (;;) c += S.split('').length;"},
    {"set spread",
     "const s = new Set(Array.from({length: 1 << 20}, (_, i) => i)); let c = 0;"
     "for (;;) c += [...s].length;"},
    // collections
    {"set from array",
     "const a = Array.from({length: 1 << 20}, (_, i) => i); let c = 0; for (;;) c += new "
     "Set(a).size;"},
    {"set union",
     "const a = new Set(Array.from({length: 1 << 20}, (_, i) => i)); let c = 0;"
     "for (;;) c += a.union(a).size;"},
    {"set isSubsetOf",
     "const a = new Set(Array.from({length: 1 << 20}, (_, i) => i)); let c = 0;"
     "for (;;) c += a.isSubsetOf(a) ? 1 : 0;"},
    {"map groupBy",
     "const a = Array.from({length: 1 << 20}, (_, i) => i); let c = 0;"
     "for (;;) c += Map.groupBy(a, x => x & 1).size;"},
    // functions
    {"bind many args",
     "const a = new Array(1 << 16).fill(1); let c = 0; for (;;) c += Math.max.bind(null, ...a)();"},
    // dense storage resized, keys listed, collections combined, a trap's key list, spreading
    {"length grow and shrink",
     "const a = []; let c = 0; for (;;) { a.length = 1 << 20; a.length = 0; c++; }"},
    {"length defined grow and shrink",
     "const a = []; let c = 0; for (;;) { Object.defineProperty(a, 'length', {value: 1 << 20}); "
     "Object.defineProperty(a, 'length', {value: 0}); c++; }"},
    {"far index and shrink",
     "const a = []; let c = 0; for (;;) { a[(1 << 20) - 1] = 1; a.length = 0; c++; }"},
#define TA1M "const t = new Uint8Array(1 << 20); let c = 0; "
#define TA16M "const t = new Uint8Array(1 << 24); let c = 0; "
    {"typed Object.keys 1M", TA1M "for (;;) c += Object.keys(t).length;"},
    {"typed Object.values 1M", TA1M "for (;;) c += Object.values(t).length;"},
    {"typed Object.entries 1M", TA1M "for (;;) c += Object.entries(t).length;"},
    {"typed Object.assign 1M", TA1M "for (;;) c += Object.assign({}, t) ? 1 : 0;"},
    {"typed getOwnPropertyNames 1M", TA1M "for (;;) c += Object.getOwnPropertyNames(t).length;"},
    {"typed object spread 1M", TA1M "for (;;) c += ({...t}) ? 1 : 0;"},
    {"typed array spread 1M", TA1M "for (;;) c += [...t].length;"},
    {"typed Object.keys 16M",
     TA16M "for (;;) try { c += Object.keys(t).length; } catch (e) { c++; }"},
    {"typed Object.assign 16M",
     TA16M "for (;;) try { c += Object.assign({}, t) ? 1 : 0; } catch (e) { c++; }"},
    {"typed array spread 16M", TA16M "for (;;) try { c += [...t].length; } catch (e) { c++; }"},
#define SET1M "const s = new Set(Array.from({length: 1 << 20}, (_, i) => i)); let c = 0; "
    {"set difference 1M", SET1M "for (;;) c += s.difference(new Set([1])).size;"},
    {"set union small 1M", SET1M "for (;;) c += s.union(new Set([1])).size;"},
    {"set symmetricDifference 1M", SET1M "for (;;) c += s.symmetricDifference(new Set([1])).size;"},
    {"set intersection self 1M", SET1M "for (;;) c += s.intersection(s).size;"},
#define TRAP1M                                                                           \
  "const k = Array.from({length: 1 << 20}, (_, i) => 'k' + i); const p = new Proxy({}, " \
  "{ownKeys: () => k}); let c = 0; "
    {"proxy trap Reflect.ownKeys 1M", TRAP1M "for (;;) c += Reflect.ownKeys(p).length;"},
    {"proxy trap getOwnPropertyNames 1M",
     TRAP1M "for (;;) c += Object.getOwnPropertyNames(p).length;"},
    {"call spread 1M",
     "const a = new Array(1 << 20).fill(0); function f() { return 1; } let c = 0; for (;;) c += "
     "f(...a);"},
    // Temporal and Date
    {"Temporal from long",
     "const t = '2020-01-01' + 'x'.repeat(1 << 24); let c = 0;"
     "for (;;) { try { Temporal.PlainDate.from(t); } catch (e) { c++; } }"},
    {"Duration huge",
     "let c = 0; for (;;) c += Temporal.Duration.from({years: 0, days: 1e8}).total('nanoseconds') "
     "> 0 ? 1 : 0;"},
};

// The total since the process started, summed over all its threads, so it also counts work the
// runner does on a thread other than the caller's. One reading means little by itself; run_row
// takes the difference of two. Time spent in child processes is not part of RUSAGE_SELF.
double cpu_seconds() {
  // Zeroed first because the call's return value is not looked at, so the sum below never reads
  // unset fields.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Seconds and microseconds are added up separately and then joined, so no carry is needed when
  // the microseconds pass a million. User time of 2 s and 700,000 µs with system time of 1 s and
  // 600,000 µs gives 3 + 1.3 = 4.3.
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// Runs one source and prints its row; returns the CPU seconds.
double run_row(const char* name, const std::string& source,
               const tarv::sandbox::SandboxLimits& limits) {
  // The counter also holds what earlier rows used, so the start has to be read for each row: 12.5
  // before and 15.0 after makes this row cost 2.5.
  double t0 = cpu_seconds();
  // The source runs under the limits it is handed, including a step ceiling changed by --steps.
  // How the run ended comes back in out as a kind and a message, and both are printed rather than
  // judged here.
  auto out = tarv::sandbox::run_javascript(source, limits);
  // Read directly after the run, before the message is cut and printed, so that formatting and
  // output are not charged to the row.
  double cpu = cpu_seconds() - t0;
  // A copy, since the next line may shorten it while out stays as the runner returned it.
  std::string message = out.message;
  // Keeps the last column aligned: a message of 60 bytes stays whole, and one of 61 or more
  // becomes its first 57 bytes and three dots, again 60. The length is counted in bytes, not in
  // characters.
  if (message.size() > 60) message = message.substr(0, 57) + "...";
  // The widths must agree with the header in main: kind in 9, a space and message in 62 make the
  // 72 of "outcome". Padding never cuts, so a name over 32 characters, such as "proxy trap
  // getOwnPropertyNames 1M" with 33, pushes its row one column to the right.
  std::printf("| %-32s | %7.2f | %-9s %-62s |\n", name, cpu, kind_name(out.kind), message.c_str());
  // Rows can take seconds each and output to a pipe or file is buffered in blocks. Flushing shows
  // each row as it ends and keeps the finished ones if a later row brings the process down.
  std::fflush(stdout);
  // Used by main to find the costliest row; the --file path ignores it.
  return cpu;
}

}  // namespace

// Reads all arguments first, then takes one of three paths, tested in this order: list the names,
// run one script file, or run the table with the filters applied. Only the table path can return
// 1; the other two return 0.
int main(int argc, char** argv) {
  // Starts with the sandbox's own defaults, so without --steps the rows are measured under the
  // ceilings that SandboxLimits sets. The step ceiling is the only one the arguments can change.
  tarv::sandbox::SandboxLimits limits;
  // A row runs if at least one of these selects it; an empty list selects the whole table.
  std::vector<std::string> filters;
  // Empty means that no file was given. If --file is repeated, the last path is the one used.
  std::string file;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    // Compares with the options by content, where two char pointers would be compared by address.
    // The view owns nothing, which is fine because argv lasts as long as main.
    std::string_view a = argv[i];
    // An option that takes a value is recognised only when another argument follows it. As the
    // last argument it fails this test, reaches the final branch and is kept as a filter.
    if (a == "--steps" && i + 1 < argc) {
      // The increment steps over the value, so the loop does not read it again as a filter.
      // std::stoull throws when the text does not start with a number, and nothing here catches
      // that, so the program ends before a row has run. A lower ceiling ends rows sooner, which
      // also lowers the CPU figures and the worst row compared at the end.
      limits.max_steps = std::stoull(argv[++i]);
    } else if (a == "--file" && i + 1 < argc) {
      file = argv[++i];
    } else if (a == "--list") {
      // Only noted here and acted on after the loop, so the place of --list among the arguments
      // makes no difference.
      list = true;
    } else {
      // Takes whatever matched no option, a misspelt option included. Filters are not checked
      // against the table here; one that selects nothing simply adds no rows.
      filters.emplace_back(a);
    }
  }
  // Handled before the header is printed, so the output is names alone, one per line, ready to be
  // passed back as filters. It lists the full table even when filters or a file were given, and
  // runs no script.
  if (list) {
    for (const Case& c : kCases) std::printf("%s\n", c.name);
    return 0;
  }
  // Printed once for both the file and the table path. The widths 32, 7 and 72 have to follow any
  // change to the format in run_row.
  std::printf("| %-32s | %7s | %-72s |\n", "native at the ceiling", "CPU s", "outcome");
  // The separator row of a Markdown table. Each dash count is the column's width plus the two
  // spaces around it: 32 + 2 = 34, 7 + 2 = 9 and 72 + 2 = 74.
  std::printf("|%s|%s|%s|\n", std::string(34, '-').c_str(), std::string(9, '-').c_str(),
              std::string(74, '-').c_str());
  // A file replaces the table: filters are ignored, no worst row is printed and the status is 0
  // however the script ended or however long it took.
  if (!file.empty()) {
    // Binary mode hands the script's bytes over unchanged, line endings included. If the file
    // can't be opened, nothing is copied and an empty source is run, so the row then describes an
    // empty script.
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // The path serves as the row's name, so a long one widens the first column.
    run_row(file.c_str(), ss.str(), limits);
    return 0;
  }
  // Stays 0 if the filters select no row; the summary then shows 0.00 and the status is 0.
  double worst = 0;
  // Rows must not overlap. cpu_seconds counts the whole process, so two rows running at once would
  // each be charged for the other's work as well as their own.
  for (const Case& c : kCases) {
    // Without filters this block is skipped and each row runs.
    if (!filters.empty()) {
      bool hit = false;
      // A filter that names a row exactly selects that row alone.
      for (const auto& f : filters) {
        // Worked out for each filter against the entire table, not just the current row, because a
        // filter must stop matching substrings as soon as any row bears its name. "repeat" is a
        // row's name, so it runs that row and leaves out "repeat long unit". "BigInt" names no row
        // by itself, so it selects each name containing it, "error message BigInt" among them.
        bool exact = false;
        // The left side is a std::string, so this compares the text and not the pointers. The scan
        // is repeated for each row and filter, which costs little beside the scripts and happens
        // outside the measured span.
        for (const Case& d : kCases) exact = exact || f == d.name;
        // Results are joined with "or", so several filters give the union of their rows, and a row
        // picked by two filters still runs once. Both comparisons respect case: "bigint" does not
        // find "BigInt add".
        hit = hit || (exact ? f == c.name : std::strstr(c.name, f.c_str()) != nullptr);
      }
      // Skipped rows are neither run nor printed, and they don't count towards the worst row, so a
      // filtered run's status speaks only for the rows it selected.
      if (!hit) continue;
    }
    // The literal is copied into a std::string up to its first zero byte, so a row that needs a
    // zero character must write it as a script escape with a doubled backslash.
    double cpu = run_row(c.name, c.source, limits);
    if (cpu > worst) worst = cpu;
  }
  // Rounded to two places for reading only; the test below uses the full value. A worst row of
  // 9.997 s prints as 10.00 and still returns 0.
  std::printf("worst row: %.2f CPU s\n", worst);
  // The status depends on CPU time alone: 0 below ten seconds, 1 from exactly ten upwards. How a
  // row ended is shown in its outcome column and does not alter the status, so a script that stops
  // early with an error passes as a cheap row. After adding or editing a row, read its outcome to
  // see that it reached a ceiling.
  return worst < 10.0 ? 0 : 1;
}

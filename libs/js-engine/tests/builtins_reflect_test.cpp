// Reflect: every function's target check, key conversion, receiver and argument-list
// rules, on ordinary objects, functions and proxies.

#include <gtest/gtest.h>

#include <string>

#include "script_cases.h"

namespace fenk_js_engine::interpreter {
namespace {

using namespace script_cases;

// The target is checked before the key is converted: with target 1 the key's toString, which would
// throw 0, must not run, so the TypeError is expected. The proxy case is the counterpart, where
// the target is valid and the 'key' thrown by the conversion comes through. A missing key converts
// to the string "undefined", which is why Reflect.has({undefined: 1}) is true. A symbol key must
// not match its printed form 'Symbol(s)'.
TEST(Reflect, TargetChecksAndKeys) {
  check({
      {"Reflect.has(1, 'x')", kTypeError + "Reflect.has called on non-object"},
      {"Reflect.get('s', 'length')", kTypeError + "Reflect.get called on non-object"},
      {"Reflect.ownKeys()", kTypeError + "Reflect.ownKeys called on non-object"},
      {"Reflect.setPrototypeOf(1, null)",
       kTypeError + "Reflect.setPrototypeOf called on non-object"},
      {"Reflect.getOwnPropertyDescriptor(1, {toString: function () { throw 0; }})",
       kTypeError + "Reflect.getOwnPropertyDescriptor called on non-object"},
      {"try { Reflect.getOwnPropertyDescriptor(new Proxy({}, {}), {toString: function () {"
       " throw 'key'; }}) } catch (e) { e }",
       "key"},
      {"Reflect.has({undefined: 1})", "true"},
      {"var s = Symbol('s'); var o = {}; o[s] = 1; Reflect.has(o, s) && !Reflect.has(o, "
       "'Symbol(s)')",
       "true"},
      {"Reflect.has({__proto__: {x: 1}}, 'x')", "true"},
      {"Reflect.has(new String('ab'), '1') + '|' + Reflect.has(new String('ab'), 'length')",
       "true|true"},
      {"Object.getOwnPropertyNames === undefined || typeof Reflect", "object"},
  });
}

// The receiver becomes this for accessors: the getter reads y from {y: 5} and gives 5, and without
// a receiver it reads the target's y and gives 1. An explicit undefined receiver is passed on
// rather than replaced by the target, which only a strict getter can show, since sloppy code would
// turn this into the global object. Refused writes return false instead of throwing. Defining a on
// r with only a value leaves it non-writable, so the write through that receiver gives "false|0".
TEST(Reflect, GetAndSet) {
  check({
      {"Reflect.get({get x() { return this.y; }, y: 1}, 'x', {y: 5})", "5"},
      {"Reflect.get({get x() { return this.y; }, y: 1}, 'x')", "1"},
      {"Reflect.get({get x() { 'use strict'; return this; }}, 'x', undefined)", "undefined"},
      {"function f(a) {} Reflect.get(f, 'length')", "1"},
      {"Reflect.get(new String('abc'), '1')", "b"},
      {"var o = Object.freeze({a: 1}); Reflect.set(o, 'a', 2) + '|' + o.a", "false|1"},
      {"var o = {}; Reflect.set(o, 'a', 2) + '|' + o.a", "true|2"},
      {"Reflect.set(Object.preventExtensions({}), 'n', 1)", "false"},
      {"Reflect.set({get a() { return 1; }}, 'a', 2)", "false"},
      {"var o = {set a(v) { this.seen = v; }}; var r = {}; Reflect.set(o, 'a', 3, r) + '|' +"
       " r.seen + '|' + o.seen",
       "true|3|undefined"},
      // With another receiver the value lands on the receiver, never on the target.
      {"var t = {a: 1}; var r = {}; Reflect.set(t, 'a', 2, r) + '|' + t.a + '|' + r.a", "true|1|2"},
      {"var r = {}; Reflect.defineProperty(r, 'a', {value: 0});"
       "Reflect.set({}, 'a', 2, r) + '|' + r.a",
       "false|0"},
      {"Reflect.set({}, 'a', 2, 1)", "false"},
      {"Reflect.set(new Proxy({}, {set: function () { return false; }}), 'a', 1)", "false"},
      {"var a = [1, 2, 3]; Reflect.set(a, 'length', 1) + '|' + a.length", "true|1"},
  });
}

// Deleting an absent key reports true, while a property defined with only a value is
// non-configurable and reports false. Reflect.setPrototypeOf(1) has a bad target and a missing
// prototype, and the message names the prototype, so that check comes first; with a valid null the
// target error appears instead, as in TargetChecksAndKeys. A cycle or a non-extensible object
// gives false where Object.setPrototypeOf throws, and after the refused cycle a must still have
// Object.prototype.
TEST(Reflect, DeleteAndPrototypes) {
  check({
      {"var o = {a: 1}; Reflect.deleteProperty(o, 'a') + '|' + ('a' in o)", "true|false"},
      {"var o = {}; Reflect.defineProperty(o, 'a', {value: 1}); Reflect.deleteProperty(o, 'a')",
       "false"},
      {"Reflect.deleteProperty({}, 'absent')", "true"},
      {"Reflect.getPrototypeOf(Object.create === undefined ? {__proto__: null} : "
       "{__proto__: null})",
       "null"},
      {"function A() {} function B() {} Object.setPrototypeOf(B, A); Reflect.getPrototypeOf(B) === "
       "A",
       "true"},
      {"Reflect.setPrototypeOf({}, undefined)",
       kTypeError + "Reflect.setPrototypeOf proto must be an object or null"},
      {"Reflect.setPrototypeOf(1)",
       kTypeError + "Reflect.setPrototypeOf proto must be an object or null"},
      {"Reflect.setPrototypeOf(Object.preventExtensions({}), {})", "false"},
      {"var a = {}; var b = {__proto__: a}; Reflect.setPrototypeOf(a, b) + '|' +"
       " (Reflect.getPrototypeOf(a) === Object.prototype)",
       "false|true"},
      {"var a = {}; Reflect.setPrototypeOf(a, null) + '|' + Reflect.getPrototypeOf(a)",
       "true|null"},
      {"var f = function () {}; Reflect.setPrototypeOf(f, null) + '|' + Reflect.getPrototypeOf(f)",
       "true|null"},
  });
}

// Own keys list strings in creation order and then symbols, so b, a and the iterator symbol give
// "3|ba|true". A malformed descriptor or an invalid array length throws, while a well-formed
// change that the object refuses returns false. Defining x with only a value makes it non-writable
// and non-configurable, so changing 1 to 2 fails. A sealed array keeps length 3 because its
// elements cannot be deleted. In the plain array, length first drops to 1, then defining index 4
// through the proxy raises it to 5.
TEST(Reflect, KeysDescriptorsAndDefinitions) {
  check({
      {"var s = Symbol.iterator; var o = {b: 1, a: 2}; o[s] = 0; var k = Reflect.ownKeys(o);"
       "k.length + '|' + k[0] + k[1] + '|' + (k[2] === s)",
       "3|ba|true"},
      {"var o = {}; Reflect.ownKeys(o) !== Reflect.ownKeys(o)", "true"},
      {"var k = Reflect.ownKeys(function f(a) {}); k.length > 0 && k[0] === 'length'", "true"},
      {"Reflect.ownKeys([5, 6]).length + '|' + Reflect.ownKeys([5, 6])[2]", "3|length"},
      {"Reflect.getOwnPropertyDescriptor({}, 'x')", "undefined"},
      {"var d = Reflect.getOwnPropertyDescriptor({x: 1}, 'x');"
       "d.value + '|' + d.writable + '|' + d.enumerable + '|' + d.configurable",
       "1|true|true|true"},
      {"var g = function () {}; var d = Reflect.getOwnPropertyDescriptor({get x() {}}, 'x');"
       "typeof d.get + '|' + d.set + '|' + ('value' in d)",
       "function|undefined|false"},
      {"Reflect.defineProperty({}, 'x', 1)", kTypeError + "Property description must be an object"},
      {"Reflect.defineProperty({}, 'x', {get: 1})",
       kTypeError + "getter must be a function or undefined"},
      {"Reflect.defineProperty(Object.preventExtensions({}), 'x', {value: 1})", "false"},
      {"var o = {}; Reflect.defineProperty(o, 'x', {value: 1}) + '|' +"
       " Reflect.defineProperty(o, 'x', {value: 2})",
       "true|false"},
      {"var f = function () {}; Reflect.defineProperty(f, 'k', {value: 4}) + '|' + f.k", "true|4"},
      // An array's own rules decide, directly and through a proxy without a trap: what the
      // array refuses is false and leaves it as it was.
      {"var a = [1, 2, 3]; Object.defineProperty(a, 'length', {writable: false});"
       "[Reflect.defineProperty(a, 'length', {value: 5}), Reflect.defineProperty(a, '5', {value: "
       "1}),"
       " Reflect.defineProperty(new Proxy(a, {}), '3', {value: 1}), a.length, 5 in a, 3 in "
       "a].join()",
       "false,false,false,3,false,false"},
      {"var s = Object.seal([1, 2, 3]); [Reflect.defineProperty(s, 'length', {value: 1}),"
       " Reflect.defineProperty(new Proxy(s, {}), 'length', {value: 0}), s.length].join()",
       "false,false,3"},
      {"var a = [1, 2, 3]; [Reflect.defineProperty(a, 'length', {value: 1}), a.length,"
       " Reflect.defineProperty(new Proxy(a, {}), '4', {value: 9}), a.length, a[4]].join()",
       "true,1,true,5,9"},
      {"try { Reflect.defineProperty([], 'length', {value: -1}) } catch (e) { e.name + ': ' +"
       " e.message }",
       "RangeError: Invalid array length"},
      // A typed array through a proxy keeps its element rules too.
      {"var t = new Uint8Array(2); [Reflect.defineProperty(new Proxy(t, {}), '5', {value: 1}),"
       " Reflect.defineProperty(new Proxy(t, {}), '1', {value: 7}), t[1],"
       " Object.getOwnPropertyNames(t).join('')].join()",
       "false,true,7,01"},
      {"var o = {}; Reflect.preventExtensions(o) + '|' + Reflect.isExtensible(o)", "true|false"},
      {"var f = function () {}; Reflect.preventExtensions(f); Reflect.isExtensible(f)", "false"},
  });
}

// The argument list may be any object with a length: a function with two parameters counts as two
// arguments, and {length: 2} without elements passes two undefined values. An explicit undefined
// newTarget is rejected, although leaving it out falls back to the target. With newTarget B the
// body of A still runs and stores 3, but new.target is B and the object's prototype comes from
// B.prototype. The constructed Proxy is compared with null by identity, so no trap or text
// conversion takes part.
TEST(Reflect, ApplyAndConstruct) {
  check({
      {"Reflect.apply(function (a, b, c) { return a + b + c; }, null, [1, 3, 2])", "6"},
      {"function f() { return arguments.length; } Reflect.apply(f, null) + '|' +"
       " Reflect.apply(f, null, null) + '|' + Reflect.apply(f, null, undefined)",
       "0|0|0"},
      {"function f(a, b) { return a + '-' + b; } Reflect.apply(f, null, 'ab')", "a-b"},
      {"function f() { return this.v; } Reflect.apply(f, {v: 9}, [])", "9"},
      {"function f(a) { return a; } Reflect.apply(f, null, {length: 1, 0: 'x'})", "x"},
      {"function f() { return arguments.length; } Reflect.apply(f, null, function (a, b) {})", "2"},
      {"Reflect.apply({}, null, [])", kTypeError + "Reflect.apply target is not a function"},
      {"Reflect.construct(() => {}, [])",
       kTypeError + "Reflect.construct target is not a constructor"},
      {"Reflect.construct(function () {}, [], undefined)",
       kTypeError + "Reflect.construct newTarget is not a constructor"},
      {"function A(v) { this.v = v; this.nt = new.target; } function B() {}"
       " var o = Reflect.construct(A, [3], B); o.v + '|' + (o.nt === B) + '|' +"
       " (Object.getPrototypeOf(o) === B.prototype)",
       "3|true|true"},
      {"function A() { this.n = arguments.length; } Reflect.construct(A, {length: 2}).n", "2"},
      {"Reflect.construct(Proxy, [{}, {}]) !== null", "true"},
  });
}

// The first case pins the order, name and length of each function on Reflect in one string, so
// adding, renaming or reordering one changes the expected text. Optional trailing parameters are
// not counted: get has length 2 despite its receiver, and construct has 2 despite newTarget. The
// loop joins each key to text, so a symbol key on Reflect would make it throw. Built-in methods
// are not constructors, hence the TypeError from new Reflect.has. Proxy is a constructor yet must
// have no prototype property, own or inherited.
TEST(Reflect, ShapeOfTheObject) {
  check({
      {"var names = ''; var k = Reflect.ownKeys(Reflect);"
       " for (var i = 0; i < k.length; i++) names += k[i] + Reflect.get(Reflect, k[i]).length + ' "
       "';"
       " names",
       "has2 get2 set3 deleteProperty2 getPrototypeOf1 setPrototypeOf2 ownKeys1 "
       "getOwnPropertyDescriptor2 defineProperty3 isExtensible1 preventExtensions1 apply3 "
       "construct2 "},
      {"var d = Reflect.getOwnPropertyDescriptor(Reflect, 'apply');"
       " d.writable + '|' + d.enumerable + '|' + d.configurable",
       "true|false|true"},
      {"Object.getPrototypeOf(Reflect) === Object.prototype", "true"},
      {"try { new Reflect.has({}, 'x') } catch (e) { e instanceof TypeError }", "true"},
      {"var d = Reflect.getOwnPropertyDescriptor(Proxy, 'revocable');"
       " d.writable + '|' + d.enumerable + '|' + d.configurable + '|' + Proxy.length + '|' +"
       " Proxy.name + '|' + ('prototype' in Proxy)",
       "true|false|true|2|Proxy|false"},
  });
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

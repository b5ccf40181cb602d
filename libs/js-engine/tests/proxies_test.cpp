// Proxy traps: one table per trap of {handler, target, operation -> result or message},
// with each invariant check, revocation, forwarding through nested proxies and the depth
// error on a chain of 600 proxies; IsArray through a million nested proxies.

#include <gtest/gtest.h>

#include <string>

#include "script_cases.h"

namespace fenk_js_engine::interpreter {
namespace {

using namespace script_cases;

// A target with a non-configurable, non-writable "x" (1), a non-configurable accessor "s"
// with only a setter, one "g" with only a getter, and a configurable "c".
const std::string kLocked =
    "var t = {c: 1}; Reflect.defineProperty(t, 'x', {value: 1});"
    "Reflect.defineProperty(t, 's', {set: function (v) {}});"
    "Reflect.defineProperty(t, 'g', {get: function () { return 1; }});";

// Returns script text that leaves p bound to {a: 1} wrapped in n proxies, the outermost last. The
// handlers are empty objects without traps, so an operation on p has to be forwarded link by link
// until it reaches the plain object. Callers append the operation under test to this text. The get
// table shows where forwarding gives out: 500 links still yield a, while 600 end in the
// RangeError.
std::string chain(int n) {
  // The text ends with a semicolon so that a caller can concatenate the next statement or
  // expression directly. The value of that last expression is what a row compares.
  return "var p = {a: 1}; for (var i = 0; i < " + std::to_string(n) +
         "; i++) p = new Proxy(p, {});";
}

// Construction checks the target before the handler: new Proxy(1, 2) has two bad arguments and the
// message names the target. A missing handler is undefined and fails like the number 2. Whether a
// proxy counts as a function follows from its target, so wrapping an array still gives "object".
TEST(Proxies, Creation) {
  // Revoking twice is harmless and returns undefined. A revoked proxy is still an object, so it is
  // accepted as target or handler and the failure is delayed until use. With a revoked handler,
  // p.x first has to read the "get" property of that handler, and this read raises the 'get'
  // message although p itself was not revoked.
  check({
      {"try { Proxy({}, {}) } catch (e) { e.message }", "Constructor Proxy requires 'new'"},
      {"try { Proxy(1, 2) } catch (e) { e.message }", "Constructor Proxy requires 'new'"},
      {"try { new Proxy(1, 2) } catch (e) { e.message }",
       "Cannot create proxy with a non-object as target"},
      {"try { new Proxy({}, 2) } catch (e) { e.message }",
       "Cannot create proxy with a non-object as handler"},
      {"try { new Proxy({}) } catch (e) { e.message }",
       "Cannot create proxy with a non-object as handler"},
      {"typeof new Proxy(function () {}, {})", "function"},
      {"typeof new Proxy([], {}) + typeof new Proxy({}, {})", "objectobject"},
      {"new Proxy(function (a) { return a * 2; }, {})(21)", "42"},
      {"var r = Proxy.revocable({}, {}); Reflect.ownKeys(r).join()", "proxy,revoke"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); r.revoke() === undefined", "true"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); new Proxy(r.proxy, r.proxy) !== null", "true"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); var p = new Proxy({}, r.proxy);"
       "try { p.x } catch (e) { e.message }",
       "Cannot perform 'get' on a proxy that has been revoked"},
      {"try { Proxy.revocable(1, {}) } catch (e) { e.message }",
       "Cannot create proxy with a non-object as target"},
  });
}

// The trap is itself read as a property of the handler on use. A getter there can therefore throw
// ('lookup'), null counts as no trap and forwards to the target, and a value such as 1 that cannot
// be called is a TypeError. The receiver stays the proxy through forwarding: the getter on the
// target's prototype sees this === p, and a trap gets p as its third argument.
TEST(Proxies, GetTrap) {
  // After the trap returns, its value is compared with the target's own property. For the locked x
  // (1), returning 2 throws and 1 passes; s has no getter, so 5 throws and undefined passes; c is
  // configurable, so 9 is accepted. In the Symbol.iterator rows, typeof applies to the whole
  // member access: the trap returns the text "symbol", whose type is "string", and the following
  // row shows that text itself.
  check({
      {"new Proxy({a: 1}, {}).a", "1"},
      {"new Proxy({}, {}).a", "undefined"},
      {"var p = new Proxy({__proto__: {get g() { return this === p; }}}, {}); p.g", "true"},
      {"var p = new Proxy({}, {get: function (t, k, r) { return k + (r === p); }}); p.z", "ztrue"},
      {"typeof new Proxy({}, {get: function (t, k) { return typeof k; }})[Symbol.iterator]",
       "string"},
      {"new Proxy({}, {get: function (t, k) { return typeof k; }})[Symbol.iterator]", "symbol"},
      {kLocked + "new Proxy(t, {get: function () { return 2; }}).x",
       kTypeError +
           "'get' on proxy: a non-configurable, non-writable data property must be reported "
           "with its actual value"},
      {kLocked + "new Proxy(t, {get: function () { return 1; }}).x", "1"},
      {kLocked + "new Proxy(t, {get: function () { return 5; }}).s",
       kTypeError + "'get' on proxy: a non-configurable accessor property with no getter must be "
                    "reported as undefined"},
      {kLocked + "new Proxy(t, {get: function () { return undefined; }}).s", "undefined"},
      {kLocked + "new Proxy(t, {get: function () { return 9; }}).c", "9"},
      {"try { new Proxy({}, {get: 1}).x } catch (e) { e.message }",
       "proxy handler.get is not a function"},
      {"new Proxy({x: 3}, {get: null}).x", "3"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); try { r.proxy.x } catch (e) { e.message }",
       "Cannot perform 'get' on a proxy that has been revoked"},
      {"var h = {get get() { throw 'lookup'; }}; try { new Proxy({}, h).x } catch (e) { e }",
       "lookup"},
      {"new Proxy(new Proxy({a: 4}, {}), {}).a", "4"},
      {"var r = Proxy.revocable({}, {}); var p = new Proxy(r.proxy, {}); r.revoke();"
       "try { p.a } catch (e) { e.message }",
       "Cannot perform 'get' on a proxy that has been revoked"},
      {chain(500) + "p.a", "1"},
      {chain(600) + "p.a", "Uncaught RangeError: Maximum call stack size exceeded"},
  });
}

// A falsish trap result is a quiet no-op in sloppy code and a TypeError in strict code. The strict
// rows must begin with the 'use strict' directive, since it has an effect only at the start of the
// script. A truish result is then checked against the target: a locked data property must already
// hold the assigned value, and a locked accessor must have a setter.
TEST(Proxies, SetTrap) {
  // The value comparison is SameValue, not ===. Assigning NaN to a locked NaN is accepted, while
  // assigning -0 to a locked 0 throws. In the row that logs descriptor keys, the first p.x = 1
  // creates the property and so passes all four fields; p.x = 2 finds it present and passes value
  // alone. A setter reached by forwarding runs with this as the proxy, so this.seen = x lands on
  // the target through p.
  check({
      {"var t = {}; var p = new Proxy(t, {}); p.a = 1; t.a", "1"},
      {"var t = Object.freeze({a: 1}); var p = new Proxy(t, {}); p.a = 2; t.a", "1"},
      {"'use strict'; var p = new Proxy(Object.freeze({a: 1}), {}); p.a = 2",
       kTypeError + "'set' on proxy: trap returned falsish for property 'a'"},
      {"'use strict'; var p = new Proxy({}, {set: function () { return 0; }}); p.b = 2",
       kTypeError + "'set' on proxy: trap returned falsish for property 'b'"},
      {"var p = new Proxy({}, {set: function () { return ''; }}); p.b = 2; 'quiet'", "quiet"},
      {"var log = []; var p = new Proxy({}, {set: function (t, k, v, r) {"
       "log.push(k, v, r === p); return true; }}); p.q = 5; log.join()",
       "q,5,true"},
      {kLocked + "var p = new Proxy(t, {set: function () { return true; }}); p.x = 2",
       kTypeError + "'set' on proxy: trap returned truish for property with a different value"},
      {kLocked + "var p = new Proxy(t, {set: function () { return true; }}); p.x = 1; 'ok'", "ok"},
      {"var t = {}; Reflect.defineProperty(t, 'n', {value: NaN});"
       "var p = new Proxy(t, {set: function () { return true; }}); p.n = NaN; 'ok'",
       "ok"},
      {"var t = {}; Reflect.defineProperty(t, 'z', {value: 0});"
       "var p = new Proxy(t, {set: function () { return true; }}); p.z = -0",
       kTypeError + "'set' on proxy: trap returned truish for property with a different value"},
      {kLocked + "var p = new Proxy(t, {set: function () { return true; }}); p.g = 1",
       kTypeError + "'set' on proxy: trap returned truish for property with no setter"},
      // Without a set trap the value is defined on the receiver, through its own traps.
      {"var t = {}; var log = []; var p = new Proxy(t, {defineProperty: function (o, k, d) {"
       "log.push(k, d.value, d.writable); return Reflect.defineProperty(o, k, d); }});"
       "p.x = 1; log.join() + '|' + t.x",
       "x,1,true|1"},
      {"var t = {}; var log = []; var p = new Proxy(t, {defineProperty: function (o, k, d) {"
       "log.push(Reflect.ownKeys(d).join('/')); return Reflect.defineProperty(o, k, d); }});"
       "p.x = 1; p.x = 2; log.join(' ') + '|' + t.x",
       "value/writable/enumerable/configurable value|2"},
      {"var t = {set v(x) { this.seen = x; }}; var p = new Proxy(t, {}); p.v = 3; p.seen", "3"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); try { r.proxy.x = 1 } catch (e) { e.message }",
       "Cannot perform 'set' on a proxy that has been revoked"},
      {chain(600) + "p.a = 2", "Uncaught RangeError: Maximum call stack size exceeded"},
  });
}

// Trap results are converted to booleans: 1 and 'a' report the key as present, 0 and null as
// absent. The invariants concern a report of absence, which must not hide a non-configurable
// property or an existing one on a non-extensible target. A report of presence needs no backing
// from the target.
TEST(Proxies, HasTrap) {
  // The same trap that hides c succeeds on an ordinary {c: 1} and throws once that target is
  // non-extensible, so the two rows belong together. With no trap the lookup is forwarded as a
  // full "in" test, which is why an x on the target's prototype is found.
  check({
      {"'x' in new Proxy({x: 1}, {})", "true"},
      {"'x' in new Proxy({__proto__: {x: 1}}, {})", "true"},
      {"'y' in new Proxy({x: 1}, {})", "false"},
      {"['a' in new Proxy({}, {has: function () { return 1; }}),"
       " 'a' in new Proxy({}, {has: function () { return 'a'; }}),"
       " 'a' in new Proxy({}, {has: function () { return 0; }}),"
       " 'a' in new Proxy({}, {has: function () { return ''; }}),"
       " 'a' in new Proxy({}, {has: function () { return null; }})].join()",
       "true,true,false,false,false"},
      {kLocked + "'x' in new Proxy(t, {has: function () { return false; }})",
       kTypeError + "'has' on proxy: a non-configurable property cannot be reported as "
                    "non-existent"},
      {"var t = Object.preventExtensions({c: 1});"
       "'c' in new Proxy(t, {has: function () { return false; }})",
       kTypeError + "'has' on proxy: an existing property of a non-extensible target cannot "
                    "be reported as non-existent"},
      {"'c' in new Proxy({c: 1}, {has: function () { return false; }})", "false"},
      {"var log = []; 'k' in new Proxy({}, {has: function (t, k) { log.push(typeof k, k);"
       "return true; }}); log.join()",
       "string,k"},
      {"Reflect.has(new Proxy({}, {has: function () { return true; }}), 'x')", "true"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); try { 'x' in r.proxy } catch (e) { e.message "
       "}",
       "Cannot perform 'has' on a proxy that has been revoked"},
      {chain(600) + "'a' in p", "Uncaught RangeError: Maximum call stack size exceeded"},
  });
}

// Here the truish result is the one to verify, because it claims that a property is gone. The
// claim is refused if the target's property is non-configurable, or if it still exists on a
// non-extensible target. A falsish result is passed on as false without a check.
TEST(Proxies, DeletePropertyTrap) {
  // The scripts are sloppy, so a refused delete evaluates to false; in strict code the same
  // expression would throw. That is how the row without a trap can show the target's own refusal
  // for x. Claiming to have deleted "absent" is fine, since the target has no such property to
  // contradict it.
  check({
      {"var t = {a: 1}; delete new Proxy(t, {}).a; 'a' in t", "false"},
      {kLocked + "delete new Proxy(t, {}).x", "false"},
      {kLocked + "delete new Proxy(t, {deleteProperty: function () { return true; }}).x",
       kTypeError + "'deleteProperty' on proxy: a non-configurable property cannot be deleted"},
      {"var t = Object.preventExtensions({c: 1});"
       "delete new Proxy(t, {deleteProperty: function () { return true; }}).c",
       kTypeError + "'deleteProperty' on proxy: a property of a non-extensible target cannot "
                    "be deleted"},
      {"delete new Proxy({c: 1}, {deleteProperty: function () { return 0; }}).c", "false"},
      {"delete new Proxy({}, {deleteProperty: function () { return 1; }}).absent", "true"},
      {"Reflect.deleteProperty(new Proxy({c: 1}, {deleteProperty: function () {"
       " return false; }}), 'c')",
       "false"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); try { delete r.proxy.x } catch (e) {"
       " e.message }",
       "Cannot perform 'deleteProperty' on a proxy that has been revoked"},
      {chain(600) + "delete p.a", "Uncaught RangeError: Maximum call stack size exceeded"},
  });
}

// The trap's answer goes through stages: it is checked for type, an undefined answer is judged
// against the target, and otherwise the object is converted to a descriptor and compared with the
// target. Conversion errors come first: {get: 1} is also non-configurable by default on a target
// without the property, yet the getter message is the one reported.
TEST(Proxies, GetOwnPropertyDescriptorTrap) {
  const std::string gopd = "Reflect.getOwnPropertyDescriptor";
  // Builds a handler around a complete function body, so the argument must carry its own return
  // and semicolon. The defineProperty table has a helper of the same name that takes a bare
  // expression instead.
  auto trap = [](const std::string& body) {
    return "{getOwnPropertyDescriptor: function (t, k) { " + body + " }}";
  };
  // Fields left out of the answer default to false or undefined. So {} means non-configurable and
  // is rejected for an absent property, and {configurable: true} for a: 1 comes back with writable
  // false. Presence counts rather than value: {get: undefined, value: 1} mixes both kinds of
  // descriptor. Undefined is accepted for a missing property but not for the locked x, nor for an
  // existing c on a non-extensible target.
  check({
      {"var d = " + gopd + "(new Proxy({a: 1}, {}), 'a'); [d.value, d.writable].join()", "1,true"},
      {gopd + "(new Proxy({}, " + trap("return {};") + "), 'a')",
       kTypeError + "'getOwnPropertyDescriptor' on proxy: cannot report a non-configurable "
                    "descriptor for a configurable or absent target property"},
      {gopd + "(new Proxy({a: 1}, " + trap("return {configurable: true};") + "), 'a').writable",
       "false"},
      {gopd + "(new Proxy({}, " + trap("return 1;") + "), 'a')",
       kTypeError + "'getOwnPropertyDescriptor' on proxy: trap must return an object or "
                    "undefined"},
      {gopd + "(new Proxy({}, " + trap("return function () {};") + "), 'a')",
       kTypeError + "'getOwnPropertyDescriptor' on proxy: trap must return an object or "
                    "undefined"},
      {gopd + "(new Proxy({}, " + trap("return null;") + "), 'a')",
       kTypeError + "'getOwnPropertyDescriptor' on proxy: trap must return an object or "
                    "undefined"},
      {gopd + "(new Proxy({}, " + trap("return undefined;") + "), 'a')", "undefined"},
      {kLocked + gopd + "(new Proxy(t, " + trap("return undefined;") + "), 'x')",
       kTypeError + "'getOwnPropertyDescriptor' on proxy: a non-configurable property cannot "
                    "be reported as non-existent"},
      {gopd + "(new Proxy(Object.preventExtensions({c: 1}), " + trap("return undefined;") +
           "), 'c')",
       kTypeError + "'getOwnPropertyDescriptor' on proxy: an existing property of a "
                    "non-extensible target cannot be reported as non-existent"},
      {gopd + "(new Proxy(Object.preventExtensions({}), " + trap("return {configurable: true};") +
           "), 'n')",
       kTypeError + "'getOwnPropertyDescriptor' on proxy: cannot report a new property on a "
                    "non-extensible target"},
      {kLocked + gopd + "(new Proxy(t, " + trap("return {value: 2, configurable: false};") +
           "), 'x').value",
       "2"},
      {gopd + "(new Proxy({}, " + trap("return {get: undefined, value: 1};") + "), 'a')",
       kTypeError + "property descriptor cannot specify both accessors and a value/writable"},
      {gopd + "(new Proxy({}, " + trap("return {get: 1};") + "), 'a')",
       kTypeError + "getter must be a function or undefined"},
      {gopd + "(new Proxy({}, " + trap("return {set: 1, configurable: true};") + "), 'a')",
       kTypeError + "setter must be a function or undefined"},
      // A field inherited from the reported object's prototype counts.
      {gopd + "(new Proxy({}, " + trap("return {__proto__: {configurable: true, value: 7}};") +
           "), 'a').value",
       "7"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); try { " + gopd +
           "(r.proxy, 'x') } catch (e) { e.message }",
       "Cannot perform 'getOwnPropertyDescriptor' on a proxy that has been revoked"},
      {chain(600) + gopd + "(p, 'a')", "Uncaught RangeError: Maximum call stack size exceeded"},
  });
}

// A truish result claims that the definition happened, so it is measured against what the target
// really holds. It fails if a property would be added to a non-extensible target, or if the
// request says configurable: false while the target lacks the property or has it as configurable.
TEST(Proxies, DefinePropertyTrap) {
  // The handler returns a fixed expression and never touches the target, which makes a truish
  // result a bare claim for the engine to check.
  auto trap = [](const std::string& result) {
    return "{defineProperty: function () { return " + result + "; }}";
  };
  // The claim need not be true to be accepted: with configurable: true on an extensible target the
  // call reports true while 'a' in t stays false. A result of 0 ends the operation with false
  // before the invariants apply, so the configurable: false that throws with a truish trap causes
  // no error there.
  check({
      {"var t = {}; Reflect.defineProperty(new Proxy(t, {}), 'a', {value: 3}) + '|' + t.a",
       "true|3"},
      {"Reflect.defineProperty(new Proxy({}, " + trap("true") + "), 'a', {configurable: false})",
       kTypeError + "'defineProperty' on proxy: cannot define a non-configurable property the "
                    "target lacks"},
      {"var t = {}; Reflect.defineProperty(new Proxy(t, " + trap("true") +
           "), 'a', {value: 1, configurable: true}) + '|' + ('a' in t)",
       "true|false"},
      {"Reflect.defineProperty(new Proxy({}, " + trap("0") + "), 'a', {configurable: false})",
       "false"},
      {"Reflect.defineProperty(new Proxy(Object.preventExtensions({}), " + trap("true") +
           "), 'a', {value: 1})",
       kTypeError + "'defineProperty' on proxy: cannot add a property to a non-extensible "
                    "target"},
      {"Reflect.defineProperty(new Proxy({c: 1}, " + trap("true") +
           "), 'c', {configurable: false})",
       kTypeError + "'defineProperty' on proxy: cannot make a configurable target property "
                    "non-configurable"},
      // The trap sees a fresh copy of the fields; configurable is read again from the
      // caller's object afterwards.
      {"var seen; var reads = 0; var attrs = {get configurable() { reads++; return true; },"
       " value: 1}; Reflect.defineProperty(new Proxy({}, {defineProperty: function (t, k, d) {"
       " seen = d !== attrs && d.value === 1 && d.configurable === true; return true; }}),"
       " 'a', attrs); seen + '|' + reads",
       "true|2"},
      {"try { Reflect.defineProperty(new Proxy({}, {}), 'a', 1) } catch (e) { e.message }",
       "Property description must be an object"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); try { Reflect.defineProperty(r.proxy,"
       " 'x', {}) } catch (e) { e.message }",
       "Cannot perform 'defineProperty' on a proxy that has been revoked"},
      {chain(600) + "Reflect.defineProperty(p, 'b', {value: 1})",
       "Uncaught RangeError: Maximum call stack size exceeded"},
  });
}

// The trap's list is read as an array-like object and then held against the target's own keys. It
// must contain strings or symbols without repeats and include each non-configurable key. For a
// non-extensible target it must match the own keys exactly, though in any order.
TEST(Proxies, OwnKeysTrap) {
  // Both arguments are source text, not values. The rows with the locked target pass "t", a
  // variable that exists only because kLocked is placed in front of the generated script.
  auto keys = [](const std::string& target, const std::string& result) {
    return "Reflect.ownKeys(new Proxy(" + target + ", {ownKeys: function () { return " + result +
           "; }})).join()";
  };
  // Length is converted as for array-likes: -5 and 'abc' count as 0, and 1.9 as 1, so the key at
  // index 1 is not read. For the locked target, ['c', 's'] omits x and g and throws, while ['s',
  // 'x', 'g'] passes because the configurable c may be left out. An array's length is
  // non-configurable, so even an empty array must report it. The number 1 is rejected rather than
  // turned into a string.
  check({
      {"Reflect.ownKeys(new Proxy({b: 1, a: 2}, {})).join()", "b,a"},
      {keys("{}", "['x', 'y']"), "x,y"},
      {keys("{}", "['a', 'a']"), kTypeError + "'ownKeys' on proxy: trap returned duplicate keys"},
      {keys("{}", "[1]"),
       kTypeError + "proxy 'ownKeys' trap returned a key that is neither a String nor a Symbol"},
      {keys("{}", "'ab'"), kTypeError + "proxy 'ownKeys' trap did not return an object"},
      {keys("{}", "function () {}"), kTypeError + "proxy 'ownKeys' trap did not return an object"},
      {keys("{}", "{length: -5, 0: 'a'}"), ""},
      {keys("{}", "{length: 'abc', 0: 'a'}"), ""},
      {keys("{}", "{length: 1.9, 0: 'a', 1: 'b'}"), "a"},
      {kLocked + keys("t", "['c', 's']"),
       kTypeError + "'ownKeys' on proxy: a non-configurable own key (or, on a non-extensible "
                    "target, an own key) was omitted"},
      {kLocked + keys("t", "['s', 'x', 'g']"), "s,x,g"},
      {keys("Object.preventExtensions({a: 1})", "[]"),
       kTypeError + "'ownKeys' on proxy: a non-configurable own key (or, on a non-extensible "
                    "target, an own key) was omitted"},
      {keys("Object.preventExtensions({a: 1, b: 2})", "['b', 'a']"), "b,a"},
      {keys("Object.preventExtensions({a: 1})", "['a', 'z']"),
       kTypeError + "'ownKeys' on proxy: a non-extensible target's ownKeys reported a key the "
                    "target does not have"},
      {keys("[]", "[]"),
       kTypeError + "'ownKeys' on proxy: a non-configurable own key (or, on a non-extensible "
                    "target, an own key) was omitted"},
      {keys("[]", "['length']"), "length"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); try { Reflect.ownKeys(r.proxy) } catch (e) {"
       " e.message }",
       "Cannot perform 'ownKeys' on a proxy that has been revoked"},
      {chain(600) + "Reflect.ownKeys(p)", "Uncaught RangeError: Maximum call stack size exceeded"},
  });
}

// Enumeration combines three traps: ownKeys supplies candidates, getOwnPropertyDescriptor decides
// which are enumerable, and getPrototypeOf says where the walk continues. A key seen on the proxy
// is not visited again on the prototype, even when it was skipped there as non-enumerable.
TEST(Proxies, ForInThroughTraps) {
  // The target will be an empty, extensible object, so the invented keys and prototype break no
  // invariant. The descriptor must say configurable: true, because a non-configurable report for a
  // property the target lacks would throw. The prototype repeats b on purpose, to test shadowing,
  // and adds c, to show that the walk went on.
  const std::string handler =
      "{ownKeys: function () { return ['a', 'b']; },"
      " getOwnPropertyDescriptor: function (t, k) {"
      "   return {value: 0, configurable: true, enumerable: k !== HIDDEN}; },"
      " getPrototypeOf: function () { return {b: 1, c: 2}; }}";
  // HIDDEN is a script variable assigned before the loop, because the descriptor trap reads it
  // each time it is called during enumeration.
  auto for_in = [&](const std::string& hidden) {
    return "var HIDDEN = '" + hidden + "'; var out = []; for (var k in new Proxy({}, " + handler +
           ")) out.push(k); out.join()";
  };
  // With b hidden, the proxy yields a, then the non-enumerable b is skipped but still shadows the
  // prototype's b, and c follows: "a,c". With neither key hidden, b appears once, from the proxy.
  check({
      {for_in(""), "a,b,c"},
      {for_in("b"), "a,c"},
      {"var out = []; for (var k in new Proxy({x: 1, y: 2}, {})) out.push(k); out.join()", "x,y"},
      {chain(600) + "for (var k in p) {}", "Uncaught RangeError: Maximum call stack size exceeded"},
  });
}

// A reported prototype must be an object or null. While the target is extensible it may differ
// from the real one, as the null row shows; once the target is non-extensible, both traps are held
// to the actual prototype.
TEST(Proxies, PrototypeTraps) {
  // Without a trap the target's own rules answer. In the b row, b already inherits from t, so
  // making b the prototype of t would form a cycle: the result is false and t keeps
  // Object.prototype. On a non-extensible target, setting the prototype it already has succeeds
  // and a new one gives false.
  check({
      {"var pr = {}; Object.getPrototypeOf(new Proxy({__proto__: pr}, {})) === pr", "true"},
      {"var t = {}; var pr = {}; Object.setPrototypeOf(new Proxy(t, {}), pr);"
       "Object.getPrototypeOf(t) === pr",
       "true"},
      {"Object.getPrototypeOf(new Proxy({}, {getPrototypeOf: function () { return 1; }}))",
       kTypeError + "'getPrototypeOf' on proxy: trap must return an object or null"},
      {"Object.getPrototypeOf(new Proxy({}, {getPrototypeOf: function () { return null; }}))",
       "null"},
      {"var a = {}; var t = Object.preventExtensions({__proto__: a});"
       "Object.getPrototypeOf(new Proxy(t, {getPrototypeOf: function () { return a; }})) === a",
       "true"},
      {"var t = Object.preventExtensions({});"
       "Object.getPrototypeOf(new Proxy(t, {getPrototypeOf: function () { return {}; }}))",
       kTypeError + "'getPrototypeOf' on proxy: a non-extensible target's prototype cannot be "
                    "reported as different"},
      {"var t = Object.preventExtensions({}); var cur = Object.getPrototypeOf(t);"
       "Reflect.setPrototypeOf(new Proxy(t, {setPrototypeOf: function () { return true; }}), cur)",
       "true"},
      {"var t = Object.preventExtensions({});"
       "Reflect.setPrototypeOf(new Proxy(t, {setPrototypeOf: function () { return true; }}), {})",
       kTypeError + "'setPrototypeOf' on proxy: a non-extensible target's prototype cannot be "
                    "changed"},
      {"Reflect.setPrototypeOf(new Proxy({}, {setPrototypeOf: function () { return ''; }}), {})",
       "false"},
      {"var t = {}; var b = {__proto__: t}; Reflect.setPrototypeOf(new Proxy(t, {}), b) + '|' +"
       " (Object.getPrototypeOf(t) === Object.prototype)",
       "false|true"},
      {"var t = Object.preventExtensions({}); var p = new Proxy(t, {});"
       "[Reflect.setPrototypeOf(p, Object.prototype), Reflect.setPrototypeOf(p, {})].join()",
       "true,false"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); try { Object.getPrototypeOf(r.proxy) }"
       " catch (e) { e.message }",
       "Cannot perform 'getPrototypeOf' on a proxy that has been revoked"},
      {chain(600) + "Object.getPrototypeOf(p)",
       "Uncaught RangeError: Maximum call stack size exceeded"},
      {chain(600) + "Object.setPrototypeOf(p, null)",
       "Uncaught RangeError: Maximum call stack size exceeded"},
  });
}

// These two traps have little freedom. isExtensible must agree with the target in both directions
// after conversion to a boolean, so 'yes' passes for an extensible target. preventExtensions may
// report failure freely, but success only if the target is non-extensible by then.
TEST(Proxies, ExtensibilityTraps) {
  // The trap that calls Object.preventExtensions(t) before returning true passes, while the one
  // that merely returns true throws. In the nested row the outer proxy has no trap, so the inner
  // trap's refusal becomes the result of the whole call.
  check({
      {"Object.isExtensible(new Proxy(Object.freeze({}), {isExtensible: function () {"
       " return true; }}))",
       kTypeError + "'isExtensible' on proxy: trap result must match the target's "
                    "extensibility"},
      {"Object.isExtensible(new Proxy({}, {isExtensible: function () { return 'yes'; }}))", "true"},
      // The target's extensibility is read through an inner proxy's traps.
      {"var inner = new Proxy(Object.preventExtensions({}), {});"
       "Object.isExtensible(new Proxy(inner, {isExtensible: function () { return false; }}))",
       "false"},
      {"Reflect.preventExtensions(new Proxy({}, {preventExtensions: function () {"
       " return true; }}))",
       kTypeError + "'preventExtensions' on proxy: cannot report success while the target is "
                    "still extensible"},
      {"Reflect.preventExtensions(new Proxy({}, {preventExtensions: function (t) {"
       " Object.preventExtensions(t); return true; }}))",
       "true"},
      {"var t = {}; Reflect.preventExtensions(new Proxy(t, {preventExtensions: function () {"
       " return false; }})) + '|' + Object.isExtensible(t)",
       "false|true"},
      {"Reflect.preventExtensions(new Proxy(new Proxy({}, {preventExtensions: function () {"
       " return false; }}), {}))",
       "false"},
      {"var r = Proxy.revocable({}, {}); r.revoke(); try { Object.isExtensible(r.proxy) }"
       " catch (e) { e.message }",
       "Cannot perform 'isExtensible' on a proxy that has been revoked"},
      {chain(600) + "Object.isExtensible(p)",
       "Uncaught RangeError: Maximum call stack size exceeded"},
      {chain(600) + "Object.preventExtensions(p)",
       "Uncaught RangeError: Maximum call stack size exceeded"},
  });
}

// Freezing or sealing a proxy first prevents extensions, then lists the own keys and redefines
// each one, all through the traps. A refusal at either stage throws with its own message. The
// queries work the other way round and stop at the first fact that settles the answer.
TEST(Proxies, IntegrityThroughTraps) {
  // Freezing leaves the accessor b its getter and makes it non-configurable; only a data property
  // such as a also loses writable. isSealed on an extensible proxy answers false without listing
  // keys, hence 0 calls. isFrozen stops at a, which is still configurable, and never asks about b.
  // A sealed {a: 1} is not frozen because a remains writable.
  check({
      {"var t = {a: 1, get b() { return 0; }}; var p = new Proxy(t, {}); Object.freeze(p);"
       "var a = Reflect.getOwnPropertyDescriptor(t, 'a');"
       "var b = Reflect.getOwnPropertyDescriptor(t, 'b');"
       "[a.configurable, a.writable, b.configurable, typeof b.get, Object.isFrozen(p)].join()",
       "false,false,false,function,true"},
      {"Object.seal(new Proxy({a: 1}, {defineProperty: function () { return false; }}))",
       kTypeError + "Object.freeze/seal: a property could not be locked on the proxy"},
      {"var defines = 0; Object.seal(new Proxy({}, {ownKeys: function () { return []; },"
       " defineProperty: function () { defines++; return true; }})); defines",
       "0"},
      {"var calls = 0; Object.isSealed(new Proxy({}, {ownKeys: function () { calls++;"
       " return []; }})) + '|' + calls",
       "false|0"},
      {"var reads = []; var t = Object.preventExtensions({a: 1, b: 2});"
       "Object.isFrozen(new Proxy(t, {getOwnPropertyDescriptor: function (o, k) {"
       " reads.push(k); return Reflect.getOwnPropertyDescriptor(o, k); }})) + '|' + reads.join()",
       "false|a"},
      {"var p = new Proxy({}, {preventExtensions: function () { return false; }});"
       "try { Object.freeze(p) } catch (e) { e.message }",
       "Object.freeze/seal: could not prevent extensions on the proxy"},
      {"var p = new Proxy({a: 1}, {}); Object.seal(p); [Object.isSealed(p), Object.isFrozen(p)]"
       ".join()",
       "true,false"},
      {chain(600) + "Object.freeze(p)", "Uncaught RangeError: Maximum call stack size exceeded"},
  });
}

// Calls go through the apply trap with the target, this value and an array of arguments: (1 + 2) *
// 10 gives 30. Construction without a trap is forwarded to the target C. Revocation does not make
// a proxy uncallable, so calling it reports the revoked 'apply' rather than a value that is not a
// function.
TEST(Proxies, ApplyAndConstructThroughProxies) {
  check({
      {"var p = new Proxy(function (a, b) { return a + b; }, {apply: function (t, self, args) {"
       " return t.apply(self, args) * 10; }}); p(1, 2)",
       "30"},
      {"function C(v) { this.v = v; } var P = new Proxy(C, {}); new P(4).v", "4"},
      {"var r = Proxy.revocable(function () {}, {}); r.revoke(); try { r.proxy() } catch (e) {"
       " e.message }",
       "Cannot perform 'apply' on a proxy that has been revoked"},
  });
}

// The array check follows targets in a loop and so must not hit the depth error that the forwarded
// operations raise at 600 links. The chain is built directly on the heap, without running a
// script. The same walk must also report a revoked link at the far end instead of answering false.
TEST(Proxies, IsArrayFollowsAMillionProxiesInALoop) {
  // The body returns nothing, as gtest's ASSERT macros require. A failed one leaves just this
  // lambda, which is enough to keep the later lines from using an empty result.
  run_on_engine_thread([] {
    Interpreter in;
    // The array is allocated immediately before the proxies, and nothing may be allocated in
    // between: the revocation further down finds the first proxy as array + 1.
    ObjId array = in.heap.alloc_array(object::kNoProto, {});
    JsValue cur = JsValue::object(array);
    // Each proxy uses the previous value as target and handler alike, which saves allocating
    // handler objects. The check follows the target and needs no trap, so the choice of handler
    // does not affect the answer.
    for (int i = 0; i < 1'000'000; ++i) cur = JsValue::object(in.heap.alloc_proxy(cur, cur));
    auto r = in.is_array(cur);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(*r);
    // A million links at one step per 16 come to 62,500, a little above the bound. This must be
    // read before the second check, which would add steps of its own and could hide a missing
    // charge in the first.
    EXPECT_GT(in.steps, 60'000u);  // one step per 16 links
    // This revokes the innermost proxy, the one that wraps the array itself. The walk from cur
    // therefore passes 999,999 live links before it meets the revoked one.
    in.heap.revoke_proxy(array + 1);
    auto revoked = in.is_array(cur);
    // The error may be read only when the result holds no value, so this has to stop the body on
    // failure rather than merely record it.
    ASSERT_FALSE(revoked.has_value());
    EXPECT_EQ(revoked.error().display(),
              "Uncaught TypeError: Cannot perform 'IsArray' on a proxy that has been revoked");
  });
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

// Object's integrity levels and prototype access on objects, arrays, functions, proxies and
// primitives: results, error texts and their order.

#include <gtest/gtest.h>

#include <string>

#include "script_cases.h"

namespace fenk_js_engine::interpreter {
namespace {

using namespace script_cases;

// A script's last value becomes the expected text, so a trailing catch (e) { e.message } yields
// the message without its error kind. Primitives and missing arguments come back unchanged and
// count as frozen, sealed and not extensible. Sealing clears configurable but leaves writable, so
// after Object.seal({a: 1}) the write of 2 sticks, the delete is refused silently in sloppy code,
// and the result is "2|false". Sealing a frozen array again must not loosen it. preventExtensions
// alone leaves {a: 1} neither sealed nor frozen because a stays configurable, while an object
// without properties passes both checks. An accessor has no writable flag, so freezing only makes
// it non-configurable.
TEST(ObjectLevels, IntegrityLevels) {
  check({
      {"Object.freeze(5) + '|' + Object.seal('s') + '|' + Object.preventExtensions()",
       "5|s|undefined"},
      {"Object.isFrozen(1) + '|' + Object.isSealed(null) + '|' + Object.isFrozen()",
       "true|true|true"},
      {"Object.isExtensible(1) + '|' + Object.isExtensible()", "false|false"},
      {"var a = Object.freeze([1, 2, 3]); var d = Reflect.getOwnPropertyDescriptor(a, '0');"
       "[Object.isFrozen(a), Object.isSealed(a), d.writable, d.enumerable, d.configurable].join()",
       "true,true,false,true,false"},
      {"var a = Object.seal([1]); var d = Reflect.getOwnPropertyDescriptor(a, '0');"
       "var s = d.writable + ',' + d.configurable; Object.freeze(a); Object.seal(a);"
       "s + '|' + Object.isFrozen(a)",
       "true,false|true"},
      {"var o = Object.preventExtensions({}); Object.isSealed(o) + '|' + Object.isFrozen(o)",
       "true|true"},
      {"var o = Object.preventExtensions({a: 1}); Object.isSealed(o) + '|' + Object.isFrozen(o)",
       "false|false"},
      {"var a = Object.preventExtensions([1]); Object.isSealed(a) + '|' + Object.isFrozen(a)",
       "false|false"},
      {"var a = Object.preventExtensions([]); Object.isSealed(a) + '|' + Object.isFrozen(a)",
       "true|true"},
      {"var o = {get g() { return 1; }}; Object.freeze(o); var d = "
       "Reflect.getOwnPropertyDescriptor(o, 'g');"
       " d.configurable + '|' + typeof d.get + '|' + Object.isFrozen(o)",
       "false|function|true"},
      {"var o = Object.seal({a: 1}); o.a = 2; delete o.a; o.a + '|' + Object.isFrozen(o)",
       "2|false"},
      {"var f = function () {}; Object.freeze(f) === f && Object.isFrozen(f) && "
       "!Object.isExtensible(f)",
       "true"},
      {"var o = {}; Object.preventExtensions(o) === o && !Object.isExtensible(o)", "true"},
      {"var p = new Proxy({}, {}); Object.preventExtensions(p) === p && !Object.isExtensible(p)",
       "true"},
      {"var p = new Proxy({}, {preventExtensions: function () { return false; }});"
       " try { Object.preventExtensions(p) } catch (e) { e.message }",
       "Object.preventExtensions on proxy was rejected by the trap"},
      {"var s = Symbol(); var o = {}; o[s] = 1; Object.freeze(o); Reflect.set(o, s, 2) + '|' + "
       "o[s]",
       "false|1"},
      // A typed array over a resizable buffer can always change its length, so it stays
      // extensible: even an empty one cannot be sealed or frozen. Over a fixed-length buffer an
      // empty one can.
      {"var ta = new Uint8Array(new ArrayBuffer(4, {maxByteLength: 8}), 0, 0);"
       " try { Object.freeze(ta) } catch (e) { e.message }",
       "Cannot freeze a typed array whose buffer is resizable"},
      {"var ta = new Uint8Array(new ArrayBuffer(4, {maxByteLength: 8}));"
       " try { Object.seal(ta) } catch (e) { e.message }",
       "Cannot seal a typed array whose buffer is resizable"},
      {"var ta = new Uint8Array(new ArrayBuffer(4, {maxByteLength: 8}), 4);"
       " var m; try { Object.preventExtensions(ta) } catch (e) { m = e.message }"
       " m + '|' + Object.isExtensible(ta) + '|' + Object.isFrozen(ta)",
       "Cannot prevent extensions of a typed array whose buffer is resizable|true|false"},
      {"var ta = new Uint8Array(new ArrayBuffer(4, {maxByteLength: 8}));"
       " Reflect.preventExtensions(ta) + '|' + Reflect.isExtensible(ta) + '|'"
       " + Reflect.preventExtensions(new Proxy(ta, {}))",
       "false|true|false"},
      {"var ta = new Uint8Array(new ArrayBuffer(4), 0, 0); Object.freeze(ta) === ta &&"
       " Object.isFrozen(ta) && Reflect.preventExtensions(new Uint8Array(2))",
       "true"},
  });
}

// Cases that let the error escape expect the kTypeError prefix. The order of checks matters:
// Object.setPrototypeOf(undefined, 5) has two bad arguments and must report the target, while (1,
// null) passes both checks and returns the primitive untouched. Setting the prototype an object
// already has succeeds even when it is not extensible. The __proto__ setter is more lenient than
// Object.setPrototypeOf: it ignores a value such as 5 and returns undefined for a primitive
// receiver, yet still throws when the change itself is refused. The accessor functions are taken
// from the descriptor so they can be called on undefined and on primitives.
TEST(ObjectLevels, PrototypeAccess) {
  check({
      {"[Object.getPrototypeOf(1) === Number.prototype, Object.getPrototypeOf('') === "
       "String.prototype,"
       " Object.getPrototypeOf(true) === Boolean.prototype,"
       " Object.getPrototypeOf(Symbol()) === Symbol.prototype,"
       " Object.getPrototypeOf(1n) === BigInt.prototype].join()",
       "true,true,true,true,true"},
      {"Object.getPrototypeOf()", kTypeError + "Object.getPrototypeOf called on null or undefined"},
      {"Object.getPrototypeOf(null)",
       kTypeError + "Object.getPrototypeOf called on null or undefined"},
      {"function F() {} var o = {}; Object.setPrototypeOf(o, F);"
       " (Object.getPrototypeOf(o) === F) + '|' + (o.__proto__ === F)",
       "true|true"},
      {"Object.getPrototypeOf({__proto__: null})", "null"},
      {"var o = {}; Object.setPrototypeOf(o, o)",
       kTypeError + "Cyclic __proto__ value not allowed"},
      {"var a = {}; var b = {__proto__: a}; Object.setPrototypeOf(a, b)",
       kTypeError + "Cyclic __proto__ value not allowed"},
      {"var o = Object.preventExtensions({}); Object.setPrototypeOf(o, {})",
       kTypeError + "Cyclic __proto__ value not allowed"},
      {"var o = Object.preventExtensions({}); Object.setPrototypeOf(o, Object.prototype) === o",
       "true"},
      {"Object.setPrototypeOf(undefined, 5)",
       kTypeError + "Object.setPrototypeOf called on null or undefined"},
      {"Object.setPrototypeOf({})", kTypeError + "Object prototype may only be an Object or null"},
      {"Object.setPrototypeOf({}, 5)",
       kTypeError + "Object prototype may only be an Object or null"},
      {"Object.setPrototypeOf({}, undefined)",
       kTypeError + "Object prototype may only be an Object or null"},
      {"Object.setPrototypeOf(1, null)", "1"},
      {"var f = function () {}; var p = {k: 2}; Object.setPrototypeOf(f, p) === f && f.k", "2"},
      {"var o = {}; o.__proto__ = 5; o.__proto__ === Object.prototype", "true"},
      {"var o = {}; o.__proto__ = null; Object.getPrototypeOf(o)", "null"},
      {"var set = Reflect.getOwnPropertyDescriptor(Object.prototype, '__proto__').set;"
       " set.call(undefined, {})",
       kTypeError + "Object.prototype.__proto__ setter called on null or undefined"},
      {"var set = Reflect.getOwnPropertyDescriptor(Object.prototype, '__proto__').set;"
       " set.call(1, {}) + '|' + set.call({})",
       "undefined|undefined"},
      {"var o = Object.preventExtensions({}); o.__proto__ = {}",
       kTypeError + "cyclic __proto__ value, or a non-extensible object"},
      {"var o = Object.preventExtensions({}); o.__proto__ = Object.prototype; 'same'", "same"},
      {"(5).__proto__ === Number.prototype", "true"},
      {"var get = Reflect.getOwnPropertyDescriptor(Object.prototype, '__proto__').get;"
       " get.call(undefined)",
       kTypeError + "Cannot convert undefined or null to object"},
      {"var p = new Proxy({}, {setPrototypeOf: function () { return false; }});"
       " Object.setPrototypeOf(p, {})",
       kTypeError + "Object.setPrototypeOf on proxy was rejected by the trap"},
      {"var p = new Proxy({}, {setPrototypeOf: function () { return false; }}); p.__proto__ = {}",
       kTypeError + "cyclic __proto__ value, or a non-extensible object"},
      {"var d = Reflect.getOwnPropertyDescriptor(Object.prototype, '__proto__');"
       " d.get.name + '|' + d.set.name + '|' + d.get.length + d.set.length + '|' + d.enumerable +"
       " d.configurable",
       "get __proto__|set __proto__|01|falsetrue"},
  });
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

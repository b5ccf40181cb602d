// result: undefined
// A proxy or a typed array on an ordinary object's prototype chain answers with its own
// [[Get]], [[HasProperty]] and [[Set]] when a walk reaches it: the proxy's traps receive
// the object the walk started from as the receiver; a typed array decides numeric keys
// itself, so the prototypes above it are never consulted for them. A String wrapper answers
// its indices and "length", which are read-only.
// console: get x from heir
// console: has y
// console: set z=1 on heir
// console: heir own z: false
// console: in: false true
// console: ta[0] read through heir: 7
// console: ta[5] read through heir: undefined
// console: heir[0]=9: own 9, ta 7
// console: heir[5]=9: own false
// console: heir['-0']=9: own false
// console: heir.name=9: own 9
// console: 0 in heir: true, 5 in heir: false, '1.5' in heir: false
// console: strict non-extensible: TypeError
// console: Reflect.set(ta, 0, 3, {}): true, receiver 3, ta 7
// console: Reflect.set(ta, 9, 3, {}): true, receiver false
// console: Reflect.set(heir, 100, v, ta): true, valueOf 1
// console: symbol trap: true
// console: wrapper through heir: 3 y 3 true true false
// console: wrapper writes: y 3 false false
// console: strict wrapper index write: TypeError
var log = function (s) { console.log(s); };
var handler = {
  get: function (t, k, r) { log("get " + String(k) + " from " + (r === heir ? "heir" : "?")); return 1; },
  has: function (t, k) { log("has " + String(k)); return k === "y"; },
  set: function (t, k, v, r) {
    log("set " + String(k) + "=" + v + " on " + (r === heir ? "heir" : "?"));
    return true;
  },
};
var heir = Object.create(new Proxy({}, handler));
heir.x;
"y" in heir;
heir.z = 1;
log("heir own z: " + Object.prototype.hasOwnProperty.call(heir, "z"));
var plain = Object.create(new Proxy({}, { has: function (t, k) { return k === "b"; } }));
log("in: " + ("a" in plain) + " " + ("b" in plain));

// Numeric keys stop at the typed array, even where a prototype above it has an accessor.
Object.defineProperty(Object.prototype, "5", {
  get: function () { throw new Error("unreachable getter"); },
  set: function () { throw new Error("unreachable setter"); },
  configurable: true,
});
var ta = new Uint8Array([7]);
var heir2 = Object.create(ta);
log("ta[0] read through heir: " + heir2[0]);
log("ta[5] read through heir: " + heir2[5]);
heir2[0] = 9;
log("heir[0]=9: own " + Object.getOwnPropertyDescriptor(heir2, "0").value + ", ta " + ta[0]);
heir2[5] = 9;
log("heir[5]=9: own " + Object.prototype.hasOwnProperty.call(heir2, "5"));
heir2["-0"] = 9;
log("heir['-0']=9: own " + Object.prototype.hasOwnProperty.call(heir2, "-0"));
heir2.name = 9;
log("heir.name=9: own " + heir2.name);
log("0 in heir: " + (0 in heir2) + ", 5 in heir: " + (5 in heir2) + ", '1.5' in heir: " +
    ("1.5" in heir2));
var closed = Object.preventExtensions(Object.create(ta));
try {
  (function () { "use strict"; closed[0] = 1; })();
  log("strict non-extensible: no error");
} catch (e) {
  log("strict non-extensible: " + e.constructor.name);
}
delete Object.prototype[5];

var receiver = {};
var r1 = Reflect.set(ta, 0, 3, receiver);
log("Reflect.set(ta, 0, 3, {}): " + r1 + ", receiver " + receiver[0] + ", ta " + ta[0]);
var receiver2 = {};
var r2 = Reflect.set(ta, 9, 3, receiver2);
log("Reflect.set(ta, 9, 3, {}): " + r2 + ", receiver " + Object.prototype.hasOwnProperty.call(receiver2, "9"));
var calls = 0;
var big = new Int32Array(4);
var r3 = Reflect.set(Object.create(big), 100, { valueOf: function () { calls++; return 1; } }, big);
log("Reflect.set(heir, 100, v, ta): " + r3 + ", valueOf " + calls);

var sym = Symbol("s");
var symHeir = Object.create(new Proxy({}, { has: function (t, k) { return k === sym; } }));
log("symbol trap: " + (sym in symHeir));

var wrapped = Object.create(new String("xyz"));
log("wrapper through heir: " + wrapped.length + " " + wrapped[1] + " " +
    Object.create(wrapped).length + " " + ("length" in wrapped) + " " + (2 in wrapped) + " " +
    (3 in wrapped));
wrapped[1] = "q";
wrapped.length = 9;
log("wrapper writes: " + wrapped[1] + " " + wrapped.length + " " +
    Object.prototype.hasOwnProperty.call(wrapped, "1") +
    " " + Object.prototype.hasOwnProperty.call(wrapped, "length"));
try {
  (function () { "use strict"; wrapped[0] = "w"; })();
  log("strict wrapper index write: no error");
} catch (e) {
  log("strict wrapper index write: " + e.constructor.name);
}

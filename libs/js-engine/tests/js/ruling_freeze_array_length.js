// result: false|true|2|true
// Freezing an Array also makes its "length" non-writable.
var a = [1, 2];
Object.freeze(a);
var d = Reflect.getOwnPropertyDescriptor(a, "length");
d.writable + "|" + Object.isFrozen(a) + "|" + a.length + "|" + (Reflect.set(a, "length", 0) === false);

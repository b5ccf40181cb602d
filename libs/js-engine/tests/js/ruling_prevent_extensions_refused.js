// result: Object.preventExtensions on proxy was rejected by the trap|true
// A proxy whose preventExtensions trap answers false is not reported as made
// non-extensible.
var p = new Proxy({}, { preventExtensions: function () { return false; } });
var message;
try { Object.preventExtensions(p); } catch (e) { message = e.message; }
message + "|" + Object.isExtensible(p);

// result: Cannot freeze array buffer views with elements|Cannot seal array buffer views with elements|false|false|true
// Freezing or sealing a typed array with elements throws; isFrozen and isSealed answer
// false for it. An empty one freezes.
var t = new Uint8Array(2);
var out = "";
try { Object.freeze(t); } catch (e) { out += e.message + "|"; }
try { Object.seal(t); } catch (e) { out += e.message + "|"; }
Object.preventExtensions(t);
out += Object.isFrozen(t) + "|" + Object.isSealed(t) + "|";
out += Object.isFrozen(Object.freeze(new Uint8Array(0)));
out;

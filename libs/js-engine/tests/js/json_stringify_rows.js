// result: {"a":1,"b":[1,"x"]}|"!"|{"x":"x"}|[null,null,null]|{}|{"c":3,"a":1}|{"1":0,"2":0,"b":1,"a":1}|{"k":"v!"}|[1e1000]|Converting circular structure to JSON|Do not know how to serialize a BigInt|"5"
// JSON.stringify: toJSON, replacer function and array, holes and unserialisable values.
let r = "";
r += JSON.stringify({ a: 1, b: [1, "x"] }) + "|";
r += JSON.stringify({ toJSON(k) { return k + "!"; } }) + "|";
r += JSON.stringify({ x: { toJSON(k) { return k; } } }) + "|";
r += JSON.stringify([undefined, function () {}, Symbol()]) + "|";
r += JSON.stringify({ a: undefined, b: Symbol() }) + "|";
r += JSON.stringify({ a: 1, b: 2, c: 3 }, ["c", "a", "c", 7]) + "|";
r += JSON.stringify({ b: 1, 2: 0, a: 1, 1: 0 }) + "|";
r += JSON.stringify({ k: "v" }, function (key, value) { return key === "k" ? value + "!" : value; }) + "|";
r += JSON.stringify([JSON.rawJSON("1e1000")]) + "|";
const o = {};
o.self = o;
try { JSON.stringify(o); } catch (e) { r += e.message + "|"; }
try { JSON.stringify(1n); } catch (e) { r += e.message + "|"; }
BigInt.prototype.toJSON = function () { return "" + this; };
r += JSON.stringify(5n);
r;

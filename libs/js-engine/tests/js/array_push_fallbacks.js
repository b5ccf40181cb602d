// result: 3:1,2,3|5:a,b,c,d,e|set3|frozen TypeError|sealed TypeError|ro TypeError|0|2:x,y|proxy:set:0,set:1,set:length|3:1,2,3|2:pq|big RangeError 1048576|own:4
// Array.prototype.push appends in place only to a plain, extensible Array with a writable
// length whose prototype chain can hold no index; every other receiver takes the generic
// path, with its setters, traps and errors.
let out = [];
let a = [1];
out.push(a.push(2, 3) + ":" + a);
let b = ["a"];
b.push("b");
b.push("c", "d", "e");
out.push(b.length + ":" + b);
// An index setter on Array.prototype sees the write.
let seen = "";
Object.defineProperty(Array.prototype, "3", { set(v) { seen = "set3"; }, configurable: true });
let c = [0, 1, 2];
c.push(9);
delete Array.prototype[3];
out.push(seen + (c.hasOwnProperty(3) ? "!" : ""));
let f = Object.freeze([1]);
try { f.push(2); } catch (e) { out.push("frozen " + e.name); }
let s = Object.seal([1]);
try { s.push(2); } catch (e) { out.push("sealed " + e.name); }
let r = [1];
Object.defineProperty(r, "length", { writable: false });
try { r.push(2); } catch (e) { out.push("ro " + e.name); }
let n = Object.preventExtensions([]);
try { n.push(1); } catch (e) { out.push(n.length); }
// An index property on Object.prototype is on every array's chain.
Object.prototype[1] = "inherited";
let o = ["x"];
out.push(o.push("y") + ":" + o);
delete Object.prototype[1];
// A proxy on the chain gets its set trap for each element and the length.
let log = [];
let p = new Proxy([], { set(t, k, v, recv) { log.push("set:" + String(k)); t[k] = v; return true; } });
Array.prototype.push.call(p, "u", "v");
out.push("proxy:" + log.join(","));
class Sub extends Array {}
let sub = new Sub();
sub.push(1, 2, 3);
out.push(sub.length + ":" + sub);
let like = { length: 0 };
Array.prototype.push.call(like, "p", "q");
out.push(like.length + ":" + like[0] + like[1]);
let big = [];
big.length = 1048575;
try { big.push(1, 2); } catch (e) { out.push("big " + e.name + " " + big.length); }
let withOwn = [1, 2, 3];
withOwn.push(4);
out.push("own:" + withOwn.length);
out.join("|");

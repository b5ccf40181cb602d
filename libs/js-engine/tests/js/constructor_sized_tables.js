// result: a,b|a,b,c,d,e|a,b|a,b,c,d,e,f,g|x,y,z,w|x,z|P|Q|O|B|7,8|x:a,b|o,v|1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20
// Objects made by a constructor start with a table as large as its earlier objects
// needed; an object that ends up with more or fewer keys than the ones before it (keys
// added by a later call, after construction, or deleted), or that a constructor abandons
// by throwing or returning another object, holds exactly its own keys in order. Each
// object's prototype is read from new.target's "prototype" as it stands at that moment,
// through the chain when new.target has none of its own.
function F(n) {
  this.a = 1;
  this.b = 2;
  if (n > 0) { this.c = 3; this.d = 4; this.e = 5; }
  if (n > 1) { this.f = 6; this.g = 7; }
}
var small = new F(0);
var big = new F(1);
var again = new F(0);
var bigger = new F(2);
function V(x, y, z) { this.x = x; this.y = y; this.z = z; }
var vs = [];
for (var i = 0; i < 5; i++) vs.push(new V(i, i, i));
vs[4].w = 4;
delete vs[3].y;
var sizes = Object.keys(vs[4]).join() + "|" + Object.keys(vs[3]).join();
function T(fail) { this.a = 1; if (fail) throw new Error("x"); this.b = 2; }
new T(false);
var thrown = "";
try { new T(true); } catch (e) { thrown = e.message; }
var t = new T(false);
function P() { this.p = 1; }
var firstProto = P.prototype;
var pa = new P();
P.prototype = { tag: "Q" };
var pb = new P();
P.prototype = 5;
var pc = new P();
function G() {}
Function.prototype.prototype = { tag: "B" };
var viaChain = Reflect.construct(P, [], G.bind());
delete Function.prototype.prototype;
function R(k) { this.k = k; return { o: 1, v: k }; }
var r1 = new R(7);
var r2 = new R(8);
class Base { constructor() { this.o = 1; } }
class Derived extends Base { constructor() { super(); this.v = 2; } }
new Derived();
var d = new Derived();
function Many() { for (var j = 1; j <= 20; j++) this["k" + j] = j; }
new Many();
var many = new Many();
var manyValues = [];
for (var key in many) manyValues.push(many[key]);
[Object.keys(small).join(), Object.keys(big).join(), Object.keys(again).join(),
 Object.keys(bigger).join(), sizes, Object.getPrototypeOf(pa) === firstProto ? "P" : "?",
 pb.tag, Object.getPrototypeOf(pc) === Object.prototype ? "O" : "?", viaChain.tag,
 [r1.v, r2.v].join(), thrown + ":" + Object.keys(t).join(),
 Object.keys(d).join(), manyValues.join()].join("|");

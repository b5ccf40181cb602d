// result: a,b,d,e,f,g,h,i,j,c|1,2,3,4,5,6,7,8,9,10|k,z|z|x,y|p,q,r,s,t|0,1,b,a|5|2,q,3
// A literal's table starts at the size of its members; objects grown past it keep their
// keys in order, and literals whose members name fewer keys (repeats, accessor pairs,
// __proto__) hold exactly the keys they define.
var o = { a: 1, b: 2 };
o.c = 3; o.d = 4; o.e = 5; o.f = 6; o.g = 7; o.h = 8; o.i = 9; o.j = 10;
var values = [];
for (var k in o) values.push(o[k]);
delete o.c;
o.c = 3;
var grown = Object.keys(o).join();
var dup = { k: 1, k: 2, z: 3 };
var pair = { get z() { return 1; }, set z(v) {} };
var proto = { __proto__: { inherited: 1 }, x: 1, y: 2 };
var five = { p: 1, q: 2, r: 3, s: 4, t: 5 };
var mixed = { b: 1, 1: 2, a: 3, "0": 4 };
var computed = { ["x" + 1]: 5, y: 6 };
var spread = { ...{ a: 2 }, q: "q", ...[0, 3].slice(1) };
grown + "|" + values.join() + "|" + Object.keys(dup).join() + "|" + Object.keys(pair).join() +
  "|" + Object.keys(proto).join() + "|" + Object.keys(five).join() + "|" +
  Object.keys(mixed).join() + "|" + computed.x1 + "|" + [spread.a, spread.q, spread[0]].join();

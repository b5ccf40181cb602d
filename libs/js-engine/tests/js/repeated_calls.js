// Every call of a function starts from the same fresh record, whether it is the first, the
// second or a later one: parameters (missing, repeated, shadowed by var), hoisted function
// declarations (a new closure each call), let and class in their dead zone, var reset to
// undefined, sloppy `this`, arrows, closures that outlive their call.
// console: 1,undefined,undefined|2,b,undefined|3,b,c|3,b,c|3,b,c
// console: 2|2|2|2
// console: 7,7|7,7|7,7
// console: false,false,false
// console: TDZ let,TDZ class|TDZ let,TDZ class|TDZ let,TDZ class
// console: undefined,1|undefined,1|undefined,1
// console: object,object,object|undefined,undefined,undefined
// console: 3,4,5
// console: 0,1,2
// console: 10,11,12
// result: done
function show(a, b, c) {
  return [a, b, c].map(String).join(",");
}
console.log([show(1), show(2, "b"), show(3, "b", "c"), show(3, "b", "c", "d"), show(3, "b", "c")].join("|"));

function dup(a, a) {
  return a;
}
console.log([dup(1, 2), dup(1, 2), dup(1, 2), dup(5, 2)].join("|"));

function shadow(x) {
  var x;
  var y = x;
  return x + "," + y;
}
console.log([shadow(7), shadow(7), shadow(7)].join("|"));

function makes() {
  return inner;
  function inner() {}
}
var f1 = makes(), f2 = makes(), f3 = makes();
console.log([f1 === f2, f2 === f3, f1 === f3].join(","));

function dead() {
  var out = [];
  try {
    out.push(l);
  } catch (e) {
    out.push("TDZ let");
  }
  try {
    out.push(K);
  } catch (e) {
    out.push("TDZ class");
  }
  let l = 1;
  class K {}
  return out.join(",");
}
console.log([dead(), dead(), dead()].join("|"));

function fresh() {
  var before = v;
  var v = 1;
  return before + "," + v;
}
console.log([fresh(), fresh(), fresh()].join("|"));

function sloppyThis() {
  return typeof this;
}
function strictThis() {
  "use strict";
  return typeof this;
}
var sloppy = [sloppyThis(), sloppyThis.call(1), sloppyThis.call(undefined)].join(",");
var strict = [strictThis(), strictThis.call(undefined), strictThis()].join(",");
console.log(sloppy + "|" + strict);

var add = (p, q) => p + q;
console.log([add(1, 2), add(2, 2), add(2, 3)].join(","));

function counter() {
  var n = 0;
  return function () {
    return n++;
  };
}
var c = counter();
console.log([c(), c(), c()].join(","));

var cs = [counter(), counter(), counter()];
var seen = [];
for (var i = 0; i < 3; i++) {
  for (var j = 0; j < 10; j++) cs[i]();
  seen.push(cs[i]() + i);
}
console.log(seen.join(","));
"done";

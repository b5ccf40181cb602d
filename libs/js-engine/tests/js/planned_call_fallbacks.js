// Calls repeated past the point where a function's later calls take their shortcut behave
// as the first ones: a body with a `using` declaration disposes at every return, new.target
// and `this` follow each call's form, missing and extra arguments, a class constructor
// still refuses a call without `new`, and `this` is read through arrows and `with` records.
// console: d1,d2,d3,d4
// console: undefined,function,undefined,function,undefined
// console: object,object,object|undefined,undefined,undefined
// console: 1:undefined,2:y,3:y
// console: TypeError,TypeError,TypeError
// console: true,true,true|true,true,true
// result: done
var disposed = [];
function scoped(n) {
  using r = { [Symbol.dispose]() { disposed.push("d" + n); } };
  return n;
}
for (var i = 1; i <= 4; i++) scoped(i);
console.log(disposed.join(","));

function target() {
  if (new.target) this.t = typeof new.target;
  return typeof new.target;
}
var forms = [];
forms.push(target());
forms.push(new target().t);
forms.push(target());
forms.push(new target().t);
forms.push(target());
console.log(forms.join(","));

function boxed() {
  return typeof this;
}
function bare() {
  "use strict";
  return typeof this;
}
var b = [boxed.call(1), boxed.call("s"), boxed.call(true)].join(",");
var s = [bare(), bare(), bare.call(undefined)].join(",");
console.log(b + "|" + s);

function pair(x, y) {
  return x + ":" + y;
}
console.log([pair(1), pair(2, "y"), pair(3, "y", "extra")].join(","));

class K {
  constructor() {
    this.k = 1;
  }
}
new K();
new K();
new K();
var refusals = [];
for (var j = 0; j < 3; j++) {
  try {
    K();
  } catch (e) {
    refusals.push(e.constructor.name);
  }
}
console.log(refusals.join(","));

var holder = {
  viaArrow: function () {
    return (() => this)() === holder;
  },
  viaWith: function () {
    with ({ unrelated: 1 }) {
      return this === holder;
    }
  },
};
var arrows = [holder.viaArrow(), holder.viaArrow(), holder.viaArrow()].join(",");
var withs = [holder.viaWith(), holder.viaWith(), holder.viaWith()].join(",");
console.log(arrows + "|" + withs);
"done";

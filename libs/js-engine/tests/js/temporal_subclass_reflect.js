// result: true|2020-01-01|true|true|12:00:00|true|0
// Reflect.construct with a new target: an object "prototype" becomes the new object's
// prototype, any other value leaves the class's own; the internal slot is the class's either way.
function F() {}
F.prototype = {};
function G() {}
G.prototype = 5;
var d = Reflect.construct(Temporal.PlainDate, [2020, 1, 1], F);
var e = Reflect.construct(Temporal.PlainDate, [2020, 1, 1], G);
var t = Reflect.construct(Temporal.PlainTime, [12], F);
var when = Reflect.construct(Date, [0], F);
(Object.getPrototypeOf(d) === F.prototype) +
  "|" + Temporal.PlainDate.prototype.toString.call(d) +
  "|" + (Object.getPrototypeOf(e) === Temporal.PlainDate.prototype) +
  "|" + (Object.getPrototypeOf(t) === F.prototype) +
  "|" + Temporal.PlainTime.prototype.toString.call(t) +
  "|" + (Object.getPrototypeOf(when) === F.prototype) +
  "|" + Date.prototype.getTime.call(when);

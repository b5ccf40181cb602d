// result: RangeError: Invalid time value|null|Invalid Date|Invalid Date|Invalid Date|Invalid Date|TypeError: toISOString is not a function|1970-01-01T00:00:00.000Z|42|s|TypeError: Invalid hint to Date[Symbol.toPrimitive]|TypeError: Date.prototype[Symbol.toPrimitive] called on a non-object|Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)|0|Thu, 01 Jan 1970 00:00:00 GMT|Thu Jan 01 1970|00:00:00 GMT+0000 (Coordinated Universal Time)
// toISOString, toJSON, the texts of an invalid date and Date.prototype[Symbol.toPrimitive].
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var bad = new Date(NaN);
var replaced = new Date(0);
replaced.toISOString = 5;
var toPrimitive = Date.prototype[Symbol.toPrimitive];
var r = t(function () { return bad.toISOString(); }) +
  "|" + t(function () { return bad.toJSON(); }) +
  "|" + t(function () { return bad.toString(); }) +
  "|" + t(function () { return bad.toDateString(); }) +
  "|" + t(function () { return bad.toTimeString(); }) +
  "|" + t(function () { return bad.toUTCString(); }) +
  "|" + t(function () { return replaced.toJSON(); }) +
  "|" + t(function () { return new Date(0).toJSON(); }) +
  "|" + t(function () { return toPrimitive.call({ valueOf: function () { return 42; } }, "number"); }) +
  "|" + t(function () { return toPrimitive.call({ toString: function () { return "s"; }, valueOf: function () { return 1; } }, "default"); }) +
  "|" + t(function () { return toPrimitive.call(new Date(0)); }) +
  "|" + t(function () { return toPrimitive.call(1, "number"); }) +
  "|" + t(function () { return new Date(0) + ""; }) +
  "|" + t(function () { return +new Date(0); }) +
  "|" + t(function () { return new Date(0).toUTCString(); }) +
  "|" + t(function () { return new Date(0).toLocaleDateString(); }) +
  "|" + t(function () { return new Date(0).toLocaleTimeString(); });
r;

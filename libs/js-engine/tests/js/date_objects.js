// result: 0|0|Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)|Thu Jan 01 1970 00:00:00 GMT+0000 (Coordinated Universal Time)|2020-01-01T00:00:00.000Z|1577836800000|1577836800000|NaN|1999|100|-1|1999|8640000000000000|NaN|Infinity|5|NaN|1577836800000|0|NaN|NaN|NaN
// Date's constructor forms, the 0-99 year rule, the limits and the clock that stands still.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var copied = new Date(5);
copied.valueOf = function () { return 7; };
var r = t(function () { return Date.now(); }) +
  "|" + t(function () { return new Date().getTime(); }) +
  "|" + t(function () { return Date(); }) +
  "|" + t(function () { return Date(2020, 1, 1); }) +
  "|" + t(function () { return new Date(2020, 0).toISOString(); }) +
  "|" + t(function () { return Date.UTC(2020, 0); }) +
  "|" + t(function () { return Date.UTC(2020); }) +
  "|" + t(function () { return Date.UTC(); }) +
  "|" + t(function () { return new Date(99, 0).getFullYear(); }) +
  "|" + t(function () { return new Date(100, 0).getFullYear(); }) +
  "|" + t(function () { return new Date(-1, 0).getFullYear(); }) +
  "|" + t(function () { return new Date(99.9, 0).getFullYear(); }) +
  "|" + t(function () { return new Date(8.64e15).getTime(); }) +
  "|" + t(function () { return new Date(8.64e15 + 1).getTime(); }) +
  "|" + t(function () { return 1 / new Date(-0).getTime(); }) +
  "|" + t(function () { return new Date(copied).getTime(); }) +
  "|" + t(function () { return new Date({ valueOf: undefined, toString: function () { return "2020-01-01"; } }).getTime(); }) +
  "|" + t(function () { return new Date("2020-01-01T00:00:00Z").getTime(); }) +
  "|" + t(function () { return new Date(0).getTimezoneOffset(); }) +
  "|" + t(function () { return new Date(NaN).getTimezoneOffset(); }) +
  "|" + t(function () { return Date.parse(" 2020-01-01"); }) +
  "|" + t(function () { return Date.parse(); });
r;

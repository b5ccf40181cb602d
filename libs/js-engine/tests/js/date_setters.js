// result: 1577836800000|NaN|1970-01-02T01:00:00.000Z|2021-03-03T00:00:00.000Z|1000|NaN|vthis is not a Date object|true|TypeError: this is not a Date object|NaN
// Setter argument rules: the time value is read first, passed arguments only, undefined
// counts as passed, setFullYear revives an invalid date, setTime converts before its check.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var log = "";
var r = t(function () { return new Date(NaN).setFullYear(2020); }) +
  "|" + t(function () { return new Date(NaN).setMonth(0); }) +
  "|" + t(function () { var d = new Date(0); d.setHours(25); return d.toISOString(); }) +
  "|" + t(function () { var d = new Date(2021, 0, 1); d.setMonth(1, 31); return d.toISOString(); }) +
  "|" + t(function () { return new Date(0).setMilliseconds(1000); }) +
  "|" + t(function () { return new Date(0).setSeconds(30, undefined); }) +
  "|" + t(function () {
    try { Date.prototype.setTime.call({}, { valueOf: function () { log += "v"; return 1; } }); }
    catch (e) { log += e.message; }
    return log;
  }) +
  "|" + t(function () { var d = new Date(0); return d.getHours() === d.getUTCHours(); }) +
  "|" + t(function () { return Date.prototype.getDay.call({}); }) +
  "|" + t(function () { var d = new Date(0); d.setUTCDate(NaN); return d.getTime(); });
r;

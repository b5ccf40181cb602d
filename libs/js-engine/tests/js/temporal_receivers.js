// result: TypeError: receiver is not a Temporal.PlainDate|TypeError: receiver is not a Temporal.PlainDate|TypeError: receiver is not a Temporal.PlainTime|TypeError: receiver is not a Temporal.Duration|TypeError: Temporal.PlainDate has no valueOf; use Temporal.PlainDate.compare|TypeError: Temporal.Duration has no valueOf; use Temporal.Duration.compare|TypeError: Temporal.PlainMonthDay has no valueOf; use equals|TypeError: receiver is not a Temporal.PlainYearMonth|TypeError: receiver is not a Temporal.PlainMonthDay|TypeError: receiver is not a Temporal.PlainDateTime|TypeError: Temporal.PlainDate has no valueOf; use Temporal.PlainDate.compare
// Brand checks: the prototype itself, another Temporal type, a plain object; valueOf never
// looks at its receiver.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var date = new Temporal.PlainDate(2020, 1, 1);
var dateTime = new Temporal.PlainDateTime(2020, 1, 1);
var r = t(function () { return Temporal.PlainDate.prototype.year; }) +
  "|" + t(function () { return Temporal.PlainDate.prototype.toString.call(dateTime); }) +
  "|" + t(function () { return Temporal.PlainTime.prototype.add.call({ hour: 1 }, "PT1H"); }) +
  "|" + t(function () { return Temporal.Duration.prototype.negated.call(date); }) +
  "|" + t(function () { return Temporal.PlainDate.prototype.valueOf.call(undefined); }) +
  "|" + t(function () { return Temporal.Duration.prototype.valueOf.call(5); }) +
  "|" + t(function () { return new Temporal.PlainMonthDay(1, 1).valueOf(); }) +
  "|" + t(function () { return Temporal.PlainYearMonth.prototype.toJSON.call(date); }) +
  "|" + t(function () { return Temporal.PlainMonthDay.prototype.with.call(date, {}); }) +
  "|" + t(function () { return Temporal.PlainDateTime.prototype.hour; }) +
  "|" + t(function () { return date < date; });
r;

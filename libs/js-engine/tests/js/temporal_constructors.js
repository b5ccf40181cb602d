// result: -271821-04-19|RangeError: date is outside the representable Temporal range|+275760-09-13|RangeError: date is outside the representable Temporal range|RangeError: invalid ISO date|RangeError: Temporal value must be a finite integer|RangeError: date is outside the representable Temporal range|RangeError: invalid time|RangeError: invalid time|00:00:00|02-29|RangeError: invalid ISO date|RangeError: year-month is outside the representable Temporal range|-271821-04|2020-01-01|RangeError: unknown Temporal calendar|TypeError: Temporal calendar must be a string|+275760-09-13T00:00:00Z|RangeError: epochNanoseconds is outside the supported range|RangeError: invalid Temporal.Duration|RangeError: Temporal.Duration field must be an integer|TypeError: Temporal.PlainDate must be called with new|-271821-04-19T00:00:00.000000001|RangeError: date-time is outside the representable Temporal range|P1Y2M3W4DT5H6M7.00800901S|2024-05-01[u-ca=iso8601]|2000-12-25[!u-ca=iso8601]
// The constructors at the limits, their argument checks and their refusal to be called.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var r = t(function () { return new Temporal.PlainDate(-271821, 4, 19); }) +
  "|" + t(function () { return new Temporal.PlainDate(-271821, 4, 18); }) +
  "|" + t(function () { return new Temporal.PlainDate(275760, 9, 13); }) +
  "|" + t(function () { return new Temporal.PlainDate(275760, 9, 14); }) +
  "|" + t(function () { return new Temporal.PlainDate(2021, 2, 29); }) +
  "|" + t(function () { return new Temporal.PlainDate(2020, 1); }) +
  "|" + t(function () { return new Temporal.PlainDate(1e10, 1, 1); }) +
  "|" + t(function () { return new Temporal.PlainTime(24); }) +
  "|" + t(function () { return new Temporal.PlainTime(0, 0, 60); }) +
  "|" + t(function () { return new Temporal.PlainTime(); }) +
  "|" + t(function () { return new Temporal.PlainMonthDay(2, 29); }) +
  "|" + t(function () { return new Temporal.PlainMonthDay(2, 29, undefined, 1971); }) +
  "|" + t(function () { return new Temporal.PlainYearMonth(-271821, 3); }) +
  "|" + t(function () { return new Temporal.PlainYearMonth(-271821, 4); }) +
  "|" + t(function () { return new Temporal.PlainDate(2020, 1, 1, "ISO8601"); }) +
  "|" + t(function () { return new Temporal.PlainDate(2020, 1, 1, "gregory"); }) +
  "|" + t(function () { return new Temporal.PlainDate(2020, 1, 1, 1); }) +
  "|" + t(function () { return new Temporal.Instant(8640000000000000000000n); }) +
  "|" + t(function () { return new Temporal.Instant(8640000000000000000001n); }) +
  "|" + t(function () { return new Temporal.Duration(1, -1); }) +
  "|" + t(function () { return new Temporal.Duration(1.5); }) +
  "|" + t(function () { return Temporal.PlainDate(2020, 1, 1); }) +
  "|" + t(function () { return new Temporal.PlainDateTime(-271821, 4, 19, 0, 0, 0, 0, 0, 1); }) +
  "|" + t(function () { return new Temporal.PlainDateTime(-271821, 4, 19); }) +
  "|" + t(function () { return new Temporal.Duration(1, 2, 3, 4, 5, 6, 7, 8, 9, 10); }) +
  "|" + t(function () { return new Temporal.PlainYearMonth(2024, 5).toString({ calendarName: "always" }); }) +
  "|" + t(function () { return new Temporal.PlainMonthDay(12, 25, "iso8601", 2000).toString({ calendarName: "critical" }); });
r;

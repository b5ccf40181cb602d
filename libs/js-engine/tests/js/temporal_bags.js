// result: 2020-02-01 calendar,day,month,monthCode,year,overflow,|2020-01-02T03:04:05.006007008 calendar,day,hour,microsecond,millisecond,minute,month,monthCode,nanosecond,second,year,overflow,|P1Y2M3W4DT5H6M7.00800901S days,hours,microseconds,milliseconds,minutes,months,nanoseconds,seconds,weeks,years,|01:02:03.004005006 hour,microsecond,millisecond,minute,nanosecond,second,|12:15:00 roundingIncrement,roundingMode,smallestUnit,|RangeError: invalid monthCode year,|TypeError: missing required Temporal field: day|TypeError: missing required Temporal field: year|TypeError: missing required Temporal field: month or monthCode|RangeError: month does not match monthCode|RangeError: invalid monthCode for the ISO 8601 calendar|RangeError: Temporal field must be a positive integer|RangeError: unsupported calendar|TypeError: calendar must be a string|TypeError: duration-like object has no recognized properties|PT2H|TypeError: with() requires at least one recognized field|TypeError: with() does not accept a calendar or timeZone property|TypeError: with() does not accept a Temporal object|TypeError: time-like object has no recognized properties
// Property bags and options are read through their getters, once each, in a fixed order;
// the required-field and monthCode checks come after all reads.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var log = "";
function g(name, value) { return function () { log += name + ","; return value; }; }
function run(f) { log = ""; var v = t(f); return v + " " + log; }
var r = run(function () {
  return Temporal.PlainDate.from({ get calendar() { return g("calendar")(); }, get day() { return g("day", 1)(); },
    get month() { return g("month", 2)(); }, get monthCode() { return g("monthCode")(); },
    get year() { return g("year", 2020)(); } }, { get overflow() { return g("overflow", "reject")(); } });
}) + "|" + run(function () {
  return Temporal.PlainDateTime.from({ get calendar() { return g("calendar")(); }, get day() { return g("day", 2)(); },
    get hour() { return g("hour", 3)(); }, get microsecond() { return g("microsecond", 7)(); },
    get millisecond() { return g("millisecond", 6)(); }, get minute() { return g("minute", 4)(); },
    get month() { return g("month", 1)(); }, get monthCode() { return g("monthCode", "M01")(); },
    get nanosecond() { return g("nanosecond", 8)(); }, get second() { return g("second", 5)(); },
    get year() { return g("year", 2020)(); } }, { get overflow() { return g("overflow")(); } });
}) + "|" + run(function () {
  return Temporal.Duration.from({ get days() { return g("days", 4)(); }, get hours() { return g("hours", 5)(); },
    get microseconds() { return g("microseconds", 9)(); }, get milliseconds() { return g("milliseconds", 8)(); },
    get minutes() { return g("minutes", 6)(); }, get months() { return g("months", 2)(); },
    get nanoseconds() { return g("nanoseconds", 10)(); }, get seconds() { return g("seconds", 7)(); },
    get weeks() { return g("weeks", 3)(); }, get years() { return g("years", 1)(); } });
}) + "|" + run(function () {
  return Temporal.PlainTime.from({ get hour() { return g("hour", 1)(); }, get microsecond() { return g("microsecond", 5)(); },
    get millisecond() { return g("millisecond", 4)(); }, get minute() { return g("minute", 2)(); },
    get nanosecond() { return g("nanosecond", 6)(); }, get second() { return g("second", 3)(); } });
}) + "|" + run(function () {
  return new Temporal.PlainTime(12, 7, 30).round({ get roundingIncrement() { return g("roundingIncrement", 15)(); },
    get roundingMode() { return g("roundingMode", "halfExpand")(); }, get smallestUnit() { return g("smallestUnit", "minute")(); } });
}) + "|" + run(function () {
  return Temporal.PlainYearMonth.from({ monthCode: "bad", get year() { return g("year", 2020)(); } });
}) +
  "|" + t(function () { return Temporal.PlainDate.from({}); }) +
  "|" + t(function () { return Temporal.PlainDate.from({ day: 1, month: 1 }); }) +
  "|" + t(function () { return Temporal.PlainDate.from({ year: 2021, day: 1 }); }) +
  "|" + t(function () { return Temporal.PlainDate.from({ year: 2021, month: 6, monthCode: "M05", day: 1 }); }) +
  "|" + t(function () { return Temporal.PlainDate.from({ year: 2021, monthCode: "M05L", day: 1 }); }) +
  "|" + t(function () { return Temporal.PlainDate.from({ year: 2021, month: null, day: 1 }); }) +
  "|" + t(function () { return Temporal.PlainDate.from({ year: 2021, month: 1, day: 1, calendar: "gregory" }); }) +
  "|" + t(function () { return Temporal.PlainDate.from({ year: 2021, month: 1, day: 1, calendar: 8601 }); }) +
  "|" + t(function () { return Temporal.Duration.from({ day: 1 }); }) +
  "|" + t(function () { return Temporal.Duration.from({ days: undefined, hours: 2 }); }) +
  "|" + t(function () { return new Temporal.PlainDate(2020, 1, 1).with({}); }) +
  "|" + t(function () { return new Temporal.PlainDate(2020, 1, 1).with({ timeZone: "UTC" }); }) +
  "|" + t(function () { return new Temporal.PlainDate(2020, 1, 1).with(new Temporal.PlainDate(2021, 1, 1)); }) +
  "|" + t(function () { return Temporal.PlainTime.from(new Temporal.PlainDate(2020, 1, 1)); });
r;

// result: iso8601|undefined|undefined|2024|2|M02|10|6|41|6|2024|7|29|366|12|true|53|2020|2021|5:30:1|+05:30|19800000000000|+05:30|0|1969-12-31T23:30|-00:30|-1|-1|1|-1|false|0|true|M01:5|23:59:00|1969-12-31|1970-01-01T00:00:00+00:00[UTC]|0|UTC
// The calendar and clock getters, wall-clock getters in offset zones, the exact-time getters
// and Temporal.Now with its clock at the epoch.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var d = new Temporal.PlainDate(2024, 2, 10);
var plus = Temporal.Now.zonedDateTimeISO("+05:30");
var minus = Temporal.Now.zonedDateTimeISO("-00:30");
var r = d.calendarId + "|" + d.era + "|" + d.eraYear + "|" + d.year + "|" + d.month + "|" +
  d.monthCode + "|" + d.day + "|" + d.dayOfWeek + "|" + d.dayOfYear + "|" + d.weekOfYear + "|" +
  d.yearOfWeek + "|" + d.daysInWeek + "|" + d.daysInMonth + "|" + d.daysInYear + "|" +
  d.monthsInYear + "|" + d.inLeapYear +
  "|" + new Temporal.PlainDate(2021, 1, 3).weekOfYear +
  "|" + new Temporal.PlainDate(2021, 1, 3).yearOfWeek +
  "|" + new Temporal.PlainDate(2021, 1, 3).year +
  "|" + plus.hour + ":" + plus.minute + ":" + plus.day +
  "|" + plus.offset + "|" + plus.offsetNanoseconds + "|" + plus.timeZoneId + "|" + plus.epochMilliseconds +
  "|" + minus.year + "-" + minus.month + "-" + minus.day + "T" + minus.hour + ":" + minus.minute +
  "|" + minus.offset +
  "|" + new Temporal.Instant(-1n).epochMilliseconds +
  "|" + new Temporal.Instant(-1n).epochNanoseconds +
  "|" + new Temporal.Instant(1999999n).epochMilliseconds +
  "|" + new Temporal.Duration(0, 0, 0, 0, 0, -5).sign +
  "|" + new Temporal.Duration(0, 0, 0, 0, 0, -5).blank +
  "|" + new Temporal.Duration().sign +
  "|" + new Temporal.Duration().blank +
  "|" + new Temporal.PlainMonthDay(1, 5, undefined, 2000).monthCode + ":" + new Temporal.PlainMonthDay(1, 5).day +
  "|" + t(function () { return Temporal.Now.plainTimeISO("-00:01"); }) +
  "|" + t(function () { return Temporal.Now.plainDateISO("-00:01"); }) +
  "|" + t(function () { return Temporal.Now.zonedDateTimeISO(); }) +
  "|" + Temporal.Now.instant().epochNanoseconds +
  "|" + Temporal.Now.timeZoneId();
r;

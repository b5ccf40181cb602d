// result: 2021-02-28|RangeError: Temporal.PlainDate arithmetic is outside the representable range|2021-02-28|2021-01-01|2021-01-02|2020-12-31|RangeError: Temporal.PlainDate arithmetic is outside the representable range|2021-02-28|RangeError: invalid ISO date|2021-12-01|01:00:00|23:59:59.999999999|13:00:00|23:00:00|RangeError: invalid time|00:00:00|2020-01-02T01:00:00|2019-12-31T23:59:59.999999999|RangeError: Temporal.PlainDateTime arithmetic is outside the representable range|2020-01-01T13:00:00|2020-01-02T00:00:00|RangeError: a day rounding increment must be 1|RangeError: roundingIncrement must evenly divide the unit maximum|2021-12|RangeError: Temporal.PlainYearMonth arithmetic only supports years and months|02-29|RangeError: invalid ISO date|02-28|2021-02-28|P2D|PT48H|P1DT12H|PT23H|PT0S|RangeError: Temporal.Duration add/subtract: years, months, or weeks require a relativeTo|RangeError: Temporal.Duration sum is out of range|Infinity|P1DT2H|RangeError: invalid Temporal.Duration|2019-12-31T23:00:00Z|-01:00|RangeError: ZonedDateTime is outside the supported range
// Overflow constrain and reject, 24-hour days, wrapping times, rounding and Duration sums.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var D = Temporal.PlainDate, T = Temporal.PlainTime, DT = Temporal.PlainDateTime, Du = Temporal.Duration;
var r = t(function () { return new D(2021, 1, 31).add({ months: 1 }); }) +
  "|" + t(function () { return new D(2021, 1, 31).add({ months: 1 }, { overflow: "reject" }); }) +
  "|" + t(function () { return new D(2020, 2, 29).add({ years: 1 }); }) +
  "|" + t(function () { return new D(2021, 1, 1).add({ hours: 23 }); }) +
  "|" + t(function () { return new D(2021, 1, 1).add({ hours: 47 }); }) +
  "|" + t(function () { return new D(2021, 1, 1).subtract({ hours: 25 }); }) +
  "|" + t(function () { return new D(275760, 9, 13).add({ days: 1 }); }) +
  "|" + t(function () { return D.from({ year: 2021, month: 2, day: 30 }); }) +
  "|" + t(function () { return D.from({ year: 2021, month: 2, day: 30 }, { overflow: "reject" }); }) +
  "|" + t(function () { return D.from({ year: 2021, month: 13, day: 1 }); }) +
  "|" + t(function () { return new T(23).add({ hours: 2 }); }) +
  "|" + t(function () { return new T().subtract({ nanoseconds: 1 }); }) +
  "|" + t(function () { return new T(12).add({ days: 1, hours: 1 }); }) +
  "|" + t(function () { return T.from({ hour: 25 }); }) +
  "|" + t(function () { return T.from({ hour: 25 }, { overflow: "reject" }); }) +
  "|" + t(function () { return new T(23, 59, 59, 500).round("second"); }) +
  "|" + t(function () { return new DT(2020, 1, 1).add({ hours: 25 }); }) +
  "|" + t(function () { return new DT(2020, 1, 1).subtract({ nanoseconds: 1 }); }) +
  "|" + t(function () { return new DT(2021, 1, 31).add({ months: 1 }, { overflow: "reject" }); }) +
  "|" + t(function () { return new DT(2020, 1, 1, 12, 30).round("hour"); }) +
  "|" + t(function () { return new DT(2020, 1, 1, 23, 59, 59, 999).round({ smallestUnit: "second" }); }) +
  "|" + t(function () { return new DT(2020, 1, 1).round({ smallestUnit: "day", roundingIncrement: 2 }); }) +
  "|" + t(function () { return new DT(2020, 1, 1).round({ smallestUnit: "minute", roundingIncrement: 60 }); }) +
  "|" + t(function () { return Temporal.PlainYearMonth.from({ year: 2021, month: 13 }); }) +
  "|" + t(function () { return new Temporal.PlainYearMonth(2021, 1).add({ days: 1 }); }) +
  "|" + t(function () { return Temporal.PlainMonthDay.from({ monthCode: "M02", day: 30 }); }) +
  "|" + t(function () { return Temporal.PlainMonthDay.from({ monthCode: "M02", day: 30 }, { overflow: "reject" }); }) +
  "|" + t(function () { return Temporal.PlainMonthDay.from({ year: 2021, month: 2, day: 29 }); }) +
  "|" + t(function () { return new Temporal.PlainMonthDay(2, 29).toPlainDate({ year: 2021 }); }) +
  "|" + t(function () { return Du.from("P1D").add("PT24H"); }) +
  "|" + t(function () { return Du.from("PT36H").add("PT12H"); }) +
  "|" + t(function () { return Du.from("P1D").add("PT12H"); }) +
  "|" + t(function () { return Du.from("P1D").subtract("PT1H"); }) +
  "|" + t(function () { return Du.from("PT1H").subtract("PT1H"); }) +
  "|" + t(function () { return Du.from("P1Y").add("P1D"); }) +
  "|" + t(function () { var s = new Du(0, 0, 0, 0, 0, 0, 9007199254740991); return s.add(s); }) +
  "|" + t(function () { return 1 / Du.from("PT1H").negated().days; }) +
  "|" + t(function () { return Du.from("-P1DT2H").abs(); }) +
  "|" + t(function () { return Du.from("P1D").with({ hours: -1 }); }) +
  "|" + t(function () { return new Temporal.Instant(new DT(2020, 1, 1).toZonedDateTime("+01:00").epochNanoseconds); }) +
  "|" + t(function () { return new DT(2020, 1, 1).toZonedDateTime("-01:00").offset; }) +
  "|" + t(function () { return new D(275760, 9, 13).toZonedDateTime("-01:00"); });
r;

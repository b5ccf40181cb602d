// result: 2021-05|TypeError: missing required Temporal field: year|TypeError: cannot convert value to a Temporal.PlainYearMonth|RangeError: year-month is outside the representable Temporal range|+275760-09|2022-02|2019-12|RangeError: Temporal.PlainYearMonth arithmetic only supports years and months|2021-01|RangeError: Temporal.PlainYearMonth arithmetic is out of range|-271821-05|TypeError: with() requires at least one of year, month, or monthCode|2021-02|2021-02-28|TypeError: toPlainDate() requires an object with a day|RangeError: Temporal field must be a positive integer|false|-1|12-25|TypeError: missing required Temporal field: day|02-28|TypeError: with() requires at least one of year, month, monthCode, or day|2020-02-29|-000005-03-01|TypeError: toPlainDate() requires an object with a year|RangeError: date is outside the representable Temporal range|true
// PlainYearMonth and PlainMonthDay: conversions, year-month arithmetic at the limits, with,
// toPlainDate and the reference day or year taking part in equality.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var YM = Temporal.PlainYearMonth, MD = Temporal.PlainMonthDay;
var r = t(function () { return YM.from(new Temporal.PlainDate(2021, 5, 17)); }) +
  "|" + t(function () { return YM.from(new MD(5, 17)); }) +
  "|" + t(function () { return YM.from(202105); }) +
  "|" + t(function () { return YM.from("-271821-03"); }) +
  "|" + t(function () { return YM.from("+275760-09"); }) +
  "|" + t(function () { return new YM(2021, 1).add({ months: 13 }); }) +
  "|" + t(function () { return new YM(2021, 1).subtract({ years: 1, months: 1 }); }) +
  "|" + t(function () { return new YM(2021, 1).add({ hours: 0, weeks: 1 }); }) +
  "|" + t(function () { return new YM(2021, 1).add({ days: 0 }); }) +
  "|" + t(function () { return new YM(-271821, 5).subtract({ months: 1 }); }) +
  "|" + t(function () { return new YM(-271821, 4).add({ months: 1 }); }) +
  "|" + t(function () { return new YM(2021, 5).with({ day: 5 }); }) +
  "|" + t(function () { return new YM(2021, 5).with({ monthCode: "M02" }); }) +
  "|" + t(function () { return new YM(2021, 2).toPlainDate({ day: 31 }); }) +
  "|" + t(function () { return new YM(2021, 2).toPlainDate(5); }) +
  "|" + t(function () { return new YM(2021, 2).toPlainDate({ day: 0 }); }) +
  "|" + t(function () { return new YM(2021, 5, undefined, 15).equals(new YM(2021, 5)); }) +
  "|" + t(function () { return YM.compare(new YM(2021, 5), new YM(2021, 5, undefined, 15)); }) +
  "|" + t(function () { return MD.from(new Temporal.PlainDate(2021, 12, 25)); }) +
  "|" + t(function () { return MD.from(new YM(2021, 5)); }) +
  "|" + t(function () { return new MD(2, 29).with({ year: 2021 }); }) +
  "|" + t(function () { return new MD(2, 29).with({}); }) +
  "|" + t(function () { return new MD(2, 29).toPlainDate({ year: 2020 }); }) +
  "|" + t(function () { return new MD(3, 1).toPlainDate({ year: -5 }); }) +
  "|" + t(function () { return new MD(3, 1).toPlainDate("2021"); }) +
  "|" + t(function () { return new MD(3, 1).toPlainDate({ year: 300000 }); }) +
  "|" + t(function () { return new MD(12, 25, undefined, 2000).equals(new MD(12, 25)) === false; });
r;

// result: 21 rows ok
// since and until of the six types: defaults, largest and smallest units, since as the
// negation of a difference rounded with the negated mode, and the refusals.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var D = Temporal.PlainDate, T = Temporal.PlainTime, DT = Temporal.PlainDateTime, YM = Temporal.PlainYearMonth, Z = Temporal.ZonedDateTime;
var jan1 = new D(2020, 1, 1), jan20 = new D(2020, 1, 20);
var rows = [
  [function () { var b = new D(2020, 3, 15); return [jan1.until(b), jan1.until(b, { largestUnit: "month" }), jan1.since(b)].join(); }, "P74D,P2M14D,-P74D"],
  [function () { return jan1.until(jan1, { smallestUnit: "year" }); }, "PT0S"],
  [function () { return [jan1.until(jan20, { smallestUnit: "month", roundingMode: "ceil" }), jan1.since(jan20, { smallestUnit: "month", roundingMode: "ceil" })].join(); }, "P1M,PT0S"],
  [function () { return [jan20.since(jan1, { smallestUnit: "month", roundingMode: "ceil" }), jan20.since(jan1, { smallestUnit: "month", roundingMode: "floor" })].join(); }, "P1M,PT0S"],
  [function () { return [jan1.since(jan20, { smallestUnit: "month", roundingMode: "floor" }), jan1.since(jan20, { smallestUnit: "week", roundingMode: "halfCeil" }), jan1.since(new D(2020, 1, 11), { smallestUnit: "week", roundingMode: "halfFloor" })].join(); }, "-P1M,-P3W,-P1W"],
  [function () { return jan1.until(jan20, { smallestUnit: "hour" }); }, "RangeError: Temporal unit is not allowed for this operation"],
  [function () { return jan1.until(jan20, { largestUnit: "day", smallestUnit: "month" }); }, "RangeError: largestUnit cannot be smaller than smallestUnit"],
  [function () { return jan1.until({}, "days"); }, "TypeError: missing required Temporal field: day"],
  [function () { return jan1.until(jan20, 5); }, "TypeError: options must be an object or undefined"],
  [function () { var a = new T(10), b = new T(8, 30); return [a.until(b), a.until(b, { largestUnit: "minute" }), new T(23).until(new T(1)), a.since(b, { smallestUnit: "hour", roundingMode: "ceil" })].join(); }, "-PT1H30M,-PT90M,-PT22H,PT2H"],
  [function () { var a = new DT(2020, 1, 1), b = new DT(2020, 1, 2, 12); return [a.until(b), a.until(b, { largestUnit: "hour" }), a.until(b, { smallestUnit: "day", roundingMode: "halfExpand" }), b.since(a, { largestUnit: "month" })].join(); }, "P1DT12H,PT36H,P2D,P1DT12H"],
  [function () { return new DT(2020, 1, 1).until(new DT(2020, 1, 1, 0, 0, 0, 0, 0, 1), { smallestUnit: "microsecond", roundingIncrement: 7 }); }, "RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"],
  [function () { var a = new YM(2020, 1), b = new YM(2021, 3); return [a.until(b), a.until(b, { largestUnit: "month" }), a.since(b)].join(); }, "P1Y2M,P14M,-P1Y2M"],
  [function () { return new YM(2020, 1).until(new YM(2020, 7), { smallestUnit: "year", roundingMode: "halfExpand" }); }, "PT0S"],
  [function () { return new YM(2020, 1).until(new YM(2020, 8), { smallestUnit: "year", roundingMode: "halfExpand" }); }, "P1Y"],
  [function () { return new YM(2020, 1).until(new YM(2021, 3), { smallestUnit: "week" }); }, "RangeError: week and day units are not allowed for a PlainYearMonth difference"],
  [function () { return new YM(2020, 1).since(new YM(2021, 3), { largestUnit: "day", smallestUnit: "day" }); }, "RangeError: week and day units are not allowed for a PlainYearMonth difference"],
  [function () { var a = new Z(0n, "UTC"), b = new Z(86400000000000n, "+00:00"); return [a.until(b), t(function () { return a.until(b, { largestUnit: "day" }); })].join(" / "); },
    "PT24H / RangeError: a calendar-unit difference requires both Temporal.ZonedDateTimes in the same time zone"],
  [function () { var a = Z.from("2020-01-31T10:00[+01:00]"), b = Z.from("2020-03-01T09:00[+01:00]"); return [a.until(b, { largestUnit: "month" }), a.since(b, { largestUnit: "day", smallestUnit: "day", roundingMode: "ceil" }), a.until("2020-01-31T10:00+02:00[+02:00]", { largestUnit: "hour" })].join(); },
    "P29DT23H,-P29D,-PT1H"],
  [function () { return new Z(0n, "UTC").until(new Z(1n, "UTC"), { largestUnit: "year", smallestUnit: "year", roundingMode: "expand" }); }, "P1Y"],
  [function () { return new Z(-8640000000000000000000n, "UTC").until(new Z(8640000000000000000000n, "UTC"), { largestUnit: "year", smallestUnit: "year", roundingMode: "expand" }); }, "RangeError: Temporal.ZonedDateTime difference is out of range"],
];
var bad = [];
rows.forEach(function (row, i) { var got = t(row[0]); if (got !== row[1]) bad.push("row " + i + ": " + got); });
bad.length ? bad.join("\n") : rows.length + " rows ok";

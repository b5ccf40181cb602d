// result: 42 rows ok
// Instant from strings (Z, offsets, balancing across midnight), the epoch bounds of
// fromEpochMilliseconds and fromEpochNanoseconds, rounding as if positive, arithmetic and
// differences.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var I = Temporal.Instant;
function ns(s) { return I.from(s).epochNanoseconds; }
function roundNeg(mode) { return I.fromEpochNanoseconds(-1500000000n).round({ smallestUnit: "second", roundingMode: mode }).epochNanoseconds; }
var rows = [
  [function () { return ns("1970-01-01T00:00Z"); }, "0"],
  [function () { return ns("1970-01-01T00:00+01:00"); }, "-3600000000000"],
  [function () { return ns("1970-01-01T00:00:00.000000001-00:00:00.000000001"); }, "2"],
  [function () { return I.from("1970-01-01T00:00"); }, "RangeError: Temporal.Instant string requires Z or a UTC offset"],
  [function () { return I.from("2000-01-01T00:30+01:00"); }, "1999-12-31T23:30:00Z"],
  [function () { return I.from("2020-12-31T23:30-01:00"); }, "2021-01-01T00:30:00Z"],
  [function () { return I.from("2020-02-29T00:00+23:59"); }, "2020-02-28T00:01:00Z"],
  [function () { return I.from("2020-01-01T00:00Z[+05:00]"); }, "2020-01-01T00:00:00Z"],
  [function () { return I.from("2020-01-01T00:00+01:00[-07:00]"); }, "2019-12-31T23:00:00Z"],
  [function () { return I.from(42); }, "TypeError: cannot convert value to a Temporal.Instant"],
  [function () { return I.from({}); }, "RangeError: invalid ISO 8601 Instant string"],
  [function () { return I.from({ toString: function () { return "1970-01-01T00:00:01Z"; } }).epochMilliseconds; }, "1000"],
  [function () { return I.from("+275760-09-13T00:00:00.000000001Z"); }, "RangeError: Instant is outside the supported range"],
  [function () { return I.from("+275760-09-13T01:00+01:00"); }, "+275760-09-13T00:00:00Z"],
  [function () { return I.fromEpochMilliseconds(8.64e15); }, "+275760-09-13T00:00:00Z"],
  [function () { return I.fromEpochMilliseconds(-8.64e15); }, "-271821-04-20T00:00:00Z"],
  [function () { return I.fromEpochMilliseconds(8.64e15 + 1); }, "RangeError: epochMilliseconds is outside the supported range"],
  [function () { return I.fromEpochMilliseconds(-8.64e15 - 1); }, "RangeError: epochMilliseconds is outside the supported range"],
  [function () { return I.fromEpochMilliseconds(1e300); }, "RangeError: epochMilliseconds is outside the supported range"],
  [function () { return I.fromEpochMilliseconds(1.5); }, "RangeError: epochMilliseconds must be an integer"],
  [function () { return I.fromEpochMilliseconds(NaN); }, "RangeError: epochMilliseconds must be an integer"],
  [function () { return I.fromEpochMilliseconds("5").epochNanoseconds; }, "5000000"],
  [function () { return I.fromEpochNanoseconds(8640000000000000000000n).epochMilliseconds; }, "8640000000000000"],
  [function () { return I.fromEpochNanoseconds(-8640000000000000000000n).epochMilliseconds; }, "-8640000000000000"],
  [function () { return I.fromEpochNanoseconds(8640000000000000000001n); }, "RangeError: epochNanoseconds is outside the supported range"],
  [function () { return I.fromEpochNanoseconds(2n ** 130n); }, "RangeError: epochNanoseconds is outside the supported range"],
  [function () { return ["floor", "trunc", "ceil", "expand", "halfExpand", "halfEven", "halfTrunc"].map(roundNeg).join(); },
    "-2000000000,-2000000000,-1000000000,-1000000000,-1000000000,-2000000000,-2000000000"],
  [function () { return I.fromEpochNanoseconds(-1800000000000n).round("hour").epochNanoseconds; }, "0"],
  [function () { return I.from("2020-01-01T13:00Z").round({ smallestUnit: "hour", roundingIncrement: 24 }); }, "2020-01-02T00:00:00Z"],
  [function () { return I.from("2020-01-01T13:00Z").round({ smallestUnit: "hour", roundingIncrement: 7 }); }, "RangeError: roundingIncrement must evenly divide and not exceed the unit maximum"],
  [function () { return I.from("2020-01-01T13:00Z").round("days"); }, "RangeError: smallestUnit must be a time unit"],
  [function () { return I.from("2020-01-01T13:00Z").round({}); }, "RangeError: round() requires a smallestUnit"],
  [function () { return I.from("2020-01-01T13:00Z").round(null); }, "TypeError: round() argument must be a string or an options object"],
  [function () { return new I(0n).add({ hours: 24 }); }, "1970-01-02T00:00:00Z"],
  [function () { return new I(0n).add({ days: 1, hours: 1 }); }, "RangeError: Temporal.Instant arithmetic cannot use calendar units (years, months, weeks, or days)"],
  [function () { return new I(0n).subtract({ hours: -1 }); }, "1970-01-01T01:00:00Z"],
  [function () { return new I(8640000000000000000000n).add({ nanoseconds: 1 }); }, "RangeError: result is outside the supported range"],
  [function () { return [I.compare("1970-01-01T00:00Z", "1970-01-01T01:00+01:00"), I.compare(new I(0n), new I(1n)), new I(1n).equals("1970-01-01T00:00:00.000000001Z")].join(); }, "0,-1,true"],
  [function () { return new I(0n).toZonedDateTimeISO("+05:30"); }, "1970-01-01T05:30:00+05:30[+05:30]"],
  [function () { return new I(0n).toZonedDateTimeISO(); }, "TypeError: Temporal time zone must be a string"],
  [function () { var a = new I(0n), b = new I(86400000000000n); return [a.until(b), a.until(b, { largestUnit: "hour" }), a.since(b, { smallestUnit: "hour" })].join(); }, "PT86400S,PT24H,-PT24H"],
  [function () { return new I(0n).until(new I(1n), { largestUnit: "day" }); }, "RangeError: Temporal unit is not allowed for this operation"],
];
var bad = [];
rows.forEach(function (row, i) { var got = t(row[0]); if (got !== row[1]) bad.push("row " + i + ": " + got); });
bad.length ? bad.join("\n") : rows.length + " rows ok";

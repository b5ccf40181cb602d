// result: 38 rows ok
// Duration round, total and compare, with and without relativeTo. Totals are compared as
// exact doubles.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var Du = Temporal.Duration, D = Temporal.PlainDate;
var feb = new D(2020, 2, 1), mar = new D(2020, 3, 1);
function modes(s, unit, list) { return list.map(function (m) { return Du.from(s).round({ smallestUnit: unit, roundingMode: m }); }).join(); }
var rows = [
  [function () { return Du.from("P1M15D").round({ smallestUnit: "month", relativeTo: feb }); }, "P1M"],
  [function () { return Du.from("P1M16D").round({ smallestUnit: "month", relativeTo: feb }); }, "P2M"],
  [function () { return Du.from("P1M15D").round({ smallestUnit: "month", relativeTo: "2020-02-01" }); }, "P1M"],
  [function () { return Du.from("P1M15D").total({ unit: "month", relativeTo: feb }) === 1 + 15 / 31; }, "true"],
  [function () { return Du.from("P1M16D").total({ unit: "months", relativeTo: feb }) === 1 + 16 / 31; }, "true"],
  [function () { return Du.from("P1M").total({ unit: "day", relativeTo: feb }); }, "29"],
  [function () { return Du.from("P1M").total({ unit: "day", relativeTo: new Temporal.PlainDateTime(2020, 2, 1, 23, 59) }); }, "29"],
  [function () { return Du.from("P1M").total({ unit: "hour", relativeTo: { year: 2020, month: 3, day: 1 } }); }, "744"],
  [function () { return Du.from("PT36H").total("days"); }, "1.5"],
  [function () { return Du.from("-PT90M").total({ unit: "hour" }); }, "-1.5"],
  [function () { return Du.from("PT1S").total("millisecond"); }, "1000"],
  [function () { return Du.from("P1M").total("day"); }, "RangeError: totalling a calendar unit requires a relativeTo"],
  [function () { return Du.from("P1D").total({}); }, "RangeError: total() requires a unit"],
  [function () { return Du.from("P1D").total(); }, "TypeError: total() requires a unit or options"],
  [function () { return Du.from("P1D").total({ unit: "day", relativeTo: new Temporal.ZonedDateTime(0n, "UTC") }); }, "RangeError: a ZonedDateTime relativeTo is not yet supported"],
  [function () { return modes("PT1H30M", "hour", ["halfExpand", "halfTrunc", "halfEven"]); }, "PT2H,PT1H,PT2H"],
  [function () { return modes("PT2H30M", "hour", ["halfEven"]); }, "PT2H"],
  [function () { return modes("-PT1H30M", "hour", ["floor", "ceil", "halfCeil", "halfFloor"]); }, "-PT2H,-PT1H,-PT1H,-PT2H"],
  [function () { return Du.from("PT25H").round({ largestUnit: "day" }); }, "P1DT1H"],
  [function () { return Du.from("PT25H").round({ smallestUnit: "hour" }); }, "PT25H"],
  [function () { return Du.from("P1D").round({ smallestUnit: "day", roundingIncrement: 2 }); }, "P2D"],
  [function () { return Du.from("P1D").round({ largestUnit: "month", smallestUnit: "day", roundingIncrement: 2 }); }, "RangeError: a calendar smallestUnit forbids a roundingIncrement > 1"],
  [function () { return Du.from("P1M").round({ smallestUnit: "day" }); }, "RangeError: rounding a calendar unit requires a relativeTo"],
  [function () { return Du.from("P1M").round({ largestUnit: "day", relativeTo: feb }); }, "P29D"],
  [function () { return Du.from("P1M").round({ largestUnit: "day", relativeTo: mar }); }, "P31D"],
  [function () { return Du.from("P40D").round({ largestUnit: "month", relativeTo: feb }); }, "P1M11D"],
  [function () { return Du.from("PT90M").round("hours"); }, "PT2H"],
  [function () { return Du.from("PT90M").round("auto"); }, "RangeError: invalid smallestUnit"],
  [function () { return Du.from("PT90M").round({}); }, "RangeError: round() requires a smallestUnit or largestUnit"],
  [function () { return Du.from("PT90M").round({ largestUnit: "auto" }); }, "PT90M"],
  [function () { return Du.from("PT90M").round({ smallestUnit: "hour", roundingIncrement: 24 }); }, "RangeError: roundingIncrement must evenly divide and be below the smallestUnit maximum"],
  [function () { return Du.from("PT13H").round({ smallestUnit: "hour", roundingIncrement: 12 }); }, "PT12H"],
  [function () { return new Du(0, 0, 0, 0, 0, 0, 9007199254740991).round({ smallestUnit: "minute", roundingMode: "ceil" }); }, "RangeError: rounded Temporal.Duration is out of range"],
  [function () { return Du.from("P1D").round({ smallestUnit: "day", relativeTo: new Temporal.ZonedDateTime(0n, "UTC") }); }, "RangeError: a ZonedDateTime relativeTo is not yet supported"],
  [function () { return [Du.compare("P1D", "PT24H"), Du.compare("PT1H", "PT59M"), Du.compare("P1Y", "P1Y"), Du.compare("-PT1S", "PT0S")].join(); }, "0,1,0,-1"],
  [function () { return Du.compare("P1M", "P30D"); }, "RangeError: comparing a Temporal.Duration with calendar units requires a relativeTo"],
  [function () { return [Du.compare("P1M", "P30D", { relativeTo: feb }), Du.compare("P1M", "P30D", { relativeTo: "2020-03-01" }), Du.compare("P1M", "P29D", { relativeTo: feb })].join(); }, "-1,1,0"],
  [function () { return [t(function () { return Du.compare("P1D", "P2D", 5); }), t(function () { return Du.compare("PT1H", "PT2H", { relativeTo: new Temporal.ZonedDateTime(0n, "UTC") }); })].join(" / "); },
    "TypeError: options must be an object or undefined / RangeError: a ZonedDateTime relativeTo is not yet supported"],
];
var bad = [];
rows.forEach(function (row, i) { var got = t(row[0]); if (got !== row[1]) bad.push("row " + i + ": " + got); });
bad.length ? bad.join("\n") : rows.length + " rows ok";

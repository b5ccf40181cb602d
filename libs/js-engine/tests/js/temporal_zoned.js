// result: 45 rows ok
// ZonedDateTime from strings under each offset option (a supplied offset matches its zone
// only when equal to it, sub-minute offsets included), bags, with(), arithmetic across month
// ends, rounding at the epoch bound, and the zone-keeping conversions.
function t(f) { try { return String(f()); } catch (e) { return e.name + ": " + e.message; } }
var Z = Temporal.ZonedDateTime;
function at(s, option) { return Z.from(s, option === undefined ? undefined : { offset: option }).toInstant(); }
function options(s) { return ["reject", "prefer", "ignore", "use"].map(function (o) { return t(function () { return at(s, o); }); }).join(" / "); }
var mismatch = "RangeError: the supplied offset does not match the time zone";
var rows = [
  [function () { return Z.from("2020-01-01T00:00[UTC]").epochNanoseconds; }, "1577836800000000000"],
  [function () { return at("2020-01-01T00:00+01:00[+01:00]"); }, "2019-12-31T23:00:00Z"],
  [function () { return at("2020-01-01T00:00+02:00[+01:00]"); }, mismatch],
  [function () { return options("2020-01-01T00:00+02:00[+01:00]"); },
    mismatch + " / 2019-12-31T23:00:00Z / 2019-12-31T23:00:00Z / 2019-12-31T22:00:00Z"],
  [function () { return options("2020-01-01T00:00-02:00[-01:00]"); },
    mismatch + " / 2020-01-01T01:00:00Z / 2020-01-01T01:00:00Z / 2020-01-01T02:00:00Z"],
  [function () { return options("2020-01-01T00:00+01:00:30[+01:00]"); },
    mismatch + " / 2019-12-31T23:00:00Z / 2019-12-31T23:00:00Z / 2019-12-31T22:59:30Z"],
  [function () { return options("2020-01-01T00:00-01:00:30[-01:00]"); },
    mismatch + " / 2020-01-01T01:00:00Z / 2020-01-01T01:00:00Z / 2020-01-01T01:00:30Z"],
  [function () { return options("2020-01-01T00:00+00:00:00.5[UTC]"); },
    mismatch + " / 2020-01-01T00:00:00Z / 2020-01-01T00:00:00Z / 2019-12-31T23:59:59.5Z"],
  [function () { return options("2020-01-01T00:00+01:00[+01:00]"); },
    "2019-12-31T23:00:00Z / 2019-12-31T23:00:00Z / 2019-12-31T23:00:00Z / 2019-12-31T23:00:00Z"],
  [function () { var z = Z.from("2020-01-01T00:00Z[+01:00]", { offset: "reject" }); return z.hour + " " + String(z.toInstant()); }, "1 2020-01-01T00:00:00Z"],
  [function () { return Z.from("2020-03-01[+05:00]"); }, "2020-03-01T00:00:00+05:00[+05:00]"],
  [function () { return Z.from("2020-01-01T00:00+01:00"); }, "RangeError: ZonedDateTime string requires a [time zone] annotation"],
  [function () { return Z.from("2020-01-01T00:00[Europe/Paris]"); }, "RangeError: unsupported or invalid time zone in ZonedDateTime string"],
  [function () { return Z.from("2020-01-01T00:00[UTC][u-ca=ISO8601]").calendarId; }, "iso8601"],
  [function () { return Z.from("2020-01-01T00:00[UTC][u-ca=gregory]"); }, "RangeError: unsupported calendar in ZonedDateTime string"],
  [function () { return Z.from(5); }, "TypeError: cannot convert value to a Temporal.ZonedDateTime"],
  [function () { return Z.from({ year: 2020, month: 1, day: 1, hour: 12, offset: "+01:00", timeZone: "+01:00" }); }, "2020-01-01T12:00:00+01:00[+01:00]"],
  [function () { return Z.from({ year: 2020, month: 1, day: 1, offset: "+01:00:01", timeZone: "+01:00" }); }, mismatch],
  [function () { return Z.from({ year: 2020, month: 1, day: 1, offset: "+01:00:01", timeZone: "+01:00" }, { offset: "use" }).toInstant(); }, "2019-12-31T22:59:59Z"],
  [function () { return Z.from({ year: 2020, month: 4, day: 31, timeZone: "UTC" }); }, "2020-04-30T00:00:00+00:00[UTC]"],
  [function () { return Z.from({ year: 2020, month: 4, day: 31, timeZone: "UTC" }, { overflow: "reject" }); }, "RangeError: invalid ISO date"],
  [function () { return Z.from({ year: 2020, month: 2, monthCode: "M03", day: 1, timeZone: "UTC" }); }, "RangeError: month does not match monthCode"],
  [function () { return Z.from({ year: 2020, monthCode: "M13", day: 1, timeZone: "UTC" }); }, "RangeError: invalid monthCode for the ISO 8601 calendar"],
  [function () { return Z.from({ year: 2020, month: 1, day: 1 }); }, "TypeError: missing required Temporal field: timeZone"],
  [function () { return Z.from("2020-01-31T10:15[+01:00]").with({ month: 2 }); }, "2020-02-29T10:15:00+01:00[+01:00]"],
  [function () { return Z.from("2020-01-31T10:15[+01:00]").with({ hour: 5, day: 3 }); }, "2020-01-03T05:15:00+01:00[+01:00]"],
  [function () { return Z.from("2020-01-31T10:15[+01:00]").with({ offset: "+01:00:30" }, { offset: "reject" }); }, mismatch],
  [function () { return Z.from("2020-01-31T10:15[-01:00]").with({ offset: "-01:00:30" }, { offset: "reject" }); }, mismatch],
  [function () { return Z.from("2020-01-31T10:15[+01:00]").with({ offset: "+01:00:30" }).toInstant(); }, "2020-01-31T09:15:00Z"],
  [function () { return Z.from("2020-01-31T10:15[+01:00]").with({ offset: "+01:00:30" }, { offset: "use" }).toInstant(); }, "2020-01-31T09:14:30Z"],
  [function () { return Z.from("2020-01-31T10:15[+01:00]").with({}); }, "TypeError: with() requires at least one recognized field"],
  [function () { return Z.from("2020-01-31T10:15[+01:00]").with(new Temporal.PlainDate(2020, 1, 1)); }, "TypeError: with() does not accept a Temporal object"],
  [function () { var z = Z.from("2020-01-31T10:00+01:00[+01:00]"); return [z.add({ months: 1 }), t(function () { return z.add({ months: 1 }, { overflow: "reject" }); })].join(" "); },
    "2020-02-29T10:00:00+01:00[+01:00] RangeError: result is outside the supported range"],
  [function () { var z = Z.from("2020-03-31T23:30-05:00[-05:00]"); return [z.subtract({ months: 1 }), z.add({ days: 1 }).equals(z.add({ hours: 24 }))].join(" "); },
    "2020-02-29T23:30:00-05:00[-05:00] true"],
  [function () { return Z.from("2020-01-01T23:00[+05:30]").add({ minutes: 90 }); }, "2020-01-02T00:30:00+05:30[+05:30]"],
  [function () { return new Z(8640000000000000000000n, "-01:00").add({ days: 1 }); }, "RangeError: ZonedDateTime is outside the supported range"],
  [function () { return new Z(8640000000000000000000n, "+13:00").round("day"); }, "RangeError: ZonedDateTime is outside the supported range"],
  [function () { return new Z(8640000000000000000000n, "-13:00").round("day"); }, "+275760-09-12T00:00:00-13:00[-13:00]"],
  [function () { var z = Z.from("2020-01-01T12:00[+13:00]"); return [z.round("day"), z.subtract({ nanoseconds: 1 }).round("day")].join(" "); },
    "2020-01-02T00:00:00+13:00[+13:00] 2020-01-01T00:00:00+13:00[+13:00]"],
  [function () { return Z.from("2020-01-01T10:30[UTC]").round({ smallestUnit: "hour", roundingIncrement: 24 }); }, "RangeError: roundingIncrement must evenly divide the unit maximum"],
  [function () { var a = new Z(0n, "UTC"), b = new Z(0n, "+00:00"); return [a.equals(b), Z.compare(a, b), a.equals(a.withTimeZone("UTC"))].join(); }, "false,0,true"],
  [function () { var z = Z.from("2020-03-01T15:00+05:00[+05:00]"); return [z.startOfDay(), z.withPlainTime().equals(z.startOfDay()), z.toPlainDateTime(), z.toPlainDate(), z.toPlainTime()].join(" "); },
    "2020-03-01T00:00:00+05:00[+05:00] true 2020-03-01T15:00:00 2020-03-01 15:00:00"],
  [function () { var z = new Z(0n, "UTC"); return [String(z.getTimeZoneTransition("next")), String(z.getTimeZoneTransition({ direction: "previous" })), t(function () { return z.getTimeZoneTransition("Next"); }), t(function () { return z.getTimeZoneTransition(); }), t(function () { return z.getTimeZoneTransition({}); })].join(" / "); },
    "null / null / RangeError: direction must be \"next\" or \"previous\" / TypeError: getTimeZoneTransition requires a direction / RangeError: getTimeZoneTransition requires a direction"],
  [function () { return [new Z(0n, "+05:30").hour, t(function () { return new Z(0n, "UTC", "gregory"); }), t(function () { return new Z(0n, "UTC", 1); }), t(function () { return new Z(0n); }), t(function () { return new Z(8640000000000000000001n, 5); })].join(" / "); },
    "5 / RangeError: unsupported calendar / TypeError: Temporal calendar must be a string / TypeError: Temporal time zone must be a string / RangeError: epochNanoseconds is outside the supported range"],
  [function () { return [t(function () { return Z(0n, "UTC"); }), t(function () { return new Z(0n, "UTC") < new Z(1n, "UTC"); }), new Z(0n, "UTC").withCalendar("ISO8601").calendarId].join(" / "); },
    "TypeError: Temporal.ZonedDateTime must be called with new / TypeError: Temporal.ZonedDateTime has no valueOf; use Temporal.ZonedDateTime.compare or equals / iso8601"],
];
var bad = [];
rows.forEach(function (row, i) { var got = t(row[0]); if (got !== row[1]) bad.push("row " + i + ": " + got); });
bad.length ? bad.join("\n") : rows.length + " rows ok";

// ZonedDateTime add, round and since, Instant round and toString, and Duration round and
// total with relativeTo, 100,000 rounds. Under node the pinned Temporal polyfill of
// bench/temporal is the peer.
// bench-skip duk: no Temporal
// bench-skip mujs: no Temporal
// bench-slow node: the Temporal polyfill under --jitless takes minutes (about 220 s)
var N = 100000;
var h = 0;
var zones = ["UTC", "+05:30", "-08:00", "+13:00"];
var start = Temporal.ZonedDateTime.from("2020-01-31T10:15:30.123456789+01:00[+01:00]");
var rel = Temporal.PlainDate.from("2020-02-01");
for (var i = 0; i < N; i++) {
  var z = start.withTimeZone(zones[i % 4]).add({ months: i % 25, days: i % 40, minutes: i % 1440 });
  var r = z.round({ smallestUnit: "minute", roundingIncrement: 15 });
  var d = r.since(start, { largestUnit: "hour", smallestUnit: "second" });
  var ins = Temporal.Instant.fromEpochMilliseconds(i * 86400013 - 4e12);
  var ir = ins.round({ smallestUnit: "second", roundingMode: "halfEven" });
  var s = ir.toString();
  var du = Temporal.Duration.from({ days: i % 400, hours: i % 24 });
  var dr = du.round({ largestUnit: "month", smallestUnit: "day", relativeTo: rel });
  var tot = du.total({ unit: "month", relativeTo: rel });
  h = (h * 31 + r.hour + r.minute + d.hours + d.seconds + s.length + s.charCodeAt(15) +
    dr.months + dr.days + Math.floor(tot * 1000)) | 0;
}
print(h);

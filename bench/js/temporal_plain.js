// PlainDate and PlainDateTime from, add, with and toString, and Duration arithmetic,
// 100,000 rounds. Under node the pinned Temporal polyfill of bench/temporal is the peer.
// bench-skip duk: no Temporal
// bench-skip mujs: no Temporal
// bench-slow node: the Temporal polyfill under --jitless takes minutes (about 220 s)
var N = 100000;
var h = 0;
for (var i = 0; i < N; i++) {
  var d = Temporal.PlainDate.from({ year: 1900 + (i % 300), month: 1 + (i % 12), day: 1 + (i % 28) });
  var a = d.add({ months: i % 17, days: i % 40 });
  var w = a.with({ day: 31 });
  var s = w.toString();
  var dt = Temporal.PlainDateTime.from(s + "T12:34:56.789");
  var dt2 = dt.add({ hours: i % 50, minutes: i % 61 });
  var dt3 = dt2.with({ second: i % 60 });
  var t = dt3.toString();
  var du = Temporal.Duration.from({ hours: i % 100, minutes: i % 60 })
    .add({ seconds: i % 3600 })
    .subtract("PT1H");
  h = (h * 31 + s.length + t.charCodeAt(t.length - 1) + w.day + dt3.hour + du.hours + du.minutes) | 0;
}
print(h);

// Date construction, UTC getters and setters, toISOString and Date.parse, 100,000 rounds.
// bench-skip mujs: its setUTCHours with an hour of 24 or more drops the minutes, so its dates differ
var N = 100000;
var h = 0;
for (var i = 0; i < N; i++) {
  var d = new Date(Date.UTC(1950 + (i % 100), i % 12, 1 + (i % 28), i % 24, i % 60, i % 60, i % 1000));
  h = (h * 31 + d.getUTCFullYear() + d.getUTCMonth() + d.getUTCDate() + d.getUTCDay() +
    d.getUTCHours() + d.getUTCMinutes() + d.getUTCSeconds() + d.getUTCMilliseconds()) | 0;
  d.setUTCHours(i % 30);
  d.setUTCDate(1 + (i % 35));
  d.setUTCMonth(i % 14);
  var s = d.toISOString();
  var t = Date.parse(s);
  var e = new Date(s);
  h = (h * 31 + (t % 1000003) + s.length + e.getUTCSeconds()) | 0;
}
print(h);

// Date text round trips, new Date(text).toISOString(); run by duk after inputs.js.
var dateTexts = [];
for (var i = 0; i < BENCH_N; i++) dateTexts.push(benchDateText(i));

benchTime(function () { return Date.now(); }, 'date_text_round_trip', 3, function () {
  var h = 0;
  for (var i = 0; i < BENCH_N; i++) h = benchHash(h, new Date(dateTexts[i]).toISOString());
  return h;
});

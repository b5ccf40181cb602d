// The Temporal kernel workloads through @js-temporal/polyfill; run under `node --jitless`.
// Prints one JSON line per workload: its name, nanoseconds per operation and a checksum.
globalThis.print = (s) => console.log(s);
const { Temporal } = require('@js-temporal/polyfill');
const b = require('./inputs.js');
const N = b.BENCH_N;
const now = () => performance.now();
// Under --jitless one polyfill run takes tens of seconds and varies little.
const RUNS = Number(process.env.BENCH_RUNS || 1);

const datesA = [], datesB = [], addDurations = [], roundDurations = [], isoTexts = [];
for (let i = 0; i < N; i++) {
  datesA.push(Temporal.PlainDate.from(b.benchDateA(i)));
  datesB.push(Temporal.PlainDate.from(b.benchDateB(i)));
  addDurations.push(Temporal.Duration.from(b.benchAddDuration(i)));
  roundDurations.push(Temporal.Duration.from(b.benchRoundDuration(i)));
  isoTexts.push(b.benchIsoText(i));
}

b.benchTime(now, 'date_add', RUNS, () => {
  let sum = 0;
  for (let i = 0; i < N; i++) {
    const r = datesA[i].add(addDurations[i]);
    sum += r.year * 372 + r.month * 31 + r.day;
  }
  return sum;
});

b.benchTime(now, 'date_until_months', RUNS, () => {
  let sum = 0;
  const options = { largestUnit: 'month' };
  for (let i = 0; i < N; i++) {
    const d = datesA[i].until(datesB[i], options);
    sum += d.months * 31 + d.days;
  }
  return sum;
});

b.benchTime(now, 'duration_round_relative', RUNS, () => {
  let sum = 0;
  for (let i = 0; i < N; i++) {
    const d = roundDurations[i].round(
        { largestUnit: 'year', smallestUnit: 'month', relativeTo: datesA[i] });
    sum += d.years * 12 + d.months;
  }
  return sum;
});

b.benchTime(now, 'iso_parse_print', RUNS, () => {
  let h = 0;
  for (let i = 0; i < N; i++) h = b.benchHash(h, Temporal.PlainDateTime.from(isoTexts[i]).toString());
  return h;
});

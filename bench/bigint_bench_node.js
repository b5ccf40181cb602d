// The work of bench/bigint_bench.cpp under node (run with --jitless), timed inside the
// script. Prints one JSON object: per benchmark, milliseconds per run and the checksum
// label the C++ benchmark reports.
'use strict';

function digits(n, step, offset, lead) {
  let s = '';
  for (let k = 0; k < n; k++) s += String((k * step + offset) % 10);
  return lead + s.slice(1);
}

function tail(s) {
  return s.length + ':' + s.slice(-12);
}

// Runs f until at least `budgetMs` have passed (after one warm-up run); ms per run.
function time(f, budgetMs) {
  let result = f();
  let runs = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (elapsed < budgetMs) {
    result = f();
    runs++;
    elapsed = Number(process.hrtime.bigint() - start) / 1e6;
  }
  return [elapsed / runs, result];
}

const budget = Number(process.argv[2] || 2000);
const out = {};

{
  const [ms, text] = time(() => {
    let f = 1n;
    for (let k = 1n; k <= 3000n; k++) f *= k;
    return f.toString();
  }, budget);
  out.BM_Factorial3000WithText = { ms, label: tail(text) };
}
{
  const text = digits(20000, 7, 3, '1');
  const [ms, value] = time(() => BigInt(text), budget);
  out.BM_Parse20000Digits = { ms, label: tail(value.toString()) };
}
{
  const dividend = 1n << 65536n;
  const divisor = BigInt(digits(500, 13, 5, '9'));
  const [ms, q] = time(() => dividend / divisor, budget);
  out.BM_Divide2Pow65536By500Digits = { ms, label: tail(q.toString()) };
}
{
  const top = 1n << BigInt(32 * 32768);
  const a = top - 12345n;
  const b = (1n << BigInt(32 * 32768 - 1)) + 987654321n;
  const [ms, p] = time(() => a * b, budget);
  let limbs = 0;
  for (let v = p; v > 0n; v >>= 32n) limbs++;
  out.BM_LargestProduct = { ms, label: limbs + ' limbs:' + String(p % 1000000007n) };
}

console.log(JSON.stringify(out));

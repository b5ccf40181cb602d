// Typed-array methods.
//
// A 1,000,000-element Float64Array and Int32Array worked by the %TypedArray% natives:
// fill, set over subarray views, copyWithin, the default numeric sort, indexOf, map and
// reduce with script callbacks, then DataView reads and writes in both byte orders. What
// is measured: the natives' element loops, block moves and sort, not the script around
// them. Uses arrow functions and the %TypedArray% methods; deterministic; prints one
// checksum line.
// bench-skip duk: has no %TypedArray% methods and no arrow functions (typed_elements.js is its comparison)
// bench-skip mujs: has no typed arrays

function mix(h, x) {
  return (h * 31 + x) | 0;
}

// Locals, so that the loops measure element work rather than global-variable lookups.
function main() {
  var N = 1000000;
  var HALF = N / 2;

  var f = new Float64Array(N);
  var a = new Int32Array(N);
  var h = 0;

  for (var r = 0; r < 20; r++) {
    f.fill(r + 0.5);
    a.fill(r, r, N - r);
  }
  h = mix(h, a[19]);
  h = mix(h, f[N - 1] * 2);

  // Pseudo-random contents, written with fill over one-element ranges and read back.
  var s = 12345;
  for (var i = 0; i < N; i += 1000) {
    s = (s * 16807) % 2147483647;
    a.fill((s % 1000003) - 500000, i, i + 1000);
    f.fill((s % 10007) / 8, i, i + 1000);
  }
  for (var i = 0; i < N; i += 997) a[i] = i;

  for (var r = 0; r < 20; r++) {
    f.set(f.subarray(0, HALF), HALF);
    a.set(a.subarray(HALF + r), r);
  }
  for (var r = 0; r < 20; r++) {
    a.copyWithin(1, 0, N - 1);
    f.copyWithin(0, 1);
  }
  h = mix(h, a[N - 1]);
  h = mix(h, f[0] * 8);

  var sa = a.slice().sort();
  var sf = f.slice().sort();
  h = mix(h, sa[0]);
  h = mix(h, sa[N - 1]);
  h = mix(h, sf[HALF] * 8);

  for (var r = 0; r < 20; r++) {
    h = mix(h, sa.indexOf(sa[(r * 49999) % N]));
    h = mix(h, a.indexOf(-7777777));
    h = mix(h, f.indexOf(0.125 + r));
  }

  var m = f.map((x) => x * 2);
  h = mix(h, m.reduce((acc, x) => acc + x, 0) % 1000003);
  var ma = a.map((x) => x >> 1);
  h = mix(h, ma.reduce((acc, x) => (acc + x) | 0, 0));

  var dv = new DataView(new ArrayBuffer(8 * 100000));
  for (var i = 0; i < 100000; i++) {
    dv.setFloat64(8 * i, i * 0.25, (i & 1) === 1);
  }
  var sum = 0;
  for (var i = 0; i < 100000; i++) sum += dv.getFloat64(8 * i, (i & 1) === 1);
  for (var i = 0; i < 200000; i++) dv.setInt32(4 * i, i * 7, (i & 1) === 0);
  for (var i = 0; i < 200000; i++) h = mix(h, dv.getInt32(4 * i, (i & 1) === 0));
  h = mix(h, sum % 1000003);
  return h;
}

print(main());

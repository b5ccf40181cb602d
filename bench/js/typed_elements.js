// Typed-array element loops.
//
// A 1,000,000-element Float64Array and Int32Array read and written element by element,
// copied with set over subarray views, and a DataView over a 256 KiB buffer read and
// written in both byte orders. What is measured: indexed element access with its
// conversions, set and subarray, and the DataView accessors. ES5 only; deterministic;
// prints one checksum line.
// bench-skip mujs: has no typed arrays

function mix(h, x) {
  return (h * 31 + x) | 0;
}

// Locals, so that the loops measure element work rather than global-variable lookups.
function main() {
  var N = 1000000;

  var f = new Float64Array(N);
  var a = new Int32Array(N);
  var h = 0;
  var s = 12345;

  for (var i = 0; i < N; i++) {
    s = (s * 16807) % 2147483647;
    a[i] = (s % 1000003) - 500000;
    f[i] = (s % 10007) / 8;
  }

  var acc = 0;
  var fs = 0;
  for (var i = 0; i < N; i++) {
    a[i] = (a[i] + i) | 0;
    acc = (acc + a[i]) | 0;
    f[i] = f[i] * 0.5 + 1;
    fs += f[i];
  }
  h = mix(h, acc);
  h = mix(h, fs % 1000003);

  for (var r = 0; r < 50; r++) {
    f.set(f.subarray(0, N / 2), N / 2);
    a.set(a.subarray(N / 2 + r), r);
  }
  h = mix(h, a[N - 1]);
  h = mix(h, f[N - 1] * 8);

  var dv = new DataView(new ArrayBuffer(1 << 18));
  var words = (1 << 18) / 4;
  for (var r = 0; r < 1; r++) {
    for (var i = 0; i < words; i++) dv.setInt32(4 * i, i * 13 + r, (i & 1) === 0);
    for (var i = 0; i < words; i++) h = mix(h, dv.getInt32(4 * i, (i & 1) === 0));
    for (var i = 0; i < words / 2; i++) dv.setFloat64(8 * i, i * 0.25, (i & 2) === 0);
    var fsum = 0;
    for (var i = 0; i < words / 2; i++) fsum += dv.getFloat64(8 * i, (i & 2) === 0);
    h = mix(h, fsum % 1000003);
    for (var i = 0; i < words * 2; i++) dv.setUint16(2 * i, i, (i & 1) === 1);
    for (var i = 0; i < words * 2; i++) h = mix(h, dv.getUint16(2 * i, (i & 1) === 0));
  }
  return h;
}

print(main());

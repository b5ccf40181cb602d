// Typed-array kernels.
//
// Numeric kernels over Uint8Array, Int32Array and Float64Array: a sieve of
// Eratosthenes, a CRC-32 over a byte buffer with a table, a 3x3 blur of an RGBA image
// (rows copied with subarray and set), repeated dense matrix products, a FIR filter over
// a signal, and an in-place quicksort with insertion sort for short runs. What is
// measured: indexed element reads and writes with their conversions, and tight loops.
//
// Engines without typed arrays run the same kernels on plain arrays: every store is
// already in the element type's range (the code applies `& 255` and `| 0` itself), so
// the checksum is the same either way. ES5 syntax; deterministic; prints one checksum line.
// bench-note mujs: has no typed arrays, so it runs the plain-array fallback

var TYPED = typeof Float64Array !== 'undefined' && typeof Int32Array !== 'undefined' && typeof Uint8Array !== 'undefined';

function zeros(n) {
  var a = [];
  for (var i = 0; i < n; i++) a.push(0);
  return a;
}

function u8(n) {
  return TYPED ? new Uint8Array(n) : zeros(n);
}

function i32(n) {
  return TYPED ? new Int32Array(n) : zeros(n);
}

function f64(n) {
  return TYPED ? new Float64Array(n) : zeros(n);
}

// dst[at ..] = src[from .. to)
function copyRange(dst, at, src, from, to) {
  if (TYPED) {
    dst.set(src.subarray(from, to), at);
    return;
  }
  for (var i = from; i < to; i++) dst[at + i - from] = src[i];
}

function mix(h, x) {
  return (h * 31 + x) | 0;
}

function sieve(limit) {
  var composite = u8(limit + 1);
  var count = 0;
  var h = 0;
  for (var i = 2; i <= limit; i++) {
    if (composite[i] !== 0) continue;
    count++;
    if ((count & 1023) === 0) h = mix(h, i);
    for (var j = i * i; j <= limit; j += i) composite[j] = 1;
  }
  return mix(h, count);
}

function crcTable() {
  var table = i32(256);
  for (var n = 0; n < 256; n++) {
    var c = n;
    for (var k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c | 0;
  }
  return table;
}

function crc32(table, bytes, length) {
  var crc = -1;
  for (var i = 0; i < length; i++) crc = table[(crc ^ bytes[i]) & 255] ^ (crc >>> 8);
  return (crc ^ -1) >>> 0;
}

function fillBytes(bytes, length, seed) {
  var x = seed;
  for (var i = 0; i < length; i++) {
    x = (x ^ (x << 13)) | 0;
    x = (x ^ (x >>> 17)) | 0;
    x = (x ^ (x << 5)) | 0;
    bytes[i] = x & 255;
  }
}

// One pass of a 3x3 box blur over an RGBA image; edge pixels are copied.
function blur(src, dst, width, height) {
  var stride = width * 4;
  copyRange(dst, 0, src, 0, stride);
  copyRange(dst, (height - 1) * stride, src, (height - 1) * stride, height * stride);
  for (var y = 1; y < height - 1; y++) {
    var row = y * stride;
    for (var c = 0; c < 4; c++) {
      dst[row + c] = src[row + c];
      dst[row + stride - 4 + c] = src[row + stride - 4 + c];
    }
    for (var x = 4; x < stride - 4; x++) {
      var p = row + x;
      var sum = src[p - stride - 4] + src[p - stride] + src[p - stride + 4] +
        src[p - 4] + src[p] + src[p + 4] +
        src[p + stride - 4] + src[p + stride] + src[p + stride + 4];
      dst[p] = ((sum * 7282) >> 16) & 255; // sum / 9, in integers
    }
  }
}

function matmul(a, b, out, n) {
  for (var i = 0; i < n; i++) {
    for (var j = 0; j < n; j++) {
      var s = 0;
      for (var k = 0; k < n; k++) s += a[i * n + k] * b[k * n + j];
      out[i * n + j] = s;
    }
  }
}

function matrices(n, rounds) {
  var a = f64(n * n);
  var b = f64(n * n);
  var c = f64(n * n);
  for (var i = 0; i < n * n; i++) {
    a[i] = ((i * 37) % 101) / 128 - 0.375;
    b[i] = (i % n === ((i / n) | 0)) ? 1 : 0;
  }
  for (var r = 0; r < rounds; r++) {
    matmul(a, b, c, n);
    // b = c / (largest magnitude), keeping the powers bounded.
    var big = 0;
    for (i = 0; i < n * n; i++) {
      var v = c[i] < 0 ? -c[i] : c[i];
      if (v > big) big = v;
    }
    for (i = 0; i < n * n; i++) b[i] = c[i] / big;
  }
  var h = 0;
  for (i = 0; i < n * n; i += 7) h = mix(h, Math.floor(b[i] * 1048576));
  return h;
}

function fir(samples, taps) {
  var signal = f64(samples);
  var coef = f64(taps);
  var out = f64(samples);
  for (var i = 0; i < samples; i++) signal[i] = ((i * 7919) % 2001) / 1000 - 1;
  for (i = 0; i < taps; i++) coef[i] = (taps - i) / (taps * taps);
  for (i = taps; i < samples; i++) {
    var acc = 0;
    for (var k = 0; k < taps; k++) acc += coef[k] * signal[i - k];
    out[i] = acc;
  }
  var h = 0;
  for (i = taps; i < samples; i += 13) h = mix(h, Math.floor(out[i] * 65536));
  return h;
}

function quicksort(a, lo, hi) {
  var stack = [lo, hi];
  while (stack.length > 0) {
    hi = stack.pop();
    lo = stack.pop();
    while (hi - lo > 16) {
      var mid = (lo + hi) >> 1;
      // Median of three into a[mid], then partition around it.
      if (a[mid] < a[lo]) swap(a, mid, lo);
      if (a[hi] < a[lo]) swap(a, hi, lo);
      if (a[hi] < a[mid]) swap(a, hi, mid);
      var pivot = a[mid];
      var i = lo;
      var j = hi;
      while (i <= j) {
        while (a[i] < pivot) i++;
        while (a[j] > pivot) j--;
        if (i <= j) {
          var t = a[i];
          a[i] = a[j];
          a[j] = t;
          i++;
          j--;
        }
      }
      // Loop on the smaller side, stack the larger.
      if (j - lo < hi - i) {
        stack.push(i, hi);
        hi = j;
      } else {
        stack.push(lo, j);
        lo = i;
      }
    }
    for (var x = lo + 1; x <= hi; x++) {
      var v = a[x];
      var y = x - 1;
      while (y >= lo && a[y] > v) {
        a[y + 1] = a[y];
        y--;
      }
      a[y + 1] = v;
    }
  }
}

function swap(a, i, j) {
  var t = a[i];
  a[i] = a[j];
  a[j] = t;
}

function sorting(n) {
  var a = i32(n);
  var x = 12345;
  for (var i = 0; i < n; i++) {
    x = (x ^ (x << 13)) | 0;
    x = (x ^ (x >>> 17)) | 0;
    x = (x ^ (x << 5)) | 0;
    a[i] = x >> 4;
  }
  quicksort(a, 0, n - 1);
  var h = 0;
  var ordered = 1;
  for (i = 1; i < n; i++) {
    if (a[i - 1] > a[i]) ordered = 0;
    if ((i & 255) === 0) h = mix(h, a[i]);
  }
  return mix(h, ordered);
}

function run() {
  var h = 0;
  h = mix(h, sieve(250000));
  var table = crcTable();
  var bytes = u8(1 << 17);
  fillBytes(bytes, bytes.length, 2463534242);
  h = mix(h, crc32(table, bytes, bytes.length));
  var width = 96;
  var height = 96;
  var img = u8(width * height * 4);
  var tmp = u8(width * height * 4);
  fillBytes(img, img.length, 88172645);
  for (var pass = 0; pass < 2; pass++) {
    blur(img, tmp, width, height);
    blur(tmp, img, width, height);
  }
  h = mix(h, crc32(table, img, img.length));
  h = mix(h, matrices(40, 5));
  h = mix(h, fir(8000, 48));
  h = mix(h, sorting(36000));
  return h >>> 0;
}

print('typed ' + run());

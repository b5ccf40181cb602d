// for-of over an Array.
//
// A million-element array walked with for-of, summing its elements. What is measured:
// the array iteration of for-of.
//
// ES2015 (for-of); deterministic; prints one checksum line.
// bench-skip duk: no for-of
// bench-skip mujs: no for-of

var N = 1000000;
var a = [];
for (var i = 0; i < N; i++) a.push(i & 1023);
var sum = 0;
for (var pass = 0; pass < 3; pass++) {
  for (var x of a) sum = (sum + x) | 0;
}
print(sum);

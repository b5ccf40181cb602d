// Array methods.
//
// The everyday array work of scripts: a stack grown to a million entries with push and
// emptied with pop; map, filter, reduce, indexOf, slice, concat and join over arrays of
// 100,000 elements; the default sort of 100,000 numbers and of 100,000 strings. What is
// measured: the Array natives themselves (element reads and writes, callback calls,
// result arrays, the default sort order), not the loops around them.
//
// ES5 only; deterministic; prints one checksum line.

var N = 100000;
var STACK = 1000000;

function mix(h, x) {
  return (h * 31 + x) | 0;
}

function Random(seed) {
  this.state = seed;
}

Random.prototype.next = function (n) {
  this.state = (this.state * 16807) % 2147483647;
  return this.state % n;
};

var h = 0;

// A stack of a million numbers, pushed and popped.
var stack = [];
for (var i = 0; i < STACK; i++) stack.push(i);
var popped = 0;
while (stack.length > 0) popped = (popped + stack.pop()) | 0;
h = mix(h, popped);

// Callback methods over 100,000 numbers.
var rnd = new Random(42);
var nums = [];
for (var i = 0; i < N; i++) nums.push(rnd.next(1000000));
var doubled = nums.map(function (x) { return x * 2; });
var even = doubled.filter(function (x) { return x % 4 === 0; });
var total = even.reduce(function (acc, x) { return (acc + x) | 0; }, 0);
h = mix(h, even.length);
h = mix(h, total);

// Searching: indexOf hits spread over the array, and misses.
var found = 0;
for (var i = 0; i < 40; i++) {
  found = (found + nums.indexOf(nums[(i * 2477) % N])) | 0;
}
found = (found + nums.indexOf(-1)) | 0;
h = mix(h, found);

// Copies: slices, concatenation, a joined text.
var parts = [];
for (var i = 0; i < 10; i++) parts.push(nums.slice(i * 10000, (i + 1) * 10000));
var whole = parts[0].concat(parts[1], parts[2], parts[3], parts[4], parts[5], parts[6],
                            parts[7], parts[8], parts[9]);
h = mix(h, whole.length);
var text = whole.join(',');
h = mix(h, text.length);

// Default sorts: numbers (compared as text) and strings.
var sortedNums = nums.slice().sort();
for (var i = 0; i < N; i += 997) h = mix(h, sortedNums[i]);
var words = [];
for (var i = 0; i < N; i++) words.push('w' + rnd.next(1000000).toString(36));
words.sort();
for (var i = 0; i < N; i += 991) h = mix(h, words[i].length + words[i].charCodeAt(1));

print(h);

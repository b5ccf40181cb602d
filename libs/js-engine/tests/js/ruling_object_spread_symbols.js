// result: 1,2
// Object spread copies enumerable symbol-keyed properties after the string keys.
var s = Symbol("s");
var src = { a: 1, [s]: 2 };
var copy = { ...src };
copy.a + "," + copy[s];

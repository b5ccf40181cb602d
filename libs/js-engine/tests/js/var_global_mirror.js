// result: 2|2
// A top-level var and its global-object property stay equal.
var g = 1;
g = 2;
`${g}|${globalThis.g}`;

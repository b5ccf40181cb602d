// result: outer|1
// The catch parameter lives in its own scope; a var of the same name stores into it.
var e = "outer";
let seen;
try {
  throw 0;
} catch (e) {
  var e = 1;
  seen = e;
}
`${e}|${seen}`;

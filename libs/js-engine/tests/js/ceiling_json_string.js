// error: Uncaught RangeError: Invalid string length
// A JSON text past the per-string ceiling is the RangeError, never a partial text.
let s = "x";
for (let i = 0; i < 25; i++) s += s;
JSON.stringify([s, s]);

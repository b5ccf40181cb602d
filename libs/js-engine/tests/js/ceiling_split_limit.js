// result: 1|1
// max_steps: 200
// split stops at its limit: one piece is cut from a 16 MiB string.
let parts = 'x'.repeat(2 ** 24).split('', 1);
parts.length + '|' + parts[0].length;

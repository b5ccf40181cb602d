// result: 1|1
// max_steps: 600000
// split stops at its limit: one piece is cut from a 16 MiB string. Making the string costs
// about 524,300 steps (one per 32 bytes written); a split that scanned it all would cost
// four times as much again.
let parts = 'x'.repeat(2 ** 24).split('', 1);
parts.length + '|' + parts[0].length;

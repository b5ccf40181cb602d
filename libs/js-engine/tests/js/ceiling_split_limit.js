// result: 1|1
// max_steps: 20000
// split stops at its limit: one piece is cut from a 16 MiB string. Making the string costs
// about 16,400 steps; a split that scanned it all would cost as much again.
let parts = 'x'.repeat(2 ** 24).split('', 1);
parts.length + '|' + parts[0].length;

// result: 2:133|0|3
// trim removes the engine's white space (U+FEFF and U+3000 among it) and keeps U+0085.
let t = '\uFEFF\u3000a\u0085'.trim();
t.length + ':' + t.charCodeAt(t.length - 1) + '|' + ' \t\n\u2028 '.trim().length + '|' +
  '\u001Ca\u001C'.trimStart().length;

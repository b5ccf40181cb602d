// result: x|y|TypeError:Cannot convert a Symbol value to a string|Error:boom|z
function joined(rows) {
  let out = '';
  for (let i = 0; i < rows.length; i++) out += (i ? '|' : '') + rows[i];
  return out;
}
function check(f) {
  try {
    return f();
  } catch (e) {
    return e.constructor.name + ':' + e.message;
  }
}
const rows = [
  new Error({ toString() { return 'x'; } }).message,
  new RangeError({ toString: () => 'y' }).message,
  check(() => new TypeError(Symbol('s'))),
  check(() => new Error({ toString() { throw new Error('boom'); } })),
  new SyntaxError({ toString() { return 'z'; } }).message,
];
joined(rows);

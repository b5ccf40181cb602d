// result: 10|-10|9007199254740992|18446744073709552000|Infinity|true
function joined(rows) {
  let out = '';
  for (let i = 0; i < rows.length; i++) out += (i ? '|' : '') + rows[i];
  return out;
}
const rows = [
  new Number(10n).valueOf(),
  new Number(-10n).valueOf(),
  new Number(2n ** 53n + 1n).valueOf(),
  new Number(2n ** 64n + 1n).valueOf(),
  new Number(2n ** 1024n).valueOf(),
  new Number(0n).valueOf() === 0,
];
joined(rows);

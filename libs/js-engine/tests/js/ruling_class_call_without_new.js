// result: Class constructor A cannot be invoked without 'new'|Class constructor B cannot be invoked without 'new'|Class constructor  cannot be invoked without 'new'|ok
function joined(rows) {
  let out = '';
  for (let i = 0; i < rows.length; i++) out += (i ? '|' : '') + rows[i];
  return out;
}
class A {}
class B extends A {}
const anon = [class {}][0];
const out = [];
for (const f of [() => A(), () => B.call({}), () => anon()]) {
  try {
    f();
    out[out.length] = 'called';
  } catch (e) {
    out[out.length] = e instanceof TypeError ? e.message : 'wrong kind';
  }
}
out[out.length] = new B() instanceof A ? 'ok' : 'bad';
joined(out);

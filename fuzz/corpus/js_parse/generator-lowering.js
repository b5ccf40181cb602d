function* g(o, a, k) {
  var x = a + (yield 1), y = yield* g();
  o.m(yield 2, ...(yield 3))[yield k] = c ? yield 4 : (a && (yield 5) || (yield 6)) ?? 7;
  while ((yield 1) < 3) { if ((yield) > 1) break; }
  for (const v of yield o) switch (yield v) { case 1: yield 2; }
  x = o?.[yield k]?.m(yield 8).n(yield 9);
  delete a?.b[yield k];
  ({ [yield 1]: a, ...(yield 2), m() {}, get [yield 3]() {} });
  [a, , ...b, yield 1, `t${yield 2}`, new C(yield 3)];
  x ||= yield 1;
  tag`${yield 2}`;
  return o[k]++ + ++(yield o).p - (yield 1);
}
async function f(p) {
  x = await p + await f(await p);
  for await (const v of await p) { await using r = await v; }
  { await using s = p; }
  throw await p;
}

// result: undefined,undefined,0,undefined,3,TypeError
function join(a, sep) {
  var s = "";
  for (var i = 0; i < a.length; i++) s += (i ? sep : "") + a[i];
  return s;
}
var a = null;
var n = 0;
var o = { f() { return 3; }, p: { q: null } };
var out = [a?.b.c.d(), a?.[n++], n, o.missing?.(), o.f?.()];
try { o.p.q.r; } catch (e) { out[out.length] = e.name; }
join(out, ",");

// result: true|true|undefined|2|2|null|0,3|x1
function join(a, sep) {
  var s = "";
  for (var i = 0; i < a.length; i++) s += (i ? sep : "") + a[i];
  return s;
}
function loose() { return this; }
function strict() { "use strict"; return this; }
var o = { m: function () { return this; }, arrow: () => this };
function defaults(a, b = a + 1) { return b; }
function rest(first, ...more) { return more.length; }
function mixed(p = "x", ...r) { return p + r.length; }
join([
  loose() === globalThis,
  o.m() === o && o.arrow() === globalThis,
  strict(),
  defaults(1),
  defaults(1, undefined),
  defaults(1, null),
  rest(1) + "," + rest(1, 2, 3, 4),
  mixed(undefined, 5),
], "|");

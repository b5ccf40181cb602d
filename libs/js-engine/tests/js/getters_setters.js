// result: 10|20|ro|5|inherited
function join(a, sep) {
  var s = "";
  for (var i = 0; i < a.length; i++) s += (i ? sep : "") + a[i];
  return s;
}
var o = {
  v: 5,
  get double() { return this.v * 2; },
  set double(x) { this.v = x / 2; },
  get ro() { return "ro"; },
};
var r = [o.double];
o.double = 40;
r[r.length] = o.v;
o.ro = "changed";
r[r.length] = o.ro;
var child = { __proto__: o };
child.double = 10;
r[r.length] = child.v;
var proto = { get who() { return this.tag; } };
var obj = { __proto__: proto, tag: "inherited" };
r[r.length] = obj.who;
join(r, "|");

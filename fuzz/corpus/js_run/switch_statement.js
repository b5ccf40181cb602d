// result: b c|default|1|x
function join(a, sep) {
  var s = "";
  for (var i = 0; i < a.length; i++) s += (i ? sep : "") + a[i];
  return s;
}
function pick(v) {
  var out = [];
  switch (v) {
    case "a": out[out.length] = "a"; break;
    case "b": out[out.length] = "b";
    case "c": out[out.length] = "c"; break;
    default: out[out.length] = "default";
  }
  return join(out, " ");
}
var scoped;
switch (1) { case 1: let s = 1; case 2: scoped = s; }
var tag;
lbl: switch (0) { case 0: tag = "x"; break lbl; case 1: tag = "y"; }
join([pick("b"), pick("z"), scoped, tag], "|");

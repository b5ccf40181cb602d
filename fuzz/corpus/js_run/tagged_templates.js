// result: a|b|c-1,2-a\nb-false-true
// Tagged templates: cooked and raw strings, substitutions, a new template object per
// evaluation, and a member tag called with its object as `this`.
function tag(strings, ...values) {
  var s = "";
  for (var i = 0; i < strings.length; i++) s += (i ? "|" : "") + strings[i];
  return s + "-" + values[0] + "," + values[1];
}
function raw(strings) { return strings.raw[0]; }
function same(s) { return s; }
function twice() { return same`q`; }
var o = { t(s) { return this === o; } };
tag`a${1}b${2}c` + "-" + raw`a\nb` + "-" + (twice() === twice()) + "-" + o.t`z`;

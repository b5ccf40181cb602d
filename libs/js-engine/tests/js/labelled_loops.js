// result: 00 01 02 10 20|3|done
function join(a, sep) {
  var s = "";
  for (var i = 0; i < a.length; i++) s += (i ? sep : "") + a[i];
  return s;
}
var r = [];
outer: for (var i = 0; i < 4; i++) {
  inner: for (var j = 0; j < 3; j++) {
    if (i == 1 && j == 1) continue outer;
    if (i == 3) break outer;
    if (j == 1 && i == 2) break inner;
    r[r.length] = "" + i + j;
  }
}
var k = 0;
loop: while (true) { do { k++; if (k == 3) break loop; } while (k < 2); }
block: { r.length; break block; }
join(r, " ") + "|" + k + "|done";

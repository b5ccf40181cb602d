// result: 0,1,2,4,0|2|c;b|4|false:1,3;true:2,4|1|zero;+0|x;x
// Map storage: SameValueZero keys, the walk contract under mutation, groupBy and upsert.
let r = "";
const m = new Map();
for (let i = 0; i < 4; i++) m.set(i, i);
let seen = "";
m.forEach(function (value, key) {
  seen += (seen === "" ? "" : ",") + key;
  if (key === 1) {
    m.delete(3);
    m.set(4, 4);
    m.delete(0);
    m.set(0, 0);
  }
});
r += seen + "|";
const n = new Map();
n.set(NaN, 1);
n.set(NaN, 2);
n.set(1, "a");
n.set(2, "b");
n.set(1, "c");
r += n.get(NaN) + "|";
let order = "";
n.forEach(function (value, key) {
  if (key === key) order += (order === "" ? "" : ";") + value;
});
r += order + "|";
r += n.size + 1 + "|";
const groups = Map.groupBy([1, 2, 3, 4], function (v) { return v % 2 === 0; });
let g = "";
groups.forEach(function (values, key) {
  g += (g === "" ? "" : ";") + key + ":" + values[0] + "," + values[1];
});
r += g + "|";
const z = new Map();
z.getOrInsert(-0, "zero");
r += z.size + "|" + z.get(0) + ";";
z.forEach(function (value, key) { r += Object.is(key, -0) ? "-0" : "+0"; });
r += "|";
const u = new Map();
r += u.getOrInsertComputed("k", function () { u.set("k", "y"); return "x"; }) + ";" + u.get("k");
r;

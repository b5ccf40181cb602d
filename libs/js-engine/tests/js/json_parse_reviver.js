// result: 0:1:1:array|1:a:"a":array|b:true:true:object|2:object:none:array|:object:none:root|x:3:none|1:2|
// The reviver walks bottom-up with the source text of primitives, matched by position.
let r = "";
function show(v) {
  return typeof v === "object" ? "object" : v;
}
JSON.parse('[1,"a",{"b":true}]', function (key, value, context) {
  const where = Array.isArray(this) ? "array" : key === "" ? "root" : "object";
  const source = context.source === undefined ? "none" : context.source;
  r += key + ":" + show(value) + ":" + source + ":" + where + "|";
  return value;
});
JSON.parse("[1,2]", function (key, value, context) {
  const source = context.source === undefined ? "none" : context.source;
  if (key === "0") this[1] = { x: 3 };
  if (key === "x") r += key + ":" + value + ":" + source + "|";
  if (key === "1") r += key + ":" + source + "|";
  return value;
});
r;

// result: 1026;1026
// 512-deep JSON parse and stringify inside 500 nested calls.
let open = "";
let close = "";
for (let i = 0; i < 512; i++) {
  open += "[";
  close += "]";
}
const text = open + close;
function nest(n) {
  if (n > 0) return nest(n - 1);
  return JSON.stringify(JSON.parse(text)).length + 2;
}
nest(500) + ";" + JSON.stringify(text).length;

// result: 1
var r = f();
function f() {
  return 1;
}
r;

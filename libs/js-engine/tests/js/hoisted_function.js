// result: 1
f();
function f() {
  return 1;
}

// result: 12
// A labelled block completes normally after break; nested labels all apply.
let r = "";
a: {
  r += "1";
  break a;
  r += "x";
}
b: c: {
  r += "2";
  break b;
}
r;

// result: after
let r = "start";
outer: {
  inner: {
    r = "inner";
    break outer;
  }
  r = "not reached";
}
r = r === "inner" ? "after" : r;
r;

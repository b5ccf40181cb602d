// result: ok
// A break out of finally drops the pending exception.
let r = "none";
out: {
  try {
    throw new_thing;
  } finally {
    r = "ok";
    break out;
  }
}
r;

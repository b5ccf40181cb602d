// result: object
// A native error becomes an Error object when a catch clause binds it.
let kind;
try {
  missing;
} catch (e) {
  kind = typeof e;
}
kind;

// result: 2
// A normal finally block keeps the value of the try or catch block.
try {
  throw 1;
} catch (e) {
  2;
} finally {
  3;
}

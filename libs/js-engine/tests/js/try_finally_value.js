// result: 1
// A finally block that completes normally keeps the try block's value.
try {
  1;
} finally {
  2;
}

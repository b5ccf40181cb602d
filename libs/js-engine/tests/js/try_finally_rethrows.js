// error: Uncaught 1
try {
  throw 1;
} finally {
  2;
}

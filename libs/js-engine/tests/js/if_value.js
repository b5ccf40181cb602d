// result: 5
if (true) {
  5;
}

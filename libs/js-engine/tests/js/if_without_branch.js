// result: undefined
7;
if (false) {
  5;
}

// error: Uncaught from setter
// A var declaration's store passes on the error of a with object's setter.
let o = {
  get x() {
    return 1;
  },
  set x(v) {
    throw "from setter";
  },
};
with (o) {
  var x = 2;
}

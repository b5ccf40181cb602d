// Preloaded with `node --require` so the benchmark programs can call print() as they do
// under duk and mujs: one line of the arguments joined by a space.
globalThis.print = function () {
  console.log(Array.prototype.join.call(arguments, ' '));
};

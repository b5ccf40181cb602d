// Preloaded with `node --require` so the benchmark programs can call print() as they do
// under duk and mujs: one line of the arguments joined by a space.
globalThis.print = function () {
  console.log(Array.prototype.join.call(arguments, ' '));
};
// Programs that use Temporal get the pinned polyfill of bench/temporal, loaded on first use
// so that the other programs' times do not include it.
if (typeof globalThis.Temporal === 'undefined') {
  const polyfill = require('path').join(__dirname, '..', 'temporal', 'node_modules',
                                        '@js-temporal', 'polyfill');
  Object.defineProperty(globalThis, 'Temporal', {
    configurable: true,
    get() {
      const Temporal = require(polyfill).Temporal;
      Object.defineProperty(globalThis, 'Temporal', {value: Temporal, configurable: true, writable: true});
      return Temporal;
    },
  });
}

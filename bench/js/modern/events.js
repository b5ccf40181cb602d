// Event emitter with closures (modern form; events.es5.js is its ES5 twin).
//
// A class-based emitter keeps its listeners in a Map of arrays; subscribers are closures
// over per-subscriber counters, `on` returns an unsubscribe arrow, `once` wraps a listener
// in another closure, and `emit` passes its rest arguments on with spread. A small store
// dispatches actions through the emitter to reducers and to derived views that subscribe
// and unsubscribe as they go. What is measured: closure creation and calls, rest
// parameters and spread calls, Map lookups, class methods and array copies.
//
// ES2015 classes, arrows, rest and spread, Map; deterministic; prints one checksum line
// (the same as the ES5 twin's).
// bench-skip duk: no ES2015 classes, arrows or Map
// bench-skip mujs: no ES2015 classes, arrows or Map

class Emitter {
  #listeners = new Map();
  #emitted = 0;
  on(name, fn) {
    let list = this.#listeners.get(name);
    if (list === undefined) this.#listeners.set(name, (list = []));
    list.push(fn);
    return () => this.off(name, fn);
  }
  once(name, fn) {
    const off = this.on(name, (...args) => {
      off();
      fn(...args);
    });
    return off;
  }
  off(name, fn) {
    const list = this.#listeners.get(name);
    if (list === undefined) return;
    const i = list.indexOf(fn);
    if (i >= 0) list.splice(i, 1);
  }
  emit(name, ...args) {
    const list = this.#listeners.get(name);
    if (list === undefined || list.length === 0) return 0;
    this.#emitted++;
    for (const fn of list.slice()) fn(...args);
    return list.length;
  }
  get emitted() {
    return this.#emitted;
  }
  listenerCount(name) {
    return this.#listeners.get(name)?.length ?? 0;
  }
}

function makeCounter(emitter, name, weight) {
  let count = 0;
  let total = 0;
  const off = emitter.on(name, (amount, source) => {
    count++;
    total = (total + amount * weight + source.length) | 0;
  });
  return {off, read: () => (count * 7 + total) | 0};
}

const emitter = new Emitter();
const EVENTS = ['add', 'remove', 'update', 'flush', 'tick'];
let seed = 2718;
const rand = (n) => {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
};

const state = {items: 0, updates: 0, flushes: 0};
emitter.on('add', (n) => {
  state.items += n;
});
emitter.on('remove', (n) => {
  state.items -= n;
});
emitter.on('update', (n, source, ...rest) => {
  state.updates += n + rest.length;
});

const counters = [];
for (let i = 0; i < 12; i++) counters.push(makeCounter(emitter, EVENTS[i % EVENTS.length], i + 1));

let h = 0;
let onceFired = 0;
const SOURCES = ['ui', 'net', 'disk', 'timer'];
for (let round = 0; round < 100000; round++) {
  const name = EVENTS[rand(EVENTS.length)];
  const source = SOURCES[round & 3];
  if (round % 50 === 0) {
    emitter.once('flush', (n) => {
      onceFired += n;
      state.flushes++;
    });
  }
  if (round % 400 === 0) {
    const slot = rand(counters.length);
    const old = counters[slot];
    h = (h * 31 + old.read()) | 0;
    old.off();
    counters[slot] = makeCounter(emitter, EVENTS[rand(EVENTS.length)], slot + 1);
  }
  const delivered = name === 'update' ? emitter.emit(name, 1 + rand(5), source, round, 'x') : emitter.emit(name, 1 + rand(5), source);
  h = (h * 31 + delivered) | 0;
}
for (const c of counters) h = (h * 31 + c.read()) | 0;
h = (h * 31 + state.items + state.updates * 3 + state.flushes * 5 + onceFired) | 0;
print(`events ${h} ${emitter.emitted} ${emitter.listenerCount('flush')}`);

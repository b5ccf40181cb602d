// result: 1 0 1 boom
let closed = 0;
function iter(values) {
  let i = 0;
  return {
    [Symbol.iterator]() { return this; },
    next() { return i < values.length ? {value: values[i++], done: false} : {value: undefined, done: true}; },
    return() { closed++; return {}; },
  };
}
let [a] = iter([1, 2, 3]);
const first = closed;
closed = 0;
let [b, ...rest] = iter([1, 2, 3]);
const second = closed;
closed = 0;
let message;
try {
  let [c = (() => { throw new Error('boom'); })()] = iter([undefined, 2]);
} catch (e) {
  message = e.message;
}
`${first} ${second} ${closed} ${message}`;

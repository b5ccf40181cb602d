// Core ES2015 language workloads: classes with super, object destructuring, for-of over
// arrays, spread into calls and array literals, arrow functions and template literals,
// with no built-in function and no array pattern.
//
// Five kernels folded into one checksum: a class hierarchy whose methods and accessors
// call up through super, records taken apart by object patterns with defaults and rest,
// for-of loops over arrays of records, argument lists and arrays built by spread, and
// arrows closing over loop bindings with template literals for short keys.
//
// bench-skip duk: no ES2015 classes, arrows or templates
// bench-skip mujs: no ES2015 classes, arrows or templates
// Deterministic; prints one checksum line.

const mix = (h, x) => (h * 31 + x) | 0;

// ---- classes with super ----------------------------------------------------------------
class Account {
  constructor(id, balance) {
    this.id = id;
    this.balance = balance;
  }
  deposit(n) {
    this.balance += n;
    return this;
  }
  get score() {
    return this.balance % 1000;
  }
  static make(id) {
    return new this(id, id * 3);
  }
}

class Savings extends Account {
  constructor(id, balance, rate) {
    super(id, balance);
    this.rate = rate;
  }
  deposit(n) {
    return super.deposit(n + this.rate);
  }
  get score() {
    return super.score + this.rate;
  }
}

class Locked extends Savings {
  #fee = 2;
  deposit(n) {
    return super.deposit(n - this.#fee);
  }
}

function classes(rounds) {
  let h = 0;
  for (let r = 0; r < rounds; r++) {
    const a = r % 3 === 0 ? Account.make(r) : r % 3 === 1 ? new Savings(r, r, 5) : new Locked(r, r, 7);
    a.deposit(r % 17).deposit(3);
    h = mix(h, a.score);
  }
  return h;
}

// ---- object destructuring --------------------------------------------------------------
function destructuring(rounds) {
  let h = 0;
  for (let r = 0; r < rounds; r++) {
    const record = {id: r, name: 'n', pos: {x: r % 7, y: r % 11}, extra: r & 3};
    const {id, pos: {x, y}, missing = 5, ...rest} = record;
    h = mix(h, id + x * y + missing + rest.extra);
  }
  return h;
}

// ---- for-of ----------------------------------------------------------------------------
function forOf(rounds) {
  const items = [];
  for (let i = 0; i < 64; i++) items[i] = {v: i, w: (i * 7) % 13};
  let h = 0;
  for (let r = 0; r < rounds; r++) {
    let s = 0;
    for (const item of items) s += item.v * item.w + r;
    h = mix(h, s);
  }
  return h;
}

// ---- spread ----------------------------------------------------------------------------
const sum4 = (a, b, c, d) => a + b + c + d;

function spread(rounds) {
  let h = 0;
  const base = [1, 2, 3];
  for (let r = 0; r < rounds; r++) {
    const more = [...base, r, ...base];
    h = mix(h, sum4(...more) + more.length);
  }
  return h;
}

// ---- arrows and templates --------------------------------------------------------------
function arrows(rounds) {
  let h = 0;
  for (let r = 0; r < rounds; r++) {
    const fns = [];
    for (let i = 0; i < 8; i++) fns[i] = (x) => x * i + r;
    let t = 0;
    for (const f of fns) t = f(t) % 100003;
    const key = `k${r % 10}-${t % 7}`;
    h = mix(h, t + key.length);
  }
  return h;
}

let total = 0;
total = mix(total, classes(60000));
total = mix(total, destructuring(60000));
total = mix(total, forOf(3000));
total = mix(total, spread(60000));
total = mix(total, arrows(30000));
print(total);

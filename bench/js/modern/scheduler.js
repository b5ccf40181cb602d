// Class-based task scheduler (modern form; scheduler.es5.js is its ES5 twin).
//
// A fair-share scheduler runs a changing set of tasks on one CPU: a binary min-heap ordered
// by virtual time picks the next task, which runs one slice; CPU-bound tasks are charged by
// weight and I/O-bound ones wait every few slices; new tasks arrive on a fixed pattern and
// finished ones leave. Tasks are classes with private fields, getters, static counters and
// overridden methods that call super; the heap is a class with a private array. What is
// measured: construction through class hierarchies, method calls through prototypes and
// super, private-field access and getters.
//
// ES2022 classes; deterministic; prints one checksum line (the same as the ES5 twin's).
// bench-skip duk: no ES2015 classes
// bench-skip mujs: no ES2015 classes

const mix = (h, x) => (h * 31 + x) | 0;

class Task {
  static created = 0;
  #remaining;
  constructor(id, priority, work) {
    this.id = id;
    this.priority = priority;
    this.vtime = 0;
    this.ran = 0;
    this.#remaining = work;
    Task.created++;
  }
  get done() {
    return this.#remaining <= 0;
  }
  get remaining() {
    return this.#remaining;
  }
  run(slice) {
    const used = slice < this.#remaining ? slice : this.#remaining;
    this.#remaining -= used;
    this.ran += used;
    return used;
  }
  charge(used) {
    this.vtime += used * (8 - this.priority);
  }
}

class CpuTask extends Task {
  constructor(id, priority, work, weight) {
    super(id, priority, work);
    this.weight = weight;
  }
  run(slice) {
    return super.run(slice) * this.weight;
  }
}

class IoTask extends Task {
  #waits = 0;
  constructor(id, priority, work, period) {
    super(id, priority, work);
    this.period = period;
  }
  run(slice) {
    const used = super.run(slice < 2 ? slice : 2);
    if (this.ran % this.period === 0) this.#waits++;
    return used;
  }
  charge(used) {
    super.charge(used + this.#waits);
  }
  get waits() {
    return this.#waits;
  }
}

class TaskHeap {
  #items = [];
  get size() {
    return this.#items.length;
  }
  static before(a, b) {
    return a.vtime < b.vtime || (a.vtime === b.vtime && a.id < b.id);
  }
  push(task) {
    const items = this.#items;
    let i = items.length;
    items.push(task);
    while (i > 0) {
      const parent = (i - 1) >> 1;
      const p = items[parent];
      if (!TaskHeap.before(task, p)) break;
      items[i] = p;
      i = parent;
    }
    items[i] = task;
  }
  pop() {
    const items = this.#items;
    const top = items[0];
    const last = items.pop();
    const n = items.length;
    if (n > 0) {
      let i = 0;
      for (;;) {
        const l = 2 * i + 1;
        if (l >= n) break;
        const r = l + 1;
        const c = r < n && TaskHeap.before(items[r], items[l]) ? r : l;
        if (!TaskHeap.before(items[c], last)) break;
        items[i] = items[c];
        i = c;
      }
      items[i] = last;
    }
    return top;
  }
}

class Scheduler {
  #heap = new TaskHeap();
  #clock = 0;
  #nextId = 0;
  #finished = 0;
  #hash = 17;
  constructor(slice) {
    this.slice = slice;
  }
  get clock() {
    return this.#clock;
  }
  get finished() {
    return this.#finished;
  }
  get hash() {
    return this.#hash;
  }
  spawn(kind, priority, work, extra) {
    const id = this.#nextId++;
    const task = kind === 0 ? new CpuTask(id, priority, work, extra) : new IoTask(id, priority, work, extra);
    task.vtime = this.#clock;
    this.#heap.push(task);
  }
  step() {
    const task = this.#heap.pop();
    const used = task.run(this.slice);
    task.charge(used);
    this.#clock += used;
    if (task.done) {
      this.#finished++;
      const waits = task instanceof IoTask ? task.waits : 0;
      this.#hash = mix(this.#hash, mix(task.id, task.ran + waits));
    } else {
      this.#heap.push(task);
    }
  }
  get pending() {
    return this.#heap.size;
  }
}

const sched = new Scheduler(3);
let seed = 12345;
const next = (n) => {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
};
for (let i = 0; i < 300; i++) sched.spawn(next(2), next(7), 5 + next(60), 1 + next(4));
for (let t = 0; t < 38000; t++) {
  const before = sched.finished;
  sched.step();
  if (sched.finished !== before) sched.spawn(next(2), next(7), 5 + next(60), 1 + next(4));
}
while (sched.pending > 0) sched.step();
print(`scheduler ${sched.hash} ${sched.finished} ${sched.clock} ${Task.created}`);

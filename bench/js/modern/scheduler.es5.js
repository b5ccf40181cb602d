// Task scheduler, ES5 twin of scheduler.js: the same scheduler written with constructor
// functions and prototypes, the superclass called through `call`, underscored fields in
// place of private ones and methods in place of getters.
//
// ES5 only; deterministic; prints one checksum line (the same as scheduler.js's).

function mix(h, x) {
  return (h * 31 + x) | 0;
}

function Task(id, priority, work) {
  this.id = id;
  this.priority = priority;
  this.vtime = 0;
  this.ran = 0;
  this._remaining = work;
  Task.created++;
}
Task.created = 0;
Task.prototype.isDone = function () {
  return this._remaining <= 0;
};
Task.prototype.run = function (slice) {
  var used = slice < this._remaining ? slice : this._remaining;
  this._remaining -= used;
  this.ran += used;
  return used;
};
Task.prototype.charge = function (used) {
  this.vtime += used * (8 - this.priority);
};
Task.prototype.waitCount = function () {
  return 0;
};

function CpuTask(id, priority, work, weight) {
  Task.call(this, id, priority, work);
  this.weight = weight;
}
CpuTask.prototype = Object.create(Task.prototype);
CpuTask.prototype.constructor = CpuTask;
CpuTask.prototype.run = function (slice) {
  return Task.prototype.run.call(this, slice) * this.weight;
};

function IoTask(id, priority, work, period) {
  Task.call(this, id, priority, work);
  this._waits = 0;
  this.period = period;
}
IoTask.prototype = Object.create(Task.prototype);
IoTask.prototype.constructor = IoTask;
IoTask.prototype.run = function (slice) {
  var used = Task.prototype.run.call(this, slice < 2 ? slice : 2);
  if (this.ran % this.period === 0) this._waits++;
  return used;
};
IoTask.prototype.charge = function (used) {
  Task.prototype.charge.call(this, used + this._waits);
};
IoTask.prototype.waitCount = function () {
  return this._waits;
};

function before(a, b) {
  return a.vtime < b.vtime || (a.vtime === b.vtime && a.id < b.id);
}

function TaskHeap() {
  this._items = [];
}
TaskHeap.prototype.size = function () {
  return this._items.length;
};
TaskHeap.prototype.push = function (task) {
  var items = this._items;
  var i = items.length;
  items.push(task);
  while (i > 0) {
    var parent = (i - 1) >> 1;
    var p = items[parent];
    if (!before(task, p)) break;
    items[i] = p;
    i = parent;
  }
  items[i] = task;
};
TaskHeap.prototype.pop = function () {
  var items = this._items;
  var top = items[0];
  var last = items.pop();
  var n = items.length;
  if (n > 0) {
    var i = 0;
    for (;;) {
      var l = 2 * i + 1;
      if (l >= n) break;
      var r = l + 1;
      var c = r < n && before(items[r], items[l]) ? r : l;
      if (!before(items[c], last)) break;
      items[i] = items[c];
      i = c;
    }
    items[i] = last;
  }
  return top;
};

function Scheduler(slice) {
  this.slice = slice;
  this._heap = new TaskHeap();
  this._clock = 0;
  this._nextId = 0;
  this._finished = 0;
  this._hash = 17;
}
Scheduler.prototype.spawn = function (kind, priority, work, extra) {
  var id = this._nextId++;
  var task = kind === 0 ? new CpuTask(id, priority, work, extra) : new IoTask(id, priority, work, extra);
  task.vtime = this._clock;
  this._heap.push(task);
};
Scheduler.prototype.step = function () {
  var task = this._heap.pop();
  var used = task.run(this.slice);
  task.charge(used);
  this._clock += used;
  if (task.isDone()) {
    this._finished++;
    this._hash = mix(this._hash, mix(task.id, task.ran + task.waitCount()));
  } else {
    this._heap.push(task);
  }
};
Scheduler.prototype.pending = function () {
  return this._heap.size();
};

var sched = new Scheduler(3);
var seed = 12345;
function next(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
}
for (var i = 0; i < 300; i++) sched.spawn(next(2), next(7), 5 + next(60), 1 + next(4));
for (var t = 0; t < 38000; t++) {
  var done0 = sched._finished;
  sched.step();
  if (sched._finished !== done0) sched.spawn(next(2), next(7), 5 + next(60), 1 + next(4));
}
while (sched.pending() > 0) sched.step();
print('scheduler ' + sched._hash + ' ' + sched._finished + ' ' + sched._clock + ' ' + Task.created);

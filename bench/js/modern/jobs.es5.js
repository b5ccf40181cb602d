// Job queue, ES5 twin of jobs.js: the same jobs written in continuation-passing style over
// a small run queue of callbacks drained in a loop, deferred values with callback lists in
// place of promises, a counter in place of Promise.all, and a state object per job in place
// of the async function's suspended frame.
//
// ES5 only; deterministic; prints one checksum line (the same as jobs.js's).

var runQueue = [];
var runHead = 0;
function enqueue(fn, value) {
  runQueue.push(fn, value);
}
function drain() {
  while (runHead < runQueue.length) {
    var fn = runQueue[runHead];
    var value = runQueue[runHead + 1];
    runQueue[runHead] = runQueue[runHead + 1] = undefined;
    runHead += 2;
    fn(value);
    if (runHead > 4096 && runHead * 2 > runQueue.length) {
      runQueue = runQueue.slice(runHead);
      runHead = 0;
    }
  }
}

// A deferred value: settled once, its callbacks queued to run after the current one.
function Deferred() {
  this.state = 0; // 0 pending, 1 fulfilled, 2 rejected
  this.value = undefined;
  this.callbacks = [];
}
Deferred.prototype.settle = function (state, value) {
  if (this.state !== 0) return;
  this.state = state;
  this.value = value;
  var cbs = this.callbacks;
  this.callbacks = null;
  for (var i = 0; i < cbs.length; i++) this._schedule(cbs[i]);
};
Deferred.prototype._schedule = function (cb) {
  var self = this;
  enqueue(function () {
    cb(self.state === 2, self.value);
  }, undefined);
};
Deferred.prototype.then = function (cb) {
  if (this.state === 0) this.callbacks.push(cb);
  else this._schedule(cb);
};

function JobQueue(concurrency) {
  this._pending = [];
  this._head = 0;
  this._running = 0;
  this._concurrency = concurrency;
  this._started = 0;
}
JobQueue.prototype.add = function (job) {
  var d = new Deferred();
  this._pending.push({job: job, done: d});
  this._pump();
  return d;
};
JobQueue.prototype._pump = function () {
  var self = this;
  while (this._running < this._concurrency && this._head < this._pending.length) {
    var entry = this._pending[this._head];
    this._pending[this._head++] = undefined;
    this._running++;
    this._started++;
    this._start(entry);
  }
};
JobQueue.prototype._start = function (entry) {
  var self = this;
  entry.job().then(function (failed, value) {
    entry.done.settle(failed ? 2 : 1, value);
    self._running--;
    self._pump();
  });
};

function step(x, i) {
  var d = new Deferred();
  if ((x & 63) === i) d.settle(2, new RangeError('step ' + i + ' refused ' + x));
  else d.settle(1, (x * 31 + i) | 0);
  return d;
}

function work(id, depth) {
  var result = new Deferred();
  var st = {acc: id, failures: 0, i: 0};
  function next() {
    if (st.i >= depth) {
      result.settle(1, {id: id, acc: st.acc, failures: st.failures});
      return;
    }
    step(st.acc, st.i).then(function (failed, value) {
      if (failed) {
        st.failures++;
        st.acc = (st.acc + value.message.length) | 0;
      } else {
        st.acc = value;
      }
      st.i++;
      next();
    });
  }
  next();
  return result;
}

function all(list, done) {
  var left = list.length;
  var values = [];
  for (var i = 0; i < list.length; i++) {
    (function (k) {
      list[k].then(function (failed, value) {
        values[k] = value;
        if (--left === 0) done(values);
      });
    })(i);
  }
}

var queue = new JobQueue(8);
var results = [];
var failures = 0;

function makeJob(id) {
  return function () {
    return work(id, 4 + (id % 5));
  };
}

function runBatch(batch) {
  if (batch === 300) {
    var h = 0;
    for (var r = 0; r < results.length; r++) h = (h * 31 + results[r]) | 0;
    print('jobs ' + h + ' ' + failures + ' ' + queue._started);
    return;
  }
  var jobs = [];
  for (var j = 0; j < 40; j++) jobs.push(queue.add(makeJob(batch * 40 + j)));
  all(jobs, function (values) {
    for (var k = 0; k < values.length; k++) {
      results[values[k].id] = values[k].acc;
      failures += values[k].failures;
    }
    runBatch(batch + 1);
  });
}

enqueue(function () {
  runBatch(0);
}, undefined);
drain();

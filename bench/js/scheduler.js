// Operating-system scheduler simulation.
//
// A small kernel runs a few dozen simulated processes on one CPU: a multilevel feedback
// queue with per-level time slices and periodic priority boosts, bounded pipes whose
// readers and writers block and are woken, a timer list of sleeping processes, and a
// disk driver process that serves requests after a seek delay. The processes are
// prototype-based objects with polymorphic `tick` methods; packets are recycled through
// a free list, so the steady state allocates little. What is measured: method dispatch,
// property access on small objects and linked-list manipulation.
//
// ES5 only; deterministic; prints one checksum line.

var LEVELS = 4;
var SLICE = [2, 4, 8, 16];
var BOOST_PERIOD = 500;
var TICKS = 170000;

// What a process asks of the kernel after one tick.
var RUN = 0; // keep running
var YIELD = 1; // give up the CPU, stay ready
var BLOCK = 2; // waiting on a pipe or device (the process has queued itself)
var SLEEP = 3; // waiting until `wakeAt`
var EXIT = 4;

function mix(h, x) {
  return (h * 31 + x) | 0;
}

// ---- intrusive FIFO of processes -------------------------------------------------------

function Queue() {
  this.head = null;
  this.tail = null;
  this.size = 0;
}

Queue.prototype.push = function (p) {
  p.next = null;
  if (this.tail === null) this.head = p;
  else this.tail.next = p;
  this.tail = p;
  this.size++;
};

Queue.prototype.shift = function () {
  var p = this.head;
  if (p === null) return null;
  this.head = p.next;
  if (this.head === null) this.tail = null;
  p.next = null;
  this.size--;
  return p;
};

// ---- packets -------------------------------------------------------------------------

function Packet() {
  this.id = 0;
  this.kind = 0;
  this.origin = 0;
  this.words = [0, 0, 0, 0];
  this.link = null;
}

// ---- kernel ----------------------------------------------------------------------------

function Kernel() {
  this.ready = [];
  for (var i = 0; i < LEVELS; i++) this.ready.push(new Queue());
  this.sleepers = null; // linked by `next`, ordered by wakeAt
  this.now = 0;
  this.current = null;
  this.processes = [];
  this.freePackets = null;
  this.packetsMade = 0;
  this.packetSerial = 0;
  this.switches = 0;
  this.idle = 0;
  this.boosts = 0;
  this.exited = 0;
}

Kernel.prototype.spawn = function (p) {
  p.pid = this.processes.length + 1;
  this.processes.push(p);
  this.makeReady(p);
  return p;
};

Kernel.prototype.makeReady = function (p) {
  p.state = 'ready';
  this.ready[p.level].push(p);
};

Kernel.prototype.wake = function (p) {
  // A process woken from a wait was interactive: it goes up one level.
  if (p.level > 0) p.level--;
  p.budget = SLICE[p.level];
  this.makeReady(p);
};

Kernel.prototype.sleep = function (p, ticks) {
  p.state = 'sleeping';
  p.wakeAt = this.now + ticks;
  var prev = null;
  var cur = this.sleepers;
  while (cur !== null && cur.wakeAt <= p.wakeAt) {
    prev = cur;
    cur = cur.next;
  }
  p.next = cur;
  if (prev === null) this.sleepers = p;
  else prev.next = p;
};

Kernel.prototype.wakeSleepers = function () {
  while (this.sleepers !== null && this.sleepers.wakeAt <= this.now) {
    var p = this.sleepers;
    this.sleepers = p.next;
    p.next = null;
    this.wake(p);
  }
};

Kernel.prototype.boost = function () {
  this.boosts++;
  for (var level = 1; level < LEVELS; level++) {
    var q = this.ready[level];
    var p;
    while ((p = q.shift()) !== null) {
      p.level = 0;
      p.budget = SLICE[0];
      this.ready[0].push(p);
    }
  }
};

Kernel.prototype.pick = function () {
  for (var level = 0; level < LEVELS; level++) {
    var p = this.ready[level].shift();
    if (p !== null) return p;
  }
  return null;
};

Kernel.prototype.allocPacket = function () {
  var pk = this.freePackets;
  if (pk === null) {
    this.packetsMade++;
    pk = new Packet();
  } else {
    this.freePackets = pk.link;
    pk.link = null;
  }
  pk.id = ++this.packetSerial;
  return pk;
};

Kernel.prototype.freePacket = function (pk) {
  pk.link = this.freePackets;
  this.freePackets = pk;
};

Kernel.prototype.run = function (ticks) {
  var p = null;
  while (this.now < ticks) {
    this.now++;
    this.wakeSleepers();
    if (this.now % BOOST_PERIOD === 0) this.boost();
    if (p === null) {
      p = this.pick();
      if (p === null) {
        this.idle++;
        continue;
      }
      this.switches++;
      p.state = 'running';
      if (p.budget <= 0) p.budget = SLICE[p.level];
    }
    this.current = p;
    var action = p.tick(this);
    p.cpu++;
    if (action === RUN) {
      if (--p.budget > 0) continue;
      // Used its whole slice: a CPU-bound process sinks one level.
      if (p.level < LEVELS - 1) p.level++;
      p.budget = SLICE[p.level];
      this.makeReady(p);
    } else if (action === YIELD) {
      this.makeReady(p);
    } else if (action === SLEEP) {
      this.sleep(p, p.sleepFor);
    } else if (action === EXIT) {
      p.state = 'done';
      this.exited++;
    }
    // BLOCK: the process is already on a wait queue.
    p = null;
  }
};

// ---- pipes -----------------------------------------------------------------------------

function Pipe(capacity) {
  this.buffer = [];
  for (var i = 0; i < capacity; i++) this.buffer.push(null);
  this.capacity = capacity;
  this.start = 0;
  this.count = 0;
  this.readers = new Queue();
  this.writers = new Queue();
  this.transferred = 0;
}

// Returns true when the packet was taken; otherwise the writer is queued and must block.
Pipe.prototype.send = function (k, p, pk) {
  if (this.count === this.capacity) {
    p.state = 'blocked';
    p.pending = pk;
    this.writers.push(p);
    return false;
  }
  this.buffer[(this.start + this.count) % this.capacity] = pk;
  this.count++;
  this.transferred++;
  var r = this.readers.shift();
  if (r !== null) k.wake(r);
  return true;
};

// Returns a packet, or null after queuing the reader.
Pipe.prototype.receive = function (k, p) {
  if (this.count === 0) {
    p.state = 'blocked';
    this.readers.push(p);
    return null;
  }
  var pk = this.buffer[this.start];
  this.buffer[this.start] = null;
  this.start = (this.start + 1) % this.capacity;
  this.count--;
  var w = this.writers.shift();
  if (w !== null) {
    // The blocked writer's packet goes in now, in its turn.
    this.buffer[(this.start + this.count) % this.capacity] = w.pending;
    this.count++;
    this.transferred++;
    w.pending = null;
    k.wake(w);
  }
  return pk;
};

// ---- processes -------------------------------------------------------------------------

function Process(name) {
  this.name = name;
  this.pid = 0;
  this.level = 0;
  this.budget = SLICE[0];
  this.state = 'new';
  this.next = null;
  this.wakeAt = 0;
  this.sleepFor = 0;
  this.cpu = 0;
  this.pending = null;
  this.hash = 0;
}

Process.prototype.tick = function (k) {
  return EXIT;
};

Process.prototype.signature = function () {
  return mix(mix(mix(this.pid, this.cpu), this.level), this.hash);
};

function inherit(Child, Parent) {
  Child.prototype = Object.create(Parent.prototype);
  Child.prototype.constructor = Child;
}

// Burns CPU on a hash chain, now and then reports to a pipe and naps.
function Cruncher(name, pipe, burst, seed) {
  Process.call(this, name);
  this.pipe = pipe;
  this.burst = burst;
  this.left = burst;
  this.acc = seed;
  this.reports = 0;
}
inherit(Cruncher, Process);

Cruncher.prototype.tick = function (k) {
  var a = this.acc;
  for (var i = 0; i < 4; i++) a = (a ^ (a << 5) ^ (a >>> 3) ^ i) | 0;
  this.acc = a;
  if (--this.left > 0) return RUN;
  this.left = this.burst;
  var pk = k.allocPacket();
  pk.kind = 1;
  pk.origin = this.pid;
  pk.words[0] = a & 0xffff;
  pk.words[1] = a >>> 16;
  pk.words[2] = this.reports++;
  pk.words[3] = k.now & 0xff;
  this.hash = mix(this.hash, a & 0xff);
  if (!this.pipe.send(k, this, pk)) return BLOCK;
  this.sleepFor = 1 + (a & 7);
  return SLEEP;
};

// Produces numbered packets as fast as its pipe takes them.
function Producer(name, pipe, limit) {
  Process.call(this, name);
  this.pipe = pipe;
  this.limit = limit;
  this.made = 0;
}
inherit(Producer, Process);

Producer.prototype.tick = function (k) {
  if (this.made === this.limit) return EXIT;
  var pk = k.allocPacket();
  pk.kind = 2;
  pk.origin = this.pid;
  var n = this.made++;
  pk.words[0] = n;
  pk.words[1] = (n * 7) & 1023;
  pk.words[2] = this.pid;
  pk.words[3] = (n ^ this.pid) & 255;
  this.hash = mix(this.hash, n & 15);
  if (!this.pipe.send(k, this, pk)) return BLOCK;
  return (n & 3) === 3 ? YIELD : RUN;
};

// Folds every packet into its hash; every few packets it writes a block to disk and
// waits for the write to complete.
function Consumer(name, pipe, disk, every) {
  Process.call(this, name);
  this.pipe = pipe;
  this.disk = disk;
  this.every = every;
  this.seen = 0;
  this.waitingDisk = false;
  this.lastWrite = 0;
}
inherit(Consumer, Process);

Consumer.prototype.tick = function (k) {
  if (this.waitingDisk) {
    this.waitingDisk = false;
    this.hash = mix(this.hash, this.lastWrite);
  }
  var pk = this.pipe.receive(k, this);
  if (pk === null) return BLOCK;
  var w = pk.words;
  this.hash = mix(this.hash, (w[0] + w[1] * 3 + w[2] * 5 + w[3] * 7 + pk.kind) | 0);
  k.freePacket(pk);
  if (++this.seen % this.every === 0) {
    this.waitingDisk = true;
    this.disk.request(k, this, this.seen & 255);
    return BLOCK;
  }
  return RUN;
};

// A disk with a moving head: requests are served in arrival order; each costs a seek
// proportional to the head travel, spent asleep.
function DiskDriver(name) {
  Process.call(this, name);
  this.queue = new Queue();
  this.waiting = false;
  this.head = 0;
  this.active = null;
  this.served = 0;
}
inherit(DiskDriver, Process);

DiskDriver.prototype.request = function (k, p, track) {
  p.state = 'blocked';
  p.track = track;
  this.queue.push(p);
  if (this.waiting) {
    this.waiting = false;
    k.wake(this);
  }
};

DiskDriver.prototype.tick = function (k) {
  if (this.active !== null) {
    var done = this.active;
    this.active = null;
    this.served++;
    done.lastWrite = mix(this.head, this.served);
    this.hash = mix(this.hash, done.pid);
    k.wake(done);
    return YIELD;
  }
  var p = this.queue.shift();
  if (p === null) {
    this.waiting = true;
    this.state = 'blocked';
    return BLOCK;
  }
  var travel = p.track - this.head;
  if (travel < 0) travel = -travel;
  this.head = p.track;
  this.active = p;
  this.sleepFor = 1 + (travel >> 4);
  return SLEEP;
};

// Wakes up periodically and looks at the whole process table, as a monitor would.
function Monitor(name, period) {
  Process.call(this, name);
  this.period = period;
  this.rounds = 0;
}
inherit(Monitor, Process);

Monitor.prototype.tick = function (k) {
  this.rounds++;
  var sum = 0;
  var ps = k.processes;
  for (var i = 0; i < ps.length; i++) {
    var p = ps[i];
    sum = mix(sum, p.level + (p.state === 'ready' ? 16 : p.state === 'blocked' ? 32 : 0));
  }
  this.hash = mix(this.hash, sum);
  this.sleepFor = this.period;
  return SLEEP;
};

// ---- the run ---------------------------------------------------------------------------

function simulate() {
  var k = new Kernel();
  var disk = new DiskDriver('disk');
  k.spawn(disk);
  var pipes = [];
  for (var i = 0; i < 4; i++) pipes.push(new Pipe(4 + i * 2));
  for (i = 0; i < 8; i++) k.spawn(new Cruncher('crunch' + i, pipes[i & 3], 3 + i * 2, 17 + i * 101));
  for (i = 0; i < 6; i++) k.spawn(new Producer('produce' + i, pipes[i & 3], 2500 + i * 700));
  for (i = 0; i < 4; i++) k.spawn(new Consumer('consume' + i, pipes[i], disk, 5 + i));
  k.spawn(new Monitor('monitor', 97));
  k.run(TICKS);

  var h = 0;
  for (i = 0; i < k.processes.length; i++) h = mix(h, k.processes[i].signature());
  for (i = 0; i < pipes.length; i++) h = mix(h, pipes[i].transferred);
  h = mix(h, k.switches);
  h = mix(h, k.idle);
  h = mix(h, k.boosts);
  h = mix(h, k.exited);
  h = mix(h, k.packetsMade);
  h = mix(h, disk.served);
  return h >>> 0;
}

print('scheduler ' + simulate());

// Event emitter, ES5 twin of events.js: the same emitter and store with constructor
// functions, listener lists in an object keyed by event name, unsubscribe functions made
// with function expressions, and apply over `arguments` in place of rest and spread.
//
// ES5 only; deterministic; prints one checksum line (the same as events.js's).

function Emitter() {
  this._listeners = {};
  this._emitted = 0;
}
Emitter.prototype.on = function (name, fn) {
  var list = this._listeners['$' + name];
  if (list === undefined) this._listeners['$' + name] = list = [];
  list.push(fn);
  var self = this;
  return function () {
    self.off(name, fn);
  };
};
Emitter.prototype.once = function (name, fn) {
  var off = this.on(name, function () {
    off();
    fn.apply(undefined, arguments);
  });
  return off;
};
Emitter.prototype.off = function (name, fn) {
  var list = this._listeners['$' + name];
  if (list === undefined) return;
  var i = list.indexOf(fn);
  if (i >= 0) list.splice(i, 1);
};
Emitter.prototype.emit = function (name) {
  var list = this._listeners['$' + name];
  if (list === undefined || list.length === 0) return 0;
  this._emitted++;
  var args = Array.prototype.slice.call(arguments, 1);
  var copy = list.slice();
  for (var i = 0; i < copy.length; i++) copy[i].apply(undefined, args);
  return list.length;
};
Emitter.prototype.listenerCount = function (name) {
  var list = this._listeners['$' + name];
  return list === undefined ? 0 : list.length;
};

function makeCounter(emitter, name, weight) {
  var count = 0;
  var total = 0;
  var off = emitter.on(name, function (amount, source) {
    count++;
    total = (total + amount * weight + source.length) | 0;
  });
  return {
    off: off,
    read: function () {
      return (count * 7 + total) | 0;
    }
  };
}

var emitter = new Emitter();
var EVENTS = ['add', 'remove', 'update', 'flush', 'tick'];
var seed = 2718;
function rand(n) {
  seed = (seed * 1103515245 + 12345) & 0x7fffffff;
  return seed % n;
}

var state = {items: 0, updates: 0, flushes: 0};
emitter.on('add', function (n) {
  state.items += n;
});
emitter.on('remove', function (n) {
  state.items -= n;
});
emitter.on('update', function (n, source) {
  state.updates += n + (arguments.length > 2 ? arguments.length - 2 : 0);
});

var counters = [];
for (var i = 0; i < 12; i++) counters.push(makeCounter(emitter, EVENTS[i % EVENTS.length], i + 1));

var h = 0;
var onceFired = 0;
var SOURCES = ['ui', 'net', 'disk', 'timer'];
function onFlush(n) {
  onceFired += n;
  state.flushes++;
}
for (var round = 0; round < 100000; round++) {
  var name = EVENTS[rand(EVENTS.length)];
  var source = SOURCES[round & 3];
  if (round % 50 === 0) emitter.once('flush', onFlush);
  if (round % 400 === 0) {
    var slot = rand(counters.length);
    var old = counters[slot];
    h = (h * 31 + old.read()) | 0;
    old.off();
    counters[slot] = makeCounter(emitter, EVENTS[rand(EVENTS.length)], slot + 1);
  }
  var delivered = name === 'update' ? emitter.emit(name, 1 + rand(5), source, round, 'x') : emitter.emit(name, 1 + rand(5), source);
  h = (h * 31 + delivered) | 0;
}
for (var c = 0; c < counters.length; c++) h = (h * 31 + counters[c].read()) | 0;
h = (h * 31 + state.items + state.updates * 3 + state.flushes * 5 + onceFired) | 0;
print('events ' + h + ' ' + emitter._emitted + ' ' + emitter.listenerCount('flush'));

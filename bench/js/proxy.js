// Property reads and writes through a proxy.
//
// A record object sits behind a proxy whose get and set traps forward with Reflect.get and
// Reflect.set (receiver included), the way logging and validation wrappers are written.
// The loop reads and writes a few fields per turn. What is measured: the trap lookup on
// the handler, the trap calls, Reflect's forwarding and, for writes, the definition on
// the receiver that Reflect.set makes through the proxy.
// ES2015 (Proxy, Reflect); deterministic; prints one checksum line.
// bench-skip mujs: no Proxy or Reflect
// bench-skip duk: Reflect.get and Reflect.set with a receiver are unsupported

var TURNS = 150000;

var handler = {
  get: function (target, key, receiver) {
    return Reflect.get(target, key, receiver);
  },
  set: function (target, key, value, receiver) {
    return Reflect.set(target, key, value, receiver);
  }
};

var record = { a: 0, b: 1, c: 2, d: 3 };
var p = new Proxy(record, handler);
var sum = 0;
for (var i = 0; i < TURNS; i++) {
  p.a = (p.b + i) & 65535;
  p.c = (p.a + p.d) & 1023;
  p.d = p.c ^ (i & 7);
  sum = (sum + p.c + p.d) | 0;
}
print(sum + " " + record.a + " " + record.c + " " + record.d);

// result: true|2020-01-01|2020-01-02|true|1970-01-01T00:00:00.000Z
// Subclasses of the Temporal classes and of Date construct through super(); methods that make
// new values make them with the base class's prototype.
class D extends Temporal.PlainDate {
  tomorrow() { return this.add({ days: 1 }); }
}
class W extends Date {}
var d = new D(2020, 1, 1);
var w = new W(0);
(d instanceof D) + "|" + d.toString() + "|" + d.tomorrow().toString() + "|" + (d.tomorrow() instanceof D === false) +
  "|" + w.toISOString();

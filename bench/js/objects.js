// ES5 object workload: 10,000 objects per pass, 20 passes, through Object.create,
// defineProperty, keys, getOwnPropertyNames, getOwnPropertyDescriptor, hasOwnProperty
// and freeze. Prints one checksum.
var N = 10000, PASSES = 20;
var proto = { kind: 1 };
var checksum = 0;
for (var pass = 0; pass < PASSES; pass++) {
  var objs = [];
  for (var i = 0; i < N; i++) {
    var o = Object.create(proto);
    o.a = i;
    o.b = pass;
    o.c = i % 7;
    Object.defineProperty(o, "d", { value: i + pass, enumerable: false, writable: false,
                                    configurable: true });
    objs[i] = o;
  }
  for (var j = 0; j < N; j++) {
    var x = objs[j];
    checksum += Object.keys(x).length * 3 + Object.getOwnPropertyNames(x).length;
    var d = Object.getOwnPropertyDescriptor(x, "d");
    checksum += d.value % 13 + (d.writable ? 1 : 0);
    if (x.hasOwnProperty("a")) checksum += 1;
    if (x.hasOwnProperty("kind")) checksum += 100;
    if (j % 10 === 0) {
      Object.freeze(x);
      checksum += Object.getOwnPropertyDescriptor(x, "a").writable ? 0 : 2;
    }
  }
  checksum = checksum % 1000000007;
}
print(checksum);

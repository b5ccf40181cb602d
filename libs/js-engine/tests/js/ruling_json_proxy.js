// result: {"a":1};[1,2];{"b":[true]}
// JSON.stringify reads keys and values through proxy traps, tells arrays with IsArray and
// reads a proxied array's length with Get.
let r = "";
r += JSON.stringify(new Proxy({ a: 1 }, {})) + ";";
r += JSON.stringify(new Proxy([1, 2], {})) + ";";
r += JSON.stringify({ b: new Proxy([true], {}) });
r;

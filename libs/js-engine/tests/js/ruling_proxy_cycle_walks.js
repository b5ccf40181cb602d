// result: false|a
// instanceof and the for-in key walk stop after 100,000 links on a prototype cycle that
// runs through a proxy, instead of looping forever.
var a = { a: 1 };
var p = new Proxy(a, {});
Object.setPrototypeOf(a, p);
function F() {}
var keys = "";
for (var k in p) keys += k;
(a instanceof F) + "|" + keys;

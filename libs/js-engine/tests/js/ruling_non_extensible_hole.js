// result: false,2
// Writing a hole of a non-extensible array is refused.
var a = [, 2];
Object.preventExtensions(a);
a[0] = 1;
(0 in a) + "," + a.length;

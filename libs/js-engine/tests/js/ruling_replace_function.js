// result: aBc|a14a34|undefined|xbc
// A function replace value with a string search value is called with (matched, position,
// S) and `this` undefined; ToString of its result replaces the match.
let r = 'abc'.replace('b', function (m) { return m.toUpperCase(); });
r += '|' + 'abab'.replaceAll('b', function (m, p, s) { return p + '' + s.length; });
r += '|' + 'abc'.replace('b', function () { 'use strict'; return typeof this; }).slice(1, -1);
r += '|' + 'abc'.replace('a', function () { return { toString: function () { return 'x'; } }; });
r;

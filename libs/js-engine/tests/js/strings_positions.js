// result: 3|😀|128512|128512|b|😀|2||a||NaN|ef|cde|bcd|ab|de|3|0|3|0|true|true|false|2
// Positions, lengths and searches count code points.
let s = 'a😀b';
[s.length, s.charAt(1), s.charCodeAt(1), s.codePointAt(1), s.at(-1), s.slice(1, 2),
 s.indexOf('b'), 'abc'.at(3), 'abc'.at(NaN), 'abc'.charAt(-1), 'abc'.charCodeAt(3),
 'abcdef'.slice(-2), 'abcdef'.slice(2, -1), 'abcdef'.substring(4, 1),
 'abcdef'.substring(NaN, 2), 'abcdef'.substr(-3, 2), 'abc'.indexOf('', 10),
 'abcabc'.lastIndexOf('abc', 2), 'abcabc'.lastIndexOf('abc', NaN), 'abc'.lastIndexOf('', -5),
 'abc'.includes('', 99), 'abc'.startsWith('c', 2), 'abc'.endsWith('c', -1),
 String.prototype.charAt.call(123, 1)].join('|');

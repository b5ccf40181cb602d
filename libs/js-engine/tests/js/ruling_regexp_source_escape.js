// result: (?:)
// console: "a\\/b" /a\/b/ true true
// console: "a\\/b" /a\/b/ true true
// console: "[/]" /[/]/ true true
// console: "[\\/]" /[\/]/ true true
// console: "[^/]*\\/" /[^/]*\// true true
// console: "\\[\\/" /\[\// true true
// console: "[\\]/]\\/" /[\]/]\// true true
// console: "a\\\\\\/b" /a\\\/b/ true true
// console: "\\/\\/" /\/\// true true
// console: "\\n" /\n/ true true
// console: "\\r" /\r/ true true
// console: "\\u2028" /\u2028/ true true
// console: "\\u2029" /\u2029/ true true
// console: "x\\ny" /x\ny/ true true
// console: "[\\n\\r]" /[\n\r]/ true true
// console: "\\u2028" /\u2028/ true true
// console: "(?:)" /(?:)/ true true
// console: "(?:)" /(?:)/ true true
// console: "é\\/ü" /é\/ü/ true true
// console: "\\u2028" /\u2028/ true true
// console: /a\/b\n/gi [\/]\/
// console: /\//
// `source` is the text between the slashes of a literal that reads back as the same
// pattern: `/` outside a class and line terminators are escaped, what is already escaped
// stays, and an empty pattern is `(?:)`.
const patterns = ['a/b', 'a\\/b', '[/]', '[\\/]', '[^/]*/', '\\[/', '[\\]/]/', 'a\\\\/b', '//',
                  '\n', '\r', '\u2028', '\u2029', 'x\\\ny', '[\n\r]', '\\\u2028', '', '(?:)',
                  'é/ü', '\\u2028'];
for (const p of patterns) {
  const r = new RegExp(p);
  const again = new RegExp(r.source);
  console.log(JSON.stringify(r.source), String(r), again.source === r.source,
              again.test(p) === r.test(p));
}
console.log(String(new RegExp('a/b\n', 'gi')), new RegExp('[\\/]/', 'v').source);
console.log(new RegExp('/'));
RegExp.prototype.source;

// result: String.prototype.at called on null or undefined|String.prototype.includes argument must not be a RegExp|Invalid count value|Invalid string length|Invalid code point 1.5|String.prototype.trimStart called on null or undefined|String.prototype.valueOf called on a non-string value|String.prototype.replaceAll called with a non-global RegExp|RegExp.escape requires a string argument
// The error texts of the String and RegExp natives.
let out = [];
function t(f) {
  try { f(); out.push('no error'); } catch (e) { out.push(e.message); }
}
t(function () { String.prototype.at.call(null, 0); });
t(function () { 'abc'.includes(/b/); });
t(function () { 'ab'.repeat(-1); });
t(function () { 'a'.repeat(16777217); });
t(function () { String.fromCodePoint(1.5); });
t(function () { String.prototype.trimLeft.call(null); });
t(function () { String.prototype.valueOf.call({}); });
t(function () { 'a'.replaceAll(/a/, 'b'); });
t(function () { RegExp.escape(1); });
out.join('|');

// Shortcuts of the string natives against what the general conversions give: positions
// of charAt and charCodeAt, indexing of non-ASCII text near the last index read, scalar
// counts of new text, and integer digits in other radixes.

#include <gtest/gtest.h>

#include <string>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"
#include "switched_runs.h"

namespace fenk_js_engine::interpreter {
namespace {

std::string run(const std::string& source) { return run_fresh(source); }

struct Case {
  const char* source;
  const char* want;
};

void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(run(c.source), c.want) << c.source;
}

TEST(StringShortcuts, PositionsTheConversionsWouldChange) {
  // Integral Number positions inside a string take the shortcut; every other receiver and
  // position goes through the conversions.
  check({
      {"var s = 'a\u00e9b'; [s.charAt(1), s.charCodeAt(1), s.charAt(2), s.charCodeAt(0)].join()",
       "\u00e9,233,b,97"},
      {"var s = 'abc'; [s.charAt(1.7), s.charCodeAt(1.2), s.charAt(-0), s.charCodeAt(-0.5),"
       " s.charAt(NaN), s.charCodeAt(NaN)].join()",
       "b,98,a,97,a,97"},
      {"var s = 'abc'; [s.charAt(-1), s.charCodeAt(-1), s.charAt(3), s.charCodeAt(3),"
       " s.charAt(Infinity), s.charCodeAt(-Infinity), s.charAt(4294967296)].join('|')",
       "|NaN||NaN||NaN|"},
      {"var s = 'abc'; [s.charAt('2'), s.charCodeAt('1'), s.charAt(), s.charCodeAt(true),"
       " s.charAt(null), s.charAt({ valueOf: function () { return 2; } })].join()",
       "c,98,a,98,a,c"},
      {"[String.prototype.charAt.call(12345, 3), String.prototype.charCodeAt.call(true, 0),"
       " new String('xy').charAt(1), Object('\u00e9').charCodeAt(0)].join()",
       "4,116,y,233"},
      {"try { String.prototype.charCodeAt.call(null, 0) } catch (e) { e.constructor.name }",
       "TypeError"},
      {"'\\u{1F600}x'.charCodeAt(0) + ',' + '\\u{1F600}x'.charAt(1)", "128512,x"},
  });
}

TEST(StringShortcuts, ScalarCountsOfNewText) {
  // Texts of every length around the eight-byte groups, with multi-byte scalars astride
  // the group boundaries.
  check({
      {"var out = []; for (var n = 0; n < 20; n++) { var s = 'ab\u00e9\u4e2d\\u{1F600}'"
       ".repeat(n).slice(0, n); out.push(s.length === n, (s + 'x').length); }"
       "out.join()",
       "true,1,true,2,true,3,true,4,true,5,true,6,true,7,true,8,true,9,true,10,true,11,true,"
       "12,true,13,true,14,true,15,true,16,true,17,true,18,true,19,true,20"},
      {"['\u4e2d\u4e2d\u4e2d\u00e9'.length, ('x' + '\\u{1F600}'.repeat(9)).length,"
       " 'caf\u00e9 cr\u00e8me br\u00fbl\u00e9e'.toUpperCase().length].join()",
       "4,10,17"},
  });
}

TEST(StringShortcuts, IntegerDigitsInOtherRadixes) {
  check({
      {"[(255).toString(16), (-255).toString(2), (0).toString(36), (-0).toString(7),"
       " (4294967295).toString(36), (4294967296).toString(16), (35).toString(36)].join()",
       "ff,-11111111,0,0,1z141z3,100000000,z"},
      {"[(2.5).toString(2), (-0.5).toString(16), (9007199254740991).toString(36),"
       " (4294967296.5).toString(2), (NaN).toString(2), (-Infinity).toString(16)].join()",
       "10.1,-0.8,2gosa7pa2gv,100000000000000000000000000000000.1,NaN,-Infinity"},
      {"var bad = 0; for (var v = 1; v < 4294967296; v = v * 3 + 1) for (var r = 2; r <= 36; r++)"
       " if (parseInt(v.toString(r), r) !== v || parseInt((-v).toString(r), r) !== -v) bad++;"
       "bad",
       "0"},
  });
}

TEST(StringShortcuts, IndexingNearTheLastIndexOfNonAsciiText) {
  // Forward and backward scans, jumps across the sparse index, and strings grown in place
  // after an index was read: each code matches the one a fresh string gives.
  check({
      {"var s = ''; for (var i = 0; i < 150; i++) s += i % 7 ? 'a' : '\\u00e9';"
       "var f = 0, b = 0; for (i = 0; i < s.length; i++) f = (f * 31 + s.charCodeAt(i)) | 0;"
       "for (i = s.length - 1; i >= 0; i--) b = (b * 31 + s.charCodeAt(s.length - 1 - i)) | 0;"
       "[f === b, s.charCodeAt(140), s.charCodeAt(3), s.charCodeAt(149), s.charAt(70),"
       " s.charCodeAt(64), s.charCodeAt(63), s.charCodeAt(128)].join()",
       "true,233,97,97,\u00e9,97,233,97"},
      {"var s = 'x\\u00e9y'; var a = s.charCodeAt(2); s += '\\u00e8z'; var t = s;"
       "[a, s.charCodeAt(3), s.charCodeAt(4), s.charAt(1), t.substring(1, 4), s.length].join()",
       "121,232,122,\u00e9,\u00e9y\u00e8,5"},
      {"var s = '\\u00e9'.repeat(200) + 'abc'; var r = '';"
       "for (var i = 202; i >= 195; i--) r += s.charAt(i);"
       "r + s.indexOf('b', 130) + s.slice(199, 201) + s.charCodeAt(0)",
       "cba\u00e9\u00e9\u00e9\u00e9\u00e9201\u00e9a233"},
  });
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

// The String and RegExp natives called as the realm installs them: each row names a
// registered path, the receiver and the arguments, and the result or the error text.
// Paths that still reach a name of a later part skip (see test_support.h).

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "builtins/string/text.h"
#include "fenk_js_engine/interpreter.h"
#include "realm/realm.h"
#include "test_support.h"
#include "value/js_string.h"

namespace fenk_js_engine::interpreter {
namespace {

// A value in a table row.
struct V {
  // Undef is the default kind, so a value-initialized V stands for undefined. That is what U
  // relies on.
  enum class K { Undef, Null, Bool, Num, Str } k = K::Undef;
  // Holds the number for Num and the truth value for Bool, where anything other than 0 is true.
  // The other kinds leave it unread.
  double d = 0;
  std::string s;
  // Rows are built before run_rows has an interpreter, so a V only describes a value. make turns
  // it into a JsValue later, and needs the interpreter because strings are created through it.
  JsValue make(Interpreter& in) const {
    switch (k) {
      case K::Undef:
        return JsValue();
      case K::Null:
        return JsValue::null();
      case K::Bool:
        return JsValue::boolean(d != 0);
      case K::Num:
        return JsValue::number(d);
      case K::Str:
        return in.make_string(s);
    }
    // The switch above returns for each enumerator; this return covers a k outside the enum and
    // keeps the function from falling off its end.
    return JsValue();
  }
};
V S(std::string s) { return V{V::K::Str, 0, std::move(s)}; }
V N(double d) { return V{V::K::Num, d, {}}; }
const V U{};
const V Null{V::K::Null, 0, {}};
V B(bool b) { return V{V::K::Bool, b ? 1.0 : 0.0, {}}; }

std::string describe(Interpreter& in, const JsResult<JsValue>& r);

// Flattens a value to text for comparison. Strings come out raw and arrays recurse as "[a,b]",
// with no quotes around string elements. An array holding one empty string therefore prints "[]",
// the same as an empty array, so a test that must tell them apart has to look at the element
// count.
std::string describe_value(Interpreter& in, const JsValue& v) {
  if (v.is_string()) return std::string(v.as_string());
  if (v.is_object() && in.heap.obj(v.as_object()).is_array()) {
    std::string out = "[";
    const auto& els = in.heap.obj(v.as_object()).side()->elements;
    for (size_t i = 0; i < els.size(); ++i) {
      if (i) out += ",";
      out += describe_value(in, els[i]);
    }
    return out + "]";
  }
  // Other values, including objects that are not arrays, use the engine's own conversion, so
  // undefined prints "undefined" and the number 2 prints "2".
  return v.to_js_string();
}

// Puts a success or a failure into one string, so a table row can expect either in the same
// column. Native errors read as name, colon, message, for example "RangeError: Invalid count
// value". Fatal and script syntax errors get prefixes of their own, so they cannot pass for a
// native SyntaxError.
std::string describe(Interpreter& in, const JsResult<JsValue>& r) {
  if (r) return describe_value(in, *r);
  const JsError& e = r.error();
  if (e.is_fatal()) return "Fatal: " + e.message();
  if (e.is_syntax()) return "Syntax: " + e.message();
  // A value thrown by a script has no native kind to name, so it is caught before the
  // native_error_name line and its content is not shown.
  if (e.is_thrown_value()) return "thrown value";
  return std::string(error::native_error_name(e.native_kind())) + ": " + e.message();
}

// Finds the function by its registered path and calls it with an explicit receiver, without
// running any script source. Accessors are reached the same way, through paths such as "get
// RegExp.prototype.source".
JsResult<JsValue> call(Interpreter& in, std::string_view path, const JsValue& this_value,
                       const std::vector<JsValue>& args) {
  auto f = realm::resolve_function(in, path);
  EXPECT_TRUE(f) << path;
  // EXPECT_TRUE has already recorded the failure but does not stop the test, so this return avoids
  // dereferencing an empty result. The caller sees undefined.
  if (!f) return JsValue();
  return in.call_function(*f, this_value, args);
}

// One table line. A row that leaves args empty passes no arguments at all, which differs from
// passing U: fromCodePoint() gives "", while fromCodePoint(undefined) is a RangeError.
struct Row {
  const char* path;
  V this_value;
  std::vector<V> args;
  std::string expected;
};

// Runs the rows in order on a single interpreter, so a row must not depend on a fresh realm or
// leave behind a change that a later row would notice.
void run_rows(const std::vector<Row>& rows) {
  Interpreter in;
  in.begin_run();
  for (const Row& row : rows) {
    std::vector<JsValue> args;
    for (const V& a : row.args) args.push_back(a.make(in));
    auto r = call(in, row.path, row.this_value.make(in), args);
    // A result that testing::blocked recognizes is recorded as a failure with its own message, and
    // the loop goes on so that the remaining rows still run. Its text is not compared with
    // row.expected.
    if (testing::blocked(r)) {
      ADD_FAILURE() << row.path << " reached an unbuilt name: " << r.error().message();
      continue;
    }
    // The label prints only the string field of the receiver, so a row with a numeric, null or
    // undefined receiver shows nothing after "on".
    EXPECT_EQ(describe(in, r), row.expected) << row.path << " on " << row.this_value.s;
  }
}

// Four bytes in UTF-8 and one code point, which makes it useful for telling byte, UTF-16 and
// code-point counting apart.
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600
// Six bytes but three code points, so "b" is at position 2. Counting bytes would put it at 5, and
// counting UTF-16 units at 3.
const std::string kAEmojiB = "a" + kEmoji + "b";

// fromCharCode reduces finite numbers to 16 bits: 65601 is 65536 + 65 and gives "A", 0x1F600
// becomes U+F600, and -1 becomes U+FFFF. A surrogate turns into U+FFFD by itself, so the pair
// 0xD83D, 0xDE00 gives two replacement characters and not one emoji.
TEST(StringBuiltins, ConstructorAndStatics) {
  // Results holding a NUL are written as std::string(1, '\0'), because a "\0" literal converted to
  // std::string would end at the NUL and be empty. fromCodePoint rejects fractions, NaN and values
  // outside 0 to 0x10FFFF, with the number in the message, yet it accepts -0 and null as 0.
  run_rows({
      {"String", U, {}, ""},
      {"String", U, {N(1.5)}, "1.5"},
      {"String", U, {Null}, "null"},
      {"String.fromCharCode", U, {N(65), N(0x1F600)}, "A\xEF\x98\x80"},
      {"String.fromCharCode", U, {N(0xD83D), N(0xDE00)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"String.fromCharCode", U, {S("65")}, "A"},
      {"String.fromCharCode", U, {N(-1)}, "\xEF\xBF\xBF"},
      {"String.fromCharCode", U, {N(INFINITY)}, "\xEF\xBF\xBF"},
      {"String.fromCharCode", U, {N(-INFINITY)}, std::string(1, '\0')},
      {"String.fromCharCode", U, {N(65601)}, "A"},
      {"String.fromCharCode", U, {}, ""},
      {"String.fromCodePoint", U, {N(0x1F600)}, kEmoji},
      {"String.fromCodePoint", U, {N(0xD800)}, "\xEF\xBF\xBD"},
      {"String.fromCodePoint", U, {N(-0.0)}, std::string(1, '\0')},
      {"String.fromCodePoint", U, {Null}, std::string(1, '\0')},
      {"String.fromCodePoint", U, {N(1.5)}, "RangeError: Invalid code point 1.5"},
      {"String.fromCodePoint", U, {U}, "RangeError: Invalid code point NaN"},
      {"String.fromCodePoint", U, {}, ""},
      {"String.fromCodePoint", U, {N(0x110000)}, "RangeError: Invalid code point 1114112"},
      {"String.fromCodePoint", U, {N(INFINITY)}, "RangeError: Invalid code point Infinity"},
      {"String.fromCodePoint", U, {N(-1)}, "RangeError: Invalid code point -1"},
      {"String.prototype.toString", S("x"), {}, "x"},
      {"String.prototype.valueOf",
       N(1),
       {},
       "TypeError: String.prototype.valueOf called on a non-string value"},
      {"String.prototype.toString",
       U,
       {},
       "TypeError: String.prototype.toString called on a non-string value"},
  });
}

// Indexes are truncated toward zero first, so at(-0.5) reads position 0, and NaN counts as 0
// there. An index outside the string then gives a different answer per method: undefined from at
// and codePointAt, "" from charAt, NaN from charCodeAt.
TEST(StringBuiltins, PositionsCountCodePoints) {
  // The slicing methods treat odd bounds differently. On "abcdef", slice(2, -1) counts the end
  // back from 6 and takes 2 to 5, "cde"; slice(4, 2) is empty, while substring(4, 1) swaps its
  // bounds and gives "bcd". substring(-3, 2) clamps the start to 0, but substr(-3, 2) starts at 3
  // and takes two, "de". For lastIndexOf a NaN position means searching from the end.
  run_rows({
      {"String.prototype.charAt", S(kAEmojiB), {N(1)}, kEmoji},
      {"String.prototype.charCodeAt", S(kAEmojiB), {N(1)}, "128512"},
      {"String.prototype.codePointAt", S(kAEmojiB), {N(1)}, "128512"},
      {"String.prototype.at", S(kAEmojiB), {N(-1)}, "b"},
      {"String.prototype.slice", S(kAEmojiB), {N(1), N(2)}, kEmoji},
      {"String.prototype.indexOf", S(kAEmojiB), {S("b")}, "2"},
      {"String.prototype.at", S("abc"), {N(-4)}, "undefined"},
      {"String.prototype.at", S("abc"), {N(3)}, "undefined"},
      {"String.prototype.at", S("abc"), {N(NAN)}, "a"},
      {"String.prototype.at", S("abc"), {N(-0.5)}, "a"},
      {"String.prototype.charAt", S("abc"), {N(-1)}, ""},
      {"String.prototype.charCodeAt", S("abc"), {N(3)}, "NaN"},
      {"String.prototype.codePointAt", S("abc"), {N(-1)}, "undefined"},
      {"String.prototype.charAt", S("abc"), {N(INFINITY)}, ""},
      {"String.prototype.slice", S("abcdef"), {N(-2)}, "ef"},
      {"String.prototype.slice", S("abcdef"), {N(2), N(-1)}, "cde"},
      {"String.prototype.slice", S("abcdef"), {N(4), N(2)}, ""},
      {"String.prototype.slice", S("abcdef"), {N(0), U}, "abcdef"},
      {"String.prototype.substring", S("abcdef"), {N(4), N(1)}, "bcd"},
      {"String.prototype.substring", S("abcdef"), {N(-3), N(2)}, "ab"},
      {"String.prototype.substring", S("abcdef"), {N(NAN), N(2)}, "ab"},
      {"String.prototype.substr", S("abcdef"), {N(-3), N(2)}, "de"},
      {"String.prototype.substr", S("abcdef"), {N(2)}, "cdef"},
      {"String.prototype.substr", S("abcdef"), {N(1), N(-1)}, ""},
      {"String.prototype.substr", S("abcdef"), {N(10), N(2)}, ""},
      {"String.prototype.indexOf", S("abc"), {S(""), N(10)}, "3"},
      {"String.prototype.indexOf", S("abc"), {S("c"), N(-5)}, "2"},
      {"String.prototype.indexOf", S("abc"), {}, "-1"},
      {"String.prototype.indexOf", S("undefined"), {}, "0"},
      {"String.prototype.lastIndexOf", S("abcabc"), {S("abc")}, "3"},
      {"String.prototype.lastIndexOf", S("abcabc"), {S("abc"), N(2)}, "0"},
      {"String.prototype.lastIndexOf", S("abcabc"), {S("abc"), N(NAN)}, "3"},
      {"String.prototype.lastIndexOf", S("abc"), {S(""), N(-5)}, "0"},
      {"String.prototype.lastIndexOf", S("abc"), {S("")}, "3"},
      {"String.prototype.lastIndexOf", S("abc"), {S("abcd")}, "-1"},
      {"String.prototype.lastIndexOf", S(kAEmojiB + kAEmojiB), {S(kEmoji)}, "4"},
      {"String.prototype.includes", S("abc"), {S(""), N(99)}, "true"},
      {"String.prototype.startsWith", S("abc"), {S(""), N(3)}, "true"},
      {"String.prototype.startsWith", S("abc"), {S("c"), N(2)}, "true"},
      {"String.prototype.endsWith", S("abc"), {S("a"), N(1)}, "true"},
      {"String.prototype.endsWith", S("abc"), {S("c"), N(-1)}, "false"},
      {"String.prototype.endsWith", S("abc"), {S("c"), U}, "true"},
      {"String.prototype.endsWith", S(kAEmojiB), {S(kEmoji), N(2)}, "true"},
      {"String.prototype.at",
       Null,
       {N(0)},
       "TypeError: String.prototype.at called on null or undefined"},
      {"String.prototype.charAt", N(123), {N(1)}, "2"},
  });
}

// repeat and padding have a limit of 16777216. For repeat it counts bytes: 8388609 copies of the
// two-byte U+00E9 make 16777218 and fail. Order matters at the edges: an infinite count is
// rejected even for an empty receiver, which accepts 1e300, and an empty filler returns the
// receiver before the length limit is considered.
TEST(StringBuiltins, BuildingAndTransforming) {
  std::string big_e;
  // Padding is measured in code points, so padEnd(5) on "abc" adds two whole emoji. trim removes
  // U+3000 and U+FEFF but keeps U+0085 and 0x1C. The U+FEFF literal is split before the "a"
  // because a hex escape would otherwise take that letter in as another digit. The trimLeft error
  // names trimStart because both keys hold one function. localeCompare places "Z" before "a", as
  // their code points do.
  run_rows({
      {"String.prototype.concat", S("a"), {N(1), Null, U, B(true)}, "a1nullundefinedtrue"},
      {"String.prototype.concat", S("a"), {}, "a"},
      {"String.prototype.repeat", S("ab"), {N(2.9)}, "abab"},
      {"String.prototype.repeat", S("ab"), {N(-0.5)}, ""},
      {"String.prototype.repeat", S("ab"), {N(0)}, ""},
      {"String.prototype.repeat", S("ab"), {N(-1)}, "RangeError: Invalid count value"},
      {"String.prototype.repeat", S("ab"), {N(INFINITY)}, "RangeError: Invalid count value"},
      {"String.prototype.repeat", S(""), {N(INFINITY)}, "RangeError: Invalid count value"},
      {"String.prototype.repeat", S(""), {N(1e300)}, ""},
      {"String.prototype.repeat", S("a"), {N(16777217)}, "RangeError: Invalid string length"},
      {"String.prototype.repeat", S("\xC3\xA9"), {N(8388609)}, "RangeError: Invalid string length"},
      {"String.prototype.padStart", S("abc"), {N(6), S("12")}, "121abc"},
      {"String.prototype.padEnd", S("abc"), {N(6), S("12")}, "abc121"},
      {"String.prototype.padStart", S("abc"), {N(5)}, "  abc"},
      {"String.prototype.padStart", S("abc"), {N(2)}, "abc"},
      {"String.prototype.padStart", S("abc"), {N(NAN)}, "abc"},
      {"String.prototype.padStart", S("abc"), {N(-5)}, "abc"},
      {"String.prototype.padStart", S("abc"), {N(10), S("")}, "abc"},
      {"String.prototype.padStart", S("abc"), {N(16777217)}, "RangeError: Invalid string length"},
      {"String.prototype.padStart", S("abc"), {N(16777217), S("")}, "abc"},
      {"String.prototype.padStart",
       S("abc"),
       {N(INFINITY), S("x")},
       "RangeError: Invalid string length"},
      {"String.prototype.padEnd", S("abc"), {N(5), S(kEmoji)}, "abc" + kEmoji + kEmoji},
      {"String.prototype.trim", S("\xC2\x85 a \xE3\x80\x80"), {}, "\xC2\x85 a"},
      {"String.prototype.trim",
       S("\xEF\xBB\xBF"
         "a\x1C"),
       {},
       "a\x1C"},
      {"String.prototype.trim", S(" \t\n "), {}, ""},
      {"String.prototype.trimStart", S("  a  "), {}, "a  "},
      {"String.prototype.trimEnd", S("  a  "), {}, "  a"},
      {"String.prototype.trimLeft",
       Null,
       {},
       "TypeError: String.prototype.trimStart called on null or undefined"},
      {"String.prototype.toUpperCase", S("\xC3\x9F"), {}, "SS"},
      {"String.prototype.toUpperCase", S("\xEF\xAC\x81"), {}, "FI"},
      {"String.prototype.toUpperCase", S(kEmoji + "abc"), {}, kEmoji + "ABC"},
      {"String.prototype.toLowerCase", S("\xC4\xB0"), {}, "i\xCC\x87"},
      {"String.prototype.toLocaleUpperCase", S("abc"), {}, "ABC"},
      // Final_Sigma: alpha sigma -> final sigma; alpha sigma alpha; lone sigma; sigma + "."
      {"String.prototype.toLowerCase", S("\xCE\x91\xCE\xA3"), {}, "\xCE\xB1\xCF\x82"},
      {"String.prototype.toLowerCase",
       S("\xCE\x91\xCE\xA3\xCE\x91"),
       {},
       "\xCE\xB1\xCF\x83\xCE\xB1"},
      {"String.prototype.toLowerCase", S("\xCE\xA3"), {}, "\xCF\x83"},
      {"String.prototype.toLowerCase", S("\xCE\x91\xCE\xA3."), {}, "\xCE\xB1\xCF\x82."},
      {"String.prototype.toLowerCase", S("\xCE\x91'\xCE\xA3'"), {}, "\xCE\xB1'\xCF\x82'"},
      {"String.prototype.localeCompare", S("a"), {S("b")}, "-1"},
      {"String.prototype.localeCompare", S("b"), {S("a")}, "1"},
      {"String.prototype.localeCompare", S("a"), {S("a")}, "0"},
      {"String.prototype.localeCompare", S("a"), {S("ab")}, "-1"},
      {"String.prototype.localeCompare", S("Z"), {S("a")}, "-1"},
      {"String.prototype.localeCompare", S("undefined"), {}, "0"},
  });
}

// Only the double quote in an attribute value is escaped, to &quot;. Ampersands and the receiver's
// own text go through unchanged, so "<i>" in italics stays as markup. A missing argument is
// converted like any other value and becomes the text "undefined".
TEST(StringBuiltins, HtmlMethods) {
  run_rows({
      {"String.prototype.big", S("x"), {}, "<big>x</big>"},
      {"String.prototype.fixed", S("x"), {}, "<tt>x</tt>"},
      {"String.prototype.bold", S("a&b"), {}, "<b>a&b</b>"},
      {"String.prototype.anchor", S("x"), {S("a\"b")}, "<a name=\"a&quot;b\">x</a>"},
      {"String.prototype.link", S("x"), {}, "<a href=\"undefined\">x</a>"},
      {"String.prototype.link", S("x"), {S("a&b")}, "<a href=\"a&b\">x</a>"},
      {"String.prototype.fontsize", S("x"), {N(7)}, "<font size=\"7\">x</font>"},
      {"String.prototype.fontcolor", S("x"), {Null}, "<font color=\"null\">x</font>"},
      {"String.prototype.italics", S("<i>"), {}, "<i><i></i>"},
      {"String.prototype.sup", N(42), {}, "<sup>42</sup>"},
      {"String.prototype.fixed",
       U,
       {},
       "TypeError: String.prototype.fixed called on null or undefined"},
  });
}

// Replacement patterns look at the original string and not at the output built so far. For "xaxbx"
// with "$'", the matches at 0, 2 and 4 insert "axbx", "bx" and "", which gives "axbxabxb". Matches
// do not overlap, so replacing "aa" in "aaa" leaves the last "a".
TEST(StringBuiltins, PlainStringPatternPaths) {
  // The split limit wraps to an unsigned 32-bit number: 4294967297 is 2^32 + 1 and so means 1,
  // while -1 becomes 4294967295 and cuts nothing off. Limit 0 gives an empty array. An undefined
  // separator returns the whole string as one piece.
  run_rows({
      // Ruling 3: the plain paths expand with GetSubstitution, "$1" stays literal.
      {"String.prototype.replace", S("abc"), {S("b"), S("[$&]")}, "a[b]c"},
      {"String.prototype.replace", S("abc"), {S("b"), S("$`$'")}, "aacc"},
      {"String.prototype.replace", S("abc"), {S("b"), S("$$")}, "a$c"},
      {"String.prototype.replace", S("abc"), {S("b"), S("$1")}, "a$1c"},
      {"String.prototype.replace", S("abc"), {S(""), S("-")}, "-abc"},
      {"String.prototype.replace", S("abc"), {S("x"), S("-")}, "abc"},
      // Ruling 2: an empty search inserts at every code-point boundary.
      {"String.prototype.replaceAll", S("abc"), {S(""), S("-")}, "-a-b-c-"},
      {"String.prototype.replaceAll", S(kAEmojiB), {S(""), S("-")}, "-a-" + kEmoji + "-b-"},
      {"String.prototype.replaceAll", S("aaa"), {S("aa"), S("b")}, "ba"},
      {"String.prototype.replaceAll", S("a.b.c"), {S("."), S("$&$&")}, "a..b..c"},
      {"String.prototype.replaceAll", S("xaxbx"), {S("x"), S("$'")}, "axbxabxb"},
      {"String.prototype.split", S("a,b,"), {S(",")}, "[a,b,]"},
      {"String.prototype.split", S(""), {S(",")}, "[]" /* one empty piece */},
      {"String.prototype.split", S(""), {S("")}, "[]"},
      {"String.prototype.split", S(kAEmojiB), {S("")}, "[a," + kEmoji + ",b]"},
      {"String.prototype.split", S("abc"), {U}, "[abc]"},
      {"String.prototype.split", S("abc"), {S("b"), N(0)}, "[]"},
      {"String.prototype.split", S("abc"), {S(""), N(2)}, "[a,b]"},
      {"String.prototype.split", S("a--b--c"), {S("--"), N(-1)}, "[a,b,c]"},
      {"String.prototype.split", S("a--b--c"), {S("--"), N(4294967297.0)}, "[a]"},
      {"String.prototype.replace",
       Null,
       {S("a"), S("b")},
       "TypeError: String.prototype.replace called on null or undefined"},
      {"String.prototype.match",
       U,
       {S("a")},
       "TypeError: String.prototype.match called on null or undefined"},
  });
}

// Looks at the array directly because describe_value prints "[]" both for no elements and for one
// empty string.
TEST(StringBuiltins, SplitOfAnEmptyStringHasOneEmptyPiece) {
  Interpreter in;
  in.begin_run();
  auto r = call(in, "String.prototype.split", in.make_string(""), {in.make_string(",")});
  ASSERT_TRUE(r && r->is_object());
  const auto& els = in.heap.obj(r->as_object()).side()->elements;
  // ASSERT and not EXPECT, since the next line reads els[0] and needs it to exist.
  ASSERT_EQ(els.size(), 1u);
  EXPECT_EQ(els[0].as_string(), "");
}

// Together with the 16777217 row in BuildingAndTransforming this fixes the limit from both sides:
// 16777216 copies of a one-byte string are allowed and one more is a RangeError.
TEST(StringBuiltins, RepeatAtTheLimitSucceeds) {
  Interpreter in;
  in.begin_run();
  auto r = call(in, "String.prototype.repeat", in.make_string("a"), {JsValue::number(16777216)});
  ASSERT_TRUE(r && r->is_string());
  EXPECT_EQ(value::str_length(*r), 16777216u);
}

TEST(StringCeilings, SplitStopsAtItsLimit) {
  // A 16 MiB string split on the empty string with limit 1 builds one piece, under a step
  // ceiling far below what cutting every code point would be charged.
  Interpreter in;
  // A thousand steps against 16777216 code points leaves no room for work proportional to the
  // string, so the first split passes only if the limit stops the cutting early.
  in.max_steps = 1000;
  in.begin_run();
  JsValue big = in.make_string(std::string(16u << 20, 'x'));
  auto r = call(in, "String.prototype.split", big, {in.make_string(""), JsValue::number(1)});
  // Streams the description because a failure here would most likely be the step fatal, and its
  // message tells which ceiling was hit.
  ASSERT_TRUE(r && r->is_object()) << describe(in, r);
  EXPECT_EQ(in.heap.obj(r->as_object()).side()->elements.size(), 1u);
  // The same split without a limit must run out of steps. This shows that the low ceiling is in
  // force and that the first call passed because of its limit.
  auto all = call(in, "String.prototype.split", big, {in.make_string("")});
  ASSERT_FALSE(all);
  // Running out of steps is a fatal error, not a native error such as the RangeError for an
  // invalid length.
  EXPECT_TRUE(all.error().is_fatal());
}

TEST(StringCeilings, ConcatDoublingEndsWithTheRangeError) {
  Interpreter in;
  in.begin_run();
  JsValue s = in.make_string("abcdefgh");
  // Seeded with a success so that the loop body runs at least once.
  JsResult<JsValue> r = s;
  int rounds = 0;
  while (r) {
    // s is updated only from a successful result, so after the loop it still holds the largest
    // string that could be built, and its length can be checked.
    s = *r;
    r = call(in, "String.prototype.concat", s, {s});
    // Counts the failing call too: 23 successful doublings plus the one that is refused make 24.
    ++rounds;
  }
  EXPECT_EQ(describe(in, r), "RangeError: Invalid string length");
  EXPECT_EQ(rounds, 24);  // 8 bytes doubled 23 times is 64 MiB, the largest string
  // len is the byte length of the string's buffer. 8 bytes times 2^23 is 67108864, which is 64u <<
  // 20. The ceiling for concat is thus four times the one repeat applies.
  EXPECT_EQ(s.str_buf()->len, 64u << 20);
}

// One million ten-byte lines with one "e" each make a million replacements in a single call.
// Neither the step count nor the output size may reach a ceiling that has been left at its
// default.
TEST(StringCeilings, ReplaceAllOverTenMegabytesStaysWithinTheDefaultCeilings) {
  Interpreter in;
  in.begin_run();
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "abcdefghi\n";
  auto r = call(in, "String.prototype.replaceAll", in.make_string(text),
                {in.make_string("e"), in.make_string("E")});
  ASSERT_TRUE(r && r->is_string()) << describe(in, r);
  EXPECT_EQ(r->as_string().substr(0, 10), "abcdEfghi\n");
  // describe would already show a fatal, but this comparison ties the success to the step count
  // itself staying under the default maximum.
  EXPECT_LT(in.steps, in.max_steps);
}

TEST(StringCeilings, IndexOfFromAPositionPaysForTheBytesItLooksAt) {
  // Walking a 2 MiB text match by match pays for the text about once; a search that pays
  // for the whole text on every call makes such a loop quadratic.
  const std::string unit = "abcdefghi marker\n";
  Interpreter in;
  in.begin_run();
  std::string text;
  while (text.size() < (2u << 20)) text += unit;
  JsValue s = in.make_string(text);
  // Counts matches so that the cost comparison at the end cannot pass because the loop stopped
  // early.
  uint64_t found = 0;
  double at = 0;
  for (;;) {
    auto r = call(in, "String.prototype.indexOf", s,
                  {in.make_string("marker"), JsValue::number(at)});
    ASSERT_TRUE(r && r->is_number()) << describe(in, r);
    // indexOf returns -1 once no marker follows the position, and that is the only normal way out
    // of the loop.
    if (r->as_number() < 0) break;
    ++found;
    // One past the start of the match is enough to avoid finding the same marker again, since
    // "marker" cannot overlap itself.
    at = r->as_number() + 1;
  }
  // Each 17-byte unit holds one marker. The text is the first multiple of 17 at or above 2097152
  // bytes, which is 2097154 bytes or 123362 units.
  EXPECT_EQ(found, text.size() / unit.size());
  // The baseline needs an interpreter of its own so that its steps hold just one search. "absent"
  // does not occur, so that search has to go through the whole text.
  Interpreter whole;
  whole.begin_run();
  auto r = call(whole, "String.prototype.indexOf", whole.make_string(text),
                {whole.make_string("absent")});
  ASSERT_TRUE(r && r->is_number());
  // The factor of 3 leaves room for the overhead of some 123000 separate calls. If each of them
  // paid for the whole text, the total would be thousands of times the baseline.
  EXPECT_LT(in.steps, whole.steps * 3);
}

// The iterator steps by code point, so the emoji arrives as one item. The test drives next by hand
// and reads the result objects' own properties.
TEST(StringBuiltins, StringIteratorWalksCodePoints) {
  Interpreter in;
  in.begin_run();
  auto it = call(in, "String.prototype[Symbol.iterator]", in.make_string(kAEmojiB), {});
  ASSERT_TRUE(it && it->is_object());
  EXPECT_EQ(*in.heap.proto_of(it->as_object()),
            *in.intrinsics.get(Intrinsic::StringIteratorPrototype));
  std::vector<std::string> got;
  // Five calls for three code points: the last two check that the iterator stays finished once it
  // has reported done.
  for (int i = 0; i < 5; ++i) {
    auto r = call(in, "%StringIteratorPrototype%.next", *it, {});
    ASSERT_TRUE(r && r->is_object());
    bool done = in.heap.get_own(r->as_object(), "done")->as_bool();
    JsValue v = *in.heap.get_own(r->as_object(), "value");
    // The string is read only when done is false, because the final result carries no string in
    // value.
    got.push_back(done ? "done" : std::string(v.as_string()));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a", kEmoji, "b", "done", "done"}));
  // next checks its receiver: a plain string is not an iterator object, even though it can produce
  // one.
  auto bad = call(in, "%StringIteratorPrototype%.next", in.make_string("x"), {});
  EXPECT_EQ(describe(in, bad),
            "TypeError: Iterator.prototype.next called on incompatible receiver");
  EXPECT_EQ(describe(in, call(in, "String.prototype[Symbol.iterator]", JsValue(), {})),
            "TypeError: String.prototype[Symbol.iterator] called on null or undefined");
}

// Checks the property tables that scripts can observe: function names, lengths, key order and
// which keys share a function. Nothing is called here, so the test does not start a run.
TEST(StringBuiltins, RegistrationNamesLengthsAndAliases) {
  Interpreter in;
  ObjId sp = *in.intrinsics.get(Intrinsic::StringPrototype);
  // Name and length live on an object tied to the function, so the path is resolved to a function
  // first and its property object fetched from that.
  auto props = [&](std::string_view path) {
    return in.func_props(*realm::resolve_function(in, path));
  };
  auto name_of = [&](std::string_view path) {
    return std::string(in.heap.get_own(props(path), "name")->as_string());
  };
  auto length_of = [&](std::string_view path) {
    return in.heap.get_own(props(path), "length")->as_number();
  };
  EXPECT_EQ(name_of("String.prototype.padStart"), "padStart");
  EXPECT_EQ(length_of("String.prototype.padStart"), 1);
  EXPECT_EQ(length_of("String.prototype.replace"), 2);
  EXPECT_EQ(name_of("String.prototype[Symbol.iterator]"), "[Symbol.iterator]");
  EXPECT_EQ(name_of("get RegExp.prototype.flags"), "get flags");
  EXPECT_EQ(name_of("RegExp.prototype[Symbol.split]"), "[Symbol.split]");
  EXPECT_EQ(length_of("RegExp.prototype[Symbol.split]"), 2);
  EXPECT_EQ(name_of("String"), "String");
  EXPECT_EQ(length_of("String"), 1);
  EXPECT_EQ(length_of("RegExp"), 2);
  // Compares function identity: trimLeft and trimStart must be the same function object, not two
  // with equal behavior. This is also why trimLeft reports errors under the name trimStart.
  EXPECT_EQ(in.heap.get_own(sp, "trimLeft")->as_function(),
            in.heap.get_own(sp, "trimStart")->as_function());
  EXPECT_EQ(in.heap.get_own(sp, "trimRight")->as_function(),
            in.heap.get_own(sp, "trimEnd")->as_function());
  // The locale variant must be a separate function, although it gives the same result for "abc".
  EXPECT_NE(in.heap.get_own(sp, "toLocaleUpperCase")->as_function(),
            in.heap.get_own(sp, "toUpperCase")->as_function());
  std::vector<std::string> keys = in.heap.own_keys(sp);
  // Guards the fixed indexes below, the highest of which is 47. The order of own keys is part of
  // what is checked, so inserting or moving a method among the first 48 keys requires these
  // numbers to change.
  ASSERT_GE(keys.size(), 48u);
  // The 45 methods, the two shared keys, then "constructor" (made with String).
  EXPECT_EQ(keys[0], "charAt");
  EXPECT_EQ(keys[44], "valueOf");
  EXPECT_EQ(keys[45], "trimLeft");
  EXPECT_EQ(keys[46], "trimRight");
  EXPECT_EQ(keys[47], "constructor");
}

// Compares both search cores with simple reference searches on random input. A two-letter alphabet
// makes partial matches frequent, which is where a skipping search goes wrong.
TEST(TextCores, SearchesAgreeWithNaiveSearch) {
  // The fixed seed makes each run try the same inputs, so a failure can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string hay, needle;
    size_t hn = rng() % 60, nn = rng() % 24;
    for (size_t i = 0; i < hn; ++i) hay += static_cast<char>('a' + rng() % 2);
    for (size_t i = 0; i < nn; ++i) needle += static_cast<char>('a' + rng() % 2);
    // Ranges from 0 to hn + 1, which includes both the end of the text and one position past it.
    // Past the end the forward search must report npos, even for an empty needle.
    size_t from = rng() % (hn + 2);
    size_t want = from > hay.size() ? std::string::npos : hay.find(needle, from);
    // For needles of 17 to 23 bytes the expected value is worked out again by a plain loop that
    // tries each start in turn, so it does not rest on the library's find.
    if (needle.size() > 16 && from <= hay.size()) {
      want = std::string::npos;
      for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (hay.compare(i, needle.size(), needle) == 0) {
          want = i;
          break;
        }
      }
    }
    EXPECT_EQ(find_text(hay, needle, from), want) << hay << " / " << needle << " @" << from;
    size_t rwant = std::string::npos;
    // Needed before the subtraction below, which would wrap around in size_t if the needle were
    // longer than the text.
    if (needle.size() <= hay.size()) {
      // Starts at the last position that fits, or at from if that is smaller, and counts down to
      // 0. With 10 bytes of text, a 3-byte needle and from = 20 it tries 7, 6 and so on to 0. The
      // + 1 together with the decrement inside the condition lets the unsigned index reach 0
      // without wrapping.
      for (size_t i = std::min(from, hay.size() - needle.size()) + 1; i-- > 0;) {
        if (hay.compare(i, needle.size(), needle) == 0) {
          rwant = i;
          break;
        }
      }
    }
    EXPECT_EQ(rfind_text(hay, needle, from), rwant) << hay << " / " << needle << " @" << from;
  }
}

TEST(TextCores, LongNeedleSearchIsLinear) {
  // a^n against a^(m-1)b: the library's search would compare m bytes at each position.
  std::string hay(1 << 20, 'a');
  std::string needle(4096, 'a');
  // The only "b" is the last byte of the needle, so a left-to-right comparison matches 4095 bytes
  // before it fails at each start. That would come to about four billion comparisons, while a
  // linear search needs a few passes over 1 MiB. No time is asserted; a slow search shows in how
  // long the test takes.
  needle.back() = 'b';
  EXPECT_EQ(find_text(hay, needle, 0), std::string::npos);
  EXPECT_EQ(rfind_text(hay, needle, hay.size()), std::string::npos);
  hay += "b";
  // With "b" appended the needle fits exactly once, at the very end: 1048577 - 4096 = 1044481.
  // This shows that the search does not give up before the last possible start.
  EXPECT_EQ(find_text(hay, needle, 0), hay.size() - needle.size());
}

// Expands each template for the match "abc" at position 1 of "xabcx", so the text before and the
// text after the match are both "x".
TEST(TextCores, GetSubstitutionForms) {
  Interpreter in;
  in.begin_run();
  JsValue subject = in.make_string("xabcx");
  // Group 1 captured "A" and group 2 did not take part. An unset group expands to nothing, unlike
  // a number above the group count, which stays as written.
  std::vector<CaptureText> captures = {in.make_string("A"), std::nullopt};
  struct Case {
    const char* tmpl;
    const char* want;
  } cases[] = {
      {"$$", "$"},      {"$", "$"},       {"$&", "abc"},  {"$`", "x"},
      {"$'", "x"},      {"$1", "A"},      {"$2", ""},     {"$01", "A"},
      {"$12", "A2"},    {"$0", "$0"},     {"$00", "$00"}, {"$3", "$3"},
      {"$<n>", "$<n>"}, {"a$zb", "a$zb"}, {"$1$1", "AA"}, {"plain", "plain"},
  };
  // Two digits are used only if such a group exists. With two groups, "$12" falls back to "$1"
  // followed by a literal "2", giving "A2", while "$01" is group 1. "$0", "$00" and "$3" name no
  // group and stay literal.
  for (const Case& c : cases) {
    // The undefined sixth argument means there are no named groups, which is why "$<n>" is kept as
    // plain text.
    auto r = get_substitution(in, in.make_string("abc"), subject, 1, captures, JsValue(),
                              in.make_string(c.tmpl));
    ASSERT_TRUE(r) << c.tmpl;
    EXPECT_EQ(r->as_string(), c.want) << c.tmpl;
  }
}

// ---- RegExp ----

JsValue make_re(Interpreter& in, const char* pattern, const char* flags) {
  // Without a span, a bad pattern is reported as a catchable SyntaxError and not as a syntax error
  // of the script.
  auto r = in.regexp_create(pattern, flags, std::nullopt);
  // A failed expectation does not return, and the next line dereferences the result, so callers
  // must pass patterns and flags that compile.
  EXPECT_TRUE(r);
  return *r;
}

// Renders a match as one line: the captures, then index, then groups and indices if there are any.
// No match gives "null" and an error gives its text, so one comparison covers each outcome.
std::string exec_text(Interpreter& in, const JsValue& re, std::string_view s) {
  auto r = call(in, "RegExp.prototype.exec", re, {in.make_string(s)});
  if (!r || r->is_null()) return describe(in, r);
  ObjId a = r->as_object();
  std::string out = describe_value(in, *r);
  out += " index=" + in.heap.get_own(a, "index")->to_js_string();
  // The groups property is expected on each match result and is undefined when the pattern has no
  // named groups. In that case the section is left out.
  JsValue groups = *in.heap.get_own(a, "groups");
  if (!groups.is_undefined()) {
    out += " groups={";
    for (const std::string& k : in.heap.own_keys(groups.as_object()))
      out += k + ":" + in.heap.get_own(groups.as_object(), k)->to_js_string() + ";";
    out += "}";
  }
  // indices is present only with the d flag, so its absence is normal here. Each pair prints as
  // "[start,end]" with no separator, and a group that took no part prints as "u".
  if (auto ind = in.heap.get_own(a, "indices")) {
    out += " indices=";
    const auto& els = in.heap.obj(ind->as_object()).side()->elements;
    for (const JsValue& p : els) {
      out += p.is_undefined() ? std::string("u") : describe_value(in, p);
    }
  }
  return out;
}

// Reads the stored property without running a match. It expects a RegExp object with its own
// numeric lastIndex.
double last_index(Interpreter& in, const JsValue& re) {
  return in.heap.get_own(re.as_object(), "lastIndex")->as_number();
}

TEST(RegExpBuiltins, ExecAndTheMatchResult) {
  Interpreter in;
  in.begin_run();
  JsValue a = make_re(in, "a", "");
  EXPECT_EQ(exec_text(in, a, "bab"), "[a] index=1");
  // Without the g or y flag a successful match leaves lastIndex alone.
  EXPECT_EQ(last_index(in, a), 0);
  auto r = call(in, "RegExp.prototype.exec", a, {in.make_string("bab")});
  EXPECT_EQ(in.heap.get_own(r->as_object(), "input")->as_string(), "bab");
  // The key list fixes the order too: elements first, then index, input and groups, with no
  // indices because the d flag is missing.
  EXPECT_EQ(in.heap.own_keys(r->as_object()),
            (std::vector<std::string>{"0", "index", "input", "groups"}));

  // A lastIndex of 5 is beyond the three characters of "aaa", so exec returns null without
  // matching and resets it to 0. The define repeats the attributes the property has from creation:
  // writable, neither enumerable nor configurable.
  JsValue g = make_re(in, "a", "g");
  (void)in.heap.define(g.as_object(), "lastIndex",
                       Property::data_attrs(JsValue::number(5), object::kWritable));
  EXPECT_EQ(exec_text(in, g, "aaa"), "null");
  EXPECT_EQ(last_index(in, g), 0);
  // A lastIndex equal to the length is still a valid start, and the empty pattern matches there.
  // lastIndex stays at 3 because exec does not step past an empty match; a loop over such matches
  // has to advance it itself.
  JsValue empty = make_re(in, "(?:)", "g");
  (void)in.heap.define(empty.as_object(), "lastIndex",
                       Property::data_attrs(JsValue::number(3), object::kWritable));
  EXPECT_EQ(exec_text(in, empty, "aaa"), "[] index=3");
  EXPECT_EQ(last_index(in, empty), 3);

  // Positions count code points.
  JsValue dot = make_re(in, ".", "g");
  EXPECT_EQ(exec_text(in, dot, kEmoji + "a"), "[" + kEmoji + "] index=0");
  EXPECT_EQ(last_index(in, dot), 1);
  EXPECT_EQ(exec_text(in, dot, kEmoji + "a"), "[a] index=1");

  // Sticky matching tries only the position in lastIndex. At 0 the character is "b", so the result
  // is null even though an "a" follows; at 1 it matches and lastIndex moves to 2.
  JsValue y = make_re(in, "a", "y");
  EXPECT_EQ(exec_text(in, y, "ba"), "null");
  (void)in.heap.define(y.as_object(), "lastIndex",
                       Property::data_attrs(JsValue::number(1), object::kWritable));
  EXPECT_EQ(exec_text(in, y, "ba"), "[a] index=1");
  EXPECT_EQ(last_index(in, y), 2);

  EXPECT_EQ(exec_text(in, make_re(in, "(a)|(b)", ""), "b"), "[b,undefined,b] index=0");
  // A name may be used in two alternatives. The named entry takes its value from the group that
  // took part, here the second, while the numbered captures still show both.
  EXPECT_EQ(exec_text(in, make_re(in, "(?<x>a)|(?<x>b)", ""), "b"),
            "[b,undefined,b] index=0 groups={x:b;}");
  // Ruling 5: indices with the d flag.
  EXPECT_EQ(exec_text(in, make_re(in, "(?<x>b)(c)?", "d"), "ab"),
            "[b,b,undefined] index=1 groups={x:b;} indices=[1,2][1,2]u");
  EXPECT_EQ(describe(in, call(in, "RegExp.prototype.exec", in.make_string("x"), {})),
            "TypeError: RegExp.prototype.exec called on a non-RegExp object");

  // A frozen lastIndex refuses the write after a match and after a failed search.
  JsValue frozen = make_re(in, "a", "g");
  (void)in.heap.define(frozen.as_object(), "lastIndex",
                       Property::data_attrs(JsValue::number(0), 0));
  EXPECT_EQ(describe(in, call(in, "RegExp.prototype.exec", frozen, {in.make_string("a")})),
            "TypeError: Cannot assign to read-only property 'lastIndex'");
  // This subject does not match, so the write refused here is the reset to 0. It fails even though
  // the stored value is 0 already.
  EXPECT_EQ(describe(in, call(in, "RegExp.prototype.exec", frozen, {in.make_string("b")})),
            "TypeError: Cannot assign to read-only property 'lastIndex'");
}

TEST(RegExpBuiltins, CreationAccessorsAndEscape) {
  Interpreter in;
  in.begin_run();
  // Reads source through its registered getter, so errors for a wrong receiver come back as text
  // as well.
  auto src = [&](const JsValue& re) {
    return describe(in, call(in, "get RegExp.prototype.source", re, {}));
  };
  JsValue ctor_empty = *call(in, "RegExp", JsValue(), {});
  EXPECT_EQ(src(ctor_empty), "(?:)");
  JsValue ab = make_re(in, "ab", "gi");
  // Called as a function with a RegExp and no flags, the constructor returns the argument itself.
  // An explicit undefined counts as no flags.
  EXPECT_EQ(call(in, "RegExp", JsValue(), {ab})->as_object(), ab.as_object());
  EXPECT_EQ(call(in, "RegExp", JsValue(), {ab, JsValue()})->as_object(), ab.as_object());
  // Giving flags forces a new object. The pattern text is copied but the flags are replaced, not
  // merged, so the copy is sticky and no longer global or ignoring case.
  JsValue copy = *call(in, "RegExp", JsValue(), {ab, in.make_string("y")});
  EXPECT_NE(copy.as_object(), ab.as_object());
  EXPECT_EQ(src(copy), "ab");
  EXPECT_EQ(describe(in, call(in, "get RegExp.prototype.sticky", copy, {})), "true");
  EXPECT_EQ(describe(in, call(in, "get RegExp.prototype.global", copy, {})), "false");
  EXPECT_EQ(src(make_re(in, "a/b", "")), "a\\/b");
  ObjId proto = *in.intrinsics.get(Intrinsic::RegExpPrototype);
  // The prototype is not a RegExp itself, yet its getters answer for it: source gives "(?:)" and
  // the flag accessors give undefined.
  EXPECT_EQ(src(JsValue::object(proto)), "(?:)");
  EXPECT_EQ(describe(in, call(in, "get RegExp.prototype.global", JsValue::object(proto), {})),
            "undefined");
  // The exception covers the prototype object alone. An ordinary object that merely inherits from
  // it is refused.
  EXPECT_EQ(describe(in, call(in, "get RegExp.prototype.global",
                              JsValue::object(in.heap.alloc(proto)), {})),
            "TypeError: RegExp.prototype accessor called on a non-RegExp object");
  EXPECT_EQ(describe(in, call(in, "get RegExp.prototype.source", in.make_string("x"), {})),
            "TypeError: RegExp.prototype.source getter called on a non-RegExp object");
  // A bad pattern is a catchable SyntaxError, and the table does not grow.
  auto bad = call(in, "RegExp", JsValue(), {in.make_string("(")});
  ASSERT_FALSE(bad);
  // Both conditions matter: the error has to be one a script can catch, and its native kind has to
  // be SyntaxError.
  EXPECT_TRUE(bad.error().is_thrown());
  EXPECT_EQ(bad.error().native_kind(), NativeErrorKind::SyntaxError);
  // A literal's failure is a syntax error of the script at its span.
  auto lit = in.regexp_create("(", "", Span{});
  ASSERT_FALSE(lit);
  EXPECT_TRUE(lit.error().is_syntax());
  // Two creations give two objects with their own lastIndex.
  JsValue r1 = make_re(in, "x", "g"), r2 = make_re(in, "x", "g");
  EXPECT_NE(r1.as_object(), r2.as_object());
  auto li = in.heap.get_own_property(r1.as_object(), "lastIndex");
  ASSERT_TRUE(li);
  EXPECT_TRUE(li->writable());
  // Either attribute being true would fail this, so lastIndex must be neither configurable nor
  // enumerable.
  EXPECT_FALSE(li->configurable() || li->enumerable());
  // compile replaces the pattern in place.
  JsValue c = make_re(in, "a", "");
  // A RegExp argument already carries its flags, so a separate flags argument is refused. The call
  // on the next lines then recompiles the same object.
  EXPECT_EQ(describe(in, call(in, "RegExp.prototype.compile", c,
                              {make_re(in, "x", "g"), in.make_string("i")})),
            "TypeError: RegExp.prototype.compile: a flags argument is not allowed when the "
            "pattern is a RegExp");
  // Returns the receiver itself, so references held elsewhere see the new pattern. Source and
  // flags both come from the argument.
  EXPECT_EQ(call(in, "RegExp.prototype.compile", c, {make_re(in, "x", "g")})->as_object(),
            c.as_object());
  EXPECT_EQ(src(c), "x");
  EXPECT_EQ(describe(in, call(in, "get RegExp.prototype.global", c, {})), "true");

  struct Esc {
    std::string in, out;
  } escapes[] = {{"abc", "\\x61bc"},
                 {"1.5", "\\x31\\.5"},
                 {"a-b", "\\x61\\x2db"},
                 {" ", "\\x20"},
                 {"\xE2\x80\xA8", "\\u2028"},
                 {"\t", "\\t"},
                 {kEmoji, kEmoji},
                 {"\xC3\xA9", "\xC3\xA9"},
                 {"", ""},
                 {"^$\\.*+?()[]{}|/", "\\^\\$\\\\\\.\\*\\+\\?\\(\\)\\[\\]\\{\\}\\|\\/"},
                 {"_a", "_a"},
                 {"\xEF\xBB\xBF", "\\ufeff"}};
  for (const Esc& e : escapes) {
    EXPECT_EQ(describe(in, call(in, "RegExp.escape", JsValue(), {in.make_string(e.in)})), e.out)
        << e.in;
  }
  // The argument is not converted to a string: a number is refused, and so is a missing argument.
  EXPECT_EQ(describe(in, call(in, "RegExp.escape", JsValue(), {JsValue::number(1)})),
            "TypeError: RegExp.escape requires a string argument");
  EXPECT_EQ(describe(in, call(in, "RegExp.escape", JsValue(), {})),
            "TypeError: RegExp.escape requires a string argument");
}

TEST(RegExpBuiltins, CatastrophicPatternEndsWithTheStepFatal) {
  Interpreter in;
  in.max_steps = 200'000;
  in.begin_run();
  // Nested stars can divide a run of "a" in exponentially many ways. With no "b" in the subject a
  // backtracking matcher tries one after another, so only the step ceiling ends the search.
  JsValue re = make_re(in, "(a*)*b", "");
  auto r = call(in, "RegExp.prototype.exec", re, {in.make_string(std::string(40, 'a'))});
  ASSERT_FALSE(r);
  // The failure is fatal and not a null result, so exhausting the budget cannot be mistaken for
  // "no match".
  EXPECT_TRUE(r.error().is_fatal());
  EXPECT_EQ(r.error().message(),
            "regular expression step limit exceeded (possible catastrophic backtracking)");
}

TEST(RegExpBuiltins, LongSubjectsMatchInOneExec) {
  Interpreter in;
  in.begin_run();
  std::string a(100'000, 'a');
  // The group is captured 100000 times in one match, so a matcher that used the native call stack
  // for each repetition could run out of it.
  auto r = call(in, "RegExp.prototype.exec", make_re(in, "(a)+", ""), {in.make_string(a)});
  ASSERT_TRUE(r && r->is_object());
  // A quoted string of 75005 characters with an escaped quote near its end. The pattern must
  // consume the backslash and the quote as a pair and stop at the final quote.
  std::string q = "\"" + std::string(50'000, 'x') + std::string(25'000, 'y') + "\\\"z\"";
  auto r2 = call(in, "RegExp.prototype.exec", make_re(in, "\"(?:[^\"\\\\]|\\\\.)*\"", ""),
                 {in.make_string(q)});
  ASSERT_TRUE(r2 && r2->is_object());
  // Equal lengths mean that the match covers the whole literal and did not stop at the escaped
  // quote.
  EXPECT_EQ(value::str_length(in.heap.obj(r2->as_object()).side()->elements[0]),
            value::str_length(in.make_string(q)));
  // The steps the matcher spent reach the run's count.
  EXPECT_GT(in.steps, 100'000u);
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

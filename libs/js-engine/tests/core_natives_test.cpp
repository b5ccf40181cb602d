// The realm's core natives called as script code calls them: Function.prototype, the
// thrower and the code-generation denial, Symbol, the number and URI globals and
// Object.prototype.toString.

#include "realm/core_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fenk_js_engine/interpreter.h"
#include "realm/realm.h"
#include "test_support.h"

namespace fenk_js_engine::interpreter {
namespace {

// Fixture that reaches a native by its path in the realm and calls it with a chosen receiver and
// arguments, as a script call would. gtest builds a new fixture per test, so a test may change
// prototypes or the symbol registry without affecting the others.
class CoreNatives : public ::testing::Test {
 protected:
  void SetUp() override { in.begin_run(); }

  JsValue s(std::string_view text) { return in.make_string(text); }
  static JsValue n(double d) { return JsValue::number(d); }

  // `path` may be a global, a dotted property, a getter written as "get X", or an intrinsic
  // between percent signs. `self` becomes `this`. The lookup uses EXPECT because the ASSERT macros
  // return without a value, which a function with a result type can't do.
  JsResult<JsValue> call(std::string_view path, JsValue self, std::vector<JsValue> args) {
    auto f = realm::resolve_function(in, path);
    EXPECT_TRUE(f) << path;
    return in.call_function(*f, std::move(self), args);
  }
  // The result as text: a string as it is, other values by their display text, an error
  // as "Kind: message".
  std::string text(const JsResult<JsValue>& r) {
    if (!r) {
      const JsError& e = r.error();
      // Only a thrown native error has a kind to print. Other failures get the prefix "error", so
      // they can't match an expected "TypeError: ..." by accident.
      if (e.is_thrown() && !e.is_thrown_value())
        return std::string(error::native_error_name(e.native_kind())) + ": " + e.message();
      return "error " + e.message();
    }
    // Text alone can't tell the string "undefined" from the value undefined. Tests that depend on
    // the difference have to look at the value itself.
    if (r->is_string()) return std::string(r->as_string());
    return r->to_js_string();
  }
  std::string call_text(std::string_view path, JsValue self, std::vector<JsValue> args) {
    return text(call(path, std::move(self), std::move(args)));
  }

  Interpreter in;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equality as the number tables need it: NaN matches NaN, and 0 differs from -0. With plain == the
// first would fail and the second would pass unnoticed.
bool same_value(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// ---- Function.prototype ----

TEST_F(CoreNatives, CallAndApplyPassThisAndArguments) {
  // Symbol.prototype.valueOf hands back its receiver's symbol, so it shows `this`.
  uint32_t value_of = *realm::resolve_function(in, "Symbol.prototype.valueOf");
  JsValue f = JsValue::function(value_of);
  // `call` takes `this` as its first argument, so the symbol passed here must arrive as the
  // receiver of `valueOf`.
  JsValue it = JsValue::symbol(sym(WellKnown::Iterator));
  auto r = call("Function.prototype.call", f, {it});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->as_symbol(), sym(WellKnown::Iterator));
  // encodeURIComponent shows the first argument it receives.
  JsValue enc = JsValue::function(*realm::resolve_function(in, "encodeURIComponent"));
  // The leading undefined is used up as `this`, so "a b" becomes the first real argument and "x"
  // the second, which the encoder ignores. With no arguments at all, the encoder converts
  // undefined to text.
  EXPECT_EQ(call_text("Function.prototype.call", enc, {JsValue(), s("a b"), s("x")}), "a%20b");
  EXPECT_EQ(call_text("Function.prototype.call", enc, {}), "undefined");
  // An undefined, null or missing argument list means a call without arguments, not an error.
  EXPECT_EQ(call_text("Function.prototype.apply", enc, {JsValue(), JsValue()}), "undefined");
  EXPECT_EQ(call_text("Function.prototype.apply", enc, {JsValue(), JsValue::null()}), "undefined");
  EXPECT_EQ(call_text("Function.prototype.apply", enc, {}), "undefined");
  ObjId arr =
      in.heap.alloc_array(*in.intrinsics.get(Intrinsic::ArrayPrototype), {s("?&"), s("unused")});
  EXPECT_EQ(call_text("Function.prototype.apply", enc, {JsValue(), JsValue::object(arr)}),
            "%3F%26");
  // A primitive is refused as an argument list, even a string, although strings have a length and
  // indices.
  for (JsValue bad : {n(5), s("ab"), JsValue::boolean(true)}) {
    EXPECT_EQ(call_text("Function.prototype.apply", enc, {JsValue(), bad}),
              "TypeError: Function.prototype.apply: argument list is not an object");
  }
  struct Case {
    const char* path;
    const char* want;
  };
  // The receiver is an array, an object that can't be called. The three natives must check it
  // themselves, since `call` and `apply` would otherwise have nothing to run.
  for (Case c :
       {Case{"Function.prototype.call", "Function.prototype.call called on a non-function"},
        Case{"Function.prototype.apply", "Function.prototype.apply called on a non-function"},
        Case{"Function.prototype.toString",
             "Function.prototype.toString called on a non-callable object"}}) {
    EXPECT_EQ(call_text(c.path, JsValue::object(arr), {}), std::string("TypeError: ") + c.want);
  }
}

TEST_F(CoreNatives, ApplyReadsDenseElementsWithoutGetters) {
  // `arr` inherits from this prototype, so an element defined here under "1" shows through the
  // hole at index 1 of `arr`. The test relies on that to change the second argument without
  // touching the array.
  ObjId ap = *in.intrinsics.get(Intrinsic::ArrayPrototype);
  // The empty value marks a hole: the array has length 2 but no own element at index 1, so
  // `parseInt` still receives two arguments.
  ObjId arr = in.heap.alloc_array(ap, {s("11"), JsValue::empty()});
  JsValue parse_int = JsValue::function(*realm::resolve_function(in, "parseInt"));
  // A hole reads as undefined: parseInt("11") is 11.
  auto r = call("Function.prototype.apply", parse_int, {JsValue(), JsValue::object(arr)});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->as_number(), 11);
  // A data value inherited at the hole is read as the store finds it: parseInt("11", "2").
  (void)in.heap.define(ap, "1", Property::data(s("2"), true, true, true));
  r = call("Function.prototype.apply", parse_int, {JsValue(), JsValue::object(arr)});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->as_number(), 3);
  // An accessor there gives undefined, and its getter does not run (it would throw).
  JsValue thrower = JsValue::function(*realm::resolve_function(in, "%ThrowTypeError%"));
  (void)in.heap.define(ap, "1", Property::accessor(thrower, JsValue(), true, true));
  r = call("Function.prototype.apply", parse_int, {JsValue(), JsValue::object(arr)});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->as_number(), 11);
}

TEST_F(CoreNatives, ToStringOfEveryFunctionIsTheNativeForm) {
  // The text is built from the function's own name and not from the path that found it. A getter
  // keeps its "get " prefix, the nameless thrower leaves nothing between "function " and the
  // parentheses, and the array iterator is the same function as `values`.
  struct Case {
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      {"parseInt", "function parseInt() { [native code] }"},
      {"eval", "function eval() { [native code] }"},
      {"get Symbol.prototype.description", "function get description() { [native code] }"},
      {"%ThrowTypeError%", "function () { [native code] }"},
      {"Array.prototype[Symbol.iterator]", "function values() { [native code] }"},
  };
  for (const Case& c : cases) {
    JsValue f = JsValue::function(*realm::resolve_function(in, c.path));
    EXPECT_EQ(call_text("Function.prototype.toString", f, {}), c.want) << c.path;
  }
}

TEST_F(CoreNatives, ThrowerAndCodeGenerationDenial) {
  const std::string denied =
      "TypeError: dynamic code generation (eval / Function) is denied by the security policy "
      "(C2)";
  // The three names in percent signs are not globals. Script reaches them through the
  // `constructor` of a generator or async function's prototype, so they need the same denial as
  // `eval` and `Function`.
  for (std::string_view path :
       {"eval", "Function", "%GeneratorFunction%", "%AsyncGeneratorFunction%", "%AsyncFunction%"}) {
    EXPECT_EQ(call_text(path, JsValue(), {s("return 1")}), denied) << path;
  }
  EXPECT_EQ(call_text("%ThrowTypeError%", JsValue(), {}),
            "TypeError: 'caller' and 'arguments' may not be accessed on a function");
}

// ---- Symbol ----

TEST_F(CoreNatives, SymbolDescriptionsAndTheRegistry) {
  // `Symbol` makes a new symbol per call, even for equal descriptions, while `Symbol.for` returns
  // the one registered under the key. The plain symbols are made first, so the registry is also
  // shown not to pick up an existing symbol by its description.
  auto a1 = call("Symbol", JsValue(), {s("a")});
  auto a2 = call("Symbol", JsValue(), {s("a")});
  ASSERT_TRUE(a1 && a2);
  EXPECT_NE(a1->as_symbol(), a2->as_symbol());
  auto f1 = call("Symbol.for", JsValue(), {s("a")});
  auto f2 = call("Symbol.for", JsValue(), {s("a")});
  ASSERT_TRUE(f1 && f2);
  EXPECT_EQ(f1->as_symbol(), f2->as_symbol());
  EXPECT_NE(f1->as_symbol(), a1->as_symbol());
  EXPECT_EQ(call_text("Symbol.keyFor", JsValue(), {*f1}), "a");
  EXPECT_EQ(call_text("Symbol.keyFor", JsValue(), {*a1}), "undefined");
  // A well-known symbol has a description but no registry entry, so there is no key to return.
  EXPECT_EQ(call_text("Symbol.keyFor", JsValue(), {JsValue::symbol(sym(WellKnown::Iterator))}),
            "undefined");
  // A missing key is converted to the text "undefined", so both calls must find the same entry.
  auto u1 = call("Symbol.for", JsValue(), {});
  auto u2 = call("Symbol.for", JsValue(), {s("undefined")});
  ASSERT_TRUE(u1 && u2);
  EXPECT_EQ(u1->as_symbol(), u2->as_symbol());
  // Here the expected text is the key itself, a string. For `a1` above it was the value undefined,
  // which prints the same.
  EXPECT_EQ(call_text("Symbol.keyFor", JsValue(), {*u1}), "undefined");
  // The key equals the description of the well-known symbol. Script must not be able to get hold
  // of the real one, or replace it, by registering its name.
  auto fake = call("Symbol.for", JsValue(), {s("Symbol.iterator")});
  ASSERT_TRUE(fake);
  EXPECT_NE(fake->as_symbol(), sym(WellKnown::Iterator));

  // Undefined counts as no description, whereas null is converted to text like other values:
  // `Symbol(null)`. A second argument has no effect.
  struct Case {
    std::vector<JsValue> args;
    const char* to_string;
    const char* description;
  };
  const Case cases[] = {
      {{}, "Symbol()", "undefined"}, {{JsValue()}, "Symbol()", "undefined"},
      {{s("")}, "Symbol()", ""},     {{JsValue::null()}, "Symbol(null)", "null"},
      {{n(1)}, "Symbol(1)", "1"},    {{s("x"), s("ignored")}, "Symbol(x)", "x"},
  };
  for (const Case& c : cases) {
    auto sv = call("Symbol", JsValue(), c.args);
    ASSERT_TRUE(sv);
    EXPECT_EQ(call_text("Symbol.prototype.toString", *sv, {}), c.to_string);
    EXPECT_EQ(call_text("get Symbol.prototype.description", *sv, {}), c.description);
  }
  JsValue it = JsValue::symbol(sym(WellKnown::Iterator));
  EXPECT_EQ(call_text("Symbol.prototype.toString", it, {}), "Symbol(Symbol.iterator)");
  // A wrapper object answers for its symbol; keyFor refuses it.
  auto wrapper = in.coerce_to_object(*f1);
  ASSERT_TRUE(wrapper);
  auto unwrapped = call("Symbol.prototype.valueOf", *wrapper, {});
  ASSERT_TRUE(unwrapped);
  EXPECT_EQ(unwrapped->as_symbol(), f1->as_symbol());
  EXPECT_EQ(call_text("get Symbol.prototype.description", *wrapper, {}), "a");
  // `keyFor` looks at its argument and the prototype methods look at their receiver, hence two
  // messages. `keyFor` doesn't unwrap, so the wrapper that `valueOf` accepted above is refused
  // here.
  const std::string not_symbol = "TypeError: Symbol.keyFor requires a symbol argument";
  EXPECT_EQ(call_text("Symbol.keyFor", JsValue(), {s("a")}), not_symbol);
  EXPECT_EQ(call_text("Symbol.keyFor", JsValue(), {*wrapper}), not_symbol);
  EXPECT_EQ(call_text("Symbol.keyFor", JsValue(), {}), not_symbol);
  const std::string non_symbol = "TypeError: Symbol.prototype method called on a non-symbol";
  EXPECT_EQ(call_text("Symbol.prototype.toString", s("a"), {}), non_symbol);
  EXPECT_EQ(call_text("Symbol.prototype.valueOf", JsValue::object(in.global_object), {}),
            non_symbol);
  EXPECT_EQ(call_text("get Symbol.prototype.description", n(1), {}), non_symbol);
  // Converting a symbol to text fails, so a symbol can serve neither as a description nor as a
  // registry key. Its own description is not used instead.
  EXPECT_EQ(call_text("Symbol", JsValue(), {it}),
            "TypeError: Cannot convert a Symbol value to a string");
  EXPECT_EQ(call_text("Symbol.for", JsValue(), {it}),
            "TypeError: Cannot convert a Symbol value to a string");
}

// ---- number globals ----

TEST_F(CoreNatives, IsNaNAndIsFiniteUseToNumber) {
  // The two flags are not opposites: the infinities are neither NaN nor finite, so both columns
  // are false for them.
  struct Case {
    std::vector<JsValue> args;
    bool nan;
    bool finite;
  };
  const Case cases[] = {
      {{}, true, false},
      {{JsValue()}, true, false},
      {{JsValue::null()}, false, true},
      {{s("")}, false, true},
      {{s("  ")}, false, true},
      {{s("0x10")}, false, true},
      {{s("Infinity")}, false, false},
      {{s("abc")}, true, false},
      {{JsValue::boolean(true)}, false, true},
      {{n(kInf)}, false, false},
      {{n(-kInf)}, false, false},
      {{n(kNaN)}, true, false},
  };
  // Both globals convert their argument first, unlike `Number.isNaN` and `Number.isFinite`. That
  // is why the text "abc" counts as NaN and null, which converts to 0, as finite.
  for (const Case& c : cases) {
    EXPECT_EQ(call_text("isNaN", JsValue(), c.args), c.nan ? "true" : "false");
    EXPECT_EQ(call_text("isFinite", JsValue(), c.args), c.finite ? "true" : "false");
  }
  // Symbols and BigInts have no implicit number conversion, so the globals must pass the TypeError
  // on instead of answering true or false.
  JsValue symbol = JsValue::symbol(sym(WellKnown::Iterator));
  for (std::string_view g : {"isNaN", "isFinite"}) {
    EXPECT_EQ(call_text(g, JsValue(), {symbol}),
              "TypeError: Cannot convert a Symbol value to a number");
    JsValue one = s("1");
    auto big = in.coerce_to_bigint(&one);
    ASSERT_TRUE(big);
    EXPECT_EQ(call_text(g, JsValue(), {*big}),
              "TypeError: Cannot convert a BigInt value to a number");
  }
  // The parsing functions convert to text, not to a number, so the message for the same symbol
  // names a string.
  EXPECT_EQ(call_text("parseInt", JsValue(), {symbol}),
            "TypeError: Cannot convert a Symbol value to a string");
  EXPECT_EQ(call_text("parseFloat", JsValue(), {symbol}),
            "TypeError: Cannot convert a Symbol value to a string");
}

TEST_F(CoreNatives, ParseInt) {
  struct Case {
    std::vector<JsValue> args;
    double want;
  };
  // 2^53. From here on doubles are 2 apart, so an odd integer lies exactly between two of them and
  // shows how ties are rounded.
  const double two53 = 9007199254740992.0;
  // The radix is reduced to 32 bits, so 2^32 + 16 acts as 16. A radix of 0 or NaN means the
  // default, and 1, 37 and -1 give NaN. With radix 10 "0x1A" stops at the x and gives 0. Null is
  // read as the text "null", which is a number in base 36. U+00A0 and U+FEFF are skipped as white
  // space, U+0085 is not. Its literal is split because a hex escape would take the digits 42 as
  // part of itself.
  const Case cases[] = {
      {{s("  -0x1A")}, -26},
      {{s("0x")}, kNaN},
      {{s("0x1A"), n(16)}, 26},
      {{s("0x1A"), n(10)}, 0},
      {{s("12px")}, 12},
      {{s("")}, kNaN},
      {{}, kNaN},
      {{s("-0")}, -0.0},
      {{s("z"), n(36)}, 35},
      {{s("10"), n(37)}, kNaN},
      {{s("10"), n(1)}, kNaN},
      {{s("10"), n(0)}, 10},
      {{s("10"), n(4294967296.0 + 16)}, 16},
      {{s("11"), s("2")}, 3},
      {{s("11"), n(-1)}, kNaN},
      {{s("11"), n(kNaN)}, 11},
      {{s("+7")}, 7},
      {{s("+-7")}, kNaN},
      {{s("\xC2\xA0\xEF\xBB\xBF 42")}, 42},
      {{s("\xC2\x85"
          "42")},
       kNaN},
      {{JsValue::null(), n(36)}, 1112745},
      {{JsValue::boolean(true), n(36)}, 1389110},
      // Radix 10: the first 20 significant digits, correctly rounded, later digits as 0.
      {{s("9007199254740993")}, two53},
      {{s("9007199254740995")}, 9007199254740996.0},
      {{s("123456789012345678901234567890")}, 1.2345678901234568e29},
      {{s("000000000000000000000000000001")}, 1},
      {{s("1" + std::string(400, '0'))}, kInf},
      {{s("18446744073709551617")}, 18446744073709551616.0},
      // Power-of-two radices: correctly rounded.
      {{s("20000000000001"), n(16)}, 9007199254740992.0},
      {{s("20000000000003"), n(16)}, 9007199254740996.0},
      {{s("20000000000001000000001"), n(16)}, 9007199254740994.0 * 68719476736.0},
      {{s(std::string(54, '1')), n(2)}, 18014398509481984.0},
      {{s("7777777777777777777777"), n(8)}, 7.378697629483821e19},
      {{s("vvvvvvvvvvvv"), n(32)}, 1152921504606846976.0},
      {{s("1" + std::string(300, '0')), n(16)}, kInf},
      {{s("ff"), n(16)}, 255},
      {{s("11"), n(3)}, 4},
  };
  // Ties go to the even neighbour: 2^53 + 1 falls to 2^53 and 2^53 + 3 rises to 2^53 + 4. In radix
  // 16, "20000000000001000000001" is (2^53 + 1) * 2^36 + 1. Its last digit lifts it just above the
  // tie, so it rounds up to (2^53 + 2) * 2^36. A parser that dropped the low digits would round
  // down. 2^64 + 1 in decimal must not wrap round to 1.
  for (const Case& c : cases) {
    auto r = call("parseInt", JsValue(), c.args);
    ASSERT_TRUE(r);
    // The comparison keeps the sign of zero, so "-0" has to give -0, and the NaN rows can match.
    EXPECT_TRUE(same_value(r->as_number(), c.want))
        << (c.args.empty() ? "" : c.args[0].to_js_string()) << " gave " << r->as_number();
  }
  // Number.parseInt runs the same native.
  auto r = call("Number.parseInt", JsValue(), {s("0x10")});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->as_number(), 16);
}

TEST_F(CoreNatives, ParseIntObjectArgumentsGoThroughToString) {
  // A wrapper's string comes from ToString (its valueOf/toString path).
  JsValue wrapper =
      in.make_primitive_wrapper(s("12"), in.intrinsics.get(Intrinsic::StringPrototype));
  // The argument is an object, so its text comes from a method found through the String prototype,
  // and only then does the parsing start.
  auto r = call("parseInt", JsValue(), {wrapper});
  SKIP_IF_BLOCKED(r);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->as_number(), 12);
}

TEST_F(CoreNatives, ParseFloat) {
  struct Case {
    const char* text;
    double want;
  };
  // The longest prefix that forms a number counts and the rest is dropped. An exponent without
  // digits belongs to the rest, so "1e+" is 1, while "5.e3" is 5000. Hex is not read, so "0x10"
  // stops after its first 0. Overflow gives an infinity and underflow a zero, both with the sign
  // kept. The last row lies just below the smallest normal double and must round to the largest
  // subnormal one.
  const Case cases[] = {
      {"3.14abc", 3.14},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5},
      {"5.e3", 5000},
      {"1e", 1},
      {"1e+", 1},
      {"1e400", kInf},
      {"-1e400", -kInf},
      {"1e-400", 0},
      {"-1e-400", -0.0},
      {"-0", -0.0},
      {"-Infinityx", -kInf},
      {"Infinity", kInf},
      {"+Infinity", kInf},
      {"infinity", kNaN},
      {"Inf", kNaN},
      {"+-1", kNaN},
      {".", kNaN},
      {"-", kNaN},
      {"", kNaN},
      {"0x10", 0},
      {"  \n\t7", 7},
      {"\xC2\xA0\xEF\xBB\xBF"
       "7",
       7},
      {"\xC2\x85"
       "7",
       kNaN},
      {"1.5e3x", 1500},
      {"0.1", 0.1},
      {"1e-7", 1e-7},
      {"12345678901234567890123", 1.2345678901234568e22},
      {"2.2250738585072011e-308", 2.225073858507201e-308},
  };
  for (const Case& c : cases) {
    auto r = call("parseFloat", JsValue(), {s(c.text)});
    ASSERT_TRUE(r);
    EXPECT_TRUE(same_value(r->as_number(), c.want)) << c.text << " gave " << r->as_number();
  }
  // The absent argument becomes the text "undefined", which has no numeric prefix.
  auto r = call("parseFloat", JsValue(), {});
  ASSERT_TRUE(r);
  EXPECT_TRUE(std::isnan(r->as_number()));
}

// ---- URI ----

TEST_F(CoreNatives, UriEncoding) {
  struct Case {
    const char* path;
    const char* in;
    const char* want;
  };
  // `encodeURI` leaves characters with a meaning in a URI, such as / and ?, while the component
  // form escapes them. `decodeURI` mirrors this: an escape that stands for a reserved character
  // stays as written, including the case of its hex digits, so "%2f" doesn't turn into "%2F".
  // Characters outside ASCII get one escape per UTF-8 byte, four for an emoji. "%ef%bf%bd" is a
  // genuine U+FFFD and must decode, not be mistaken for a sign of bad input.
  const Case cases[] = {
      {"encodeURI", "a b", "a%20b"},
      {"encodeURI", "a/b?c=d#e", "a/b?c=d#e"},
      {"encodeURIComponent", "a/b?c=d#e", "a%2Fb%3Fc%3Dd%23e"},
      {"encodeURIComponent", "!'()*-._~", "!'()*-._~"},
      {"encodeURI", "%", "%25"},
      {"encodeURI", "[]", "%5B%5D"},
      {"encodeURI", "\xC3\xA4", "%C3%A4"},
      {"encodeURI", "\xF0\x9F\x98\x80", "%F0%9F%98%80"},
      {"encodeURI", "", ""},
      {"decodeURI", "%41", "A"},
      {"decodeURI", "%2F", "%2F"},
      {"decodeURI", "%2f", "%2f"},
      {"decodeURIComponent", "%2f", "/"},
      {"decodeURI", "%23", "%23"},
      {"decodeURIComponent", "%23", "#"},
      {"decodeURI", "%E4%BD%A0", "\xE4\xBD\xA0"},
      {"decodeURI", "%C3%A4%2F", "\xC3\xA4%2F"},
      {"decodeURIComponent", "\xC3\xA4%20", "\xC3\xA4 "},
      {"decodeURI", "%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"decodeURI", "%F4%8F%BF%BF", "\xF4\x8F\xBF\xBF"},
      {"decodeURI", "%ef%bf%bd", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(call_text(c.path, JsValue(), {s(c.in)}), c.want) << c.in;
  // The missing argument is converted to text first, and the letters of "undefined" need no
  // escape.
  for (std::string_view f : {"encodeURI", "decodeURI", "encodeURIComponent"})
    EXPECT_EQ(call_text(f, JsValue(), {}), "undefined");
  EXPECT_EQ(call_text("encodeURI", JsValue(), {JsValue::symbol(0)}),
            "TypeError: Cannot convert a Symbol value to a string");
}

TEST_F(CoreNatives, EveryMalformedUri) {
  // The cases cover cut-off and non-hex escapes, a stray continuation byte (%80), and sequences
  // that lack a continuation byte. Others are well formed in their bits but not allowed in UTF-8:
  // overlong forms such as %C0%80, the surrogates U+D800 (%ED%A0%80) and U+DFFF (%ED%BF%BF), and
  // U+110000 (%F4%90%80%80), one past the last code point.
  for (const char* bad : {"%", "%4", "%G1", "%80", "%FF", "%C0%80", "%C1%BF", "%ED%A0%80",
                          "%ED%BF%BF", "%F4%90%80%80", "%F8%80%80%80%80", "%E4%BD", "%E4%BDx",
                          "%E4%41%A0", "%E0%80%80", "%F0%80%80%80", "a%", "%%41", "%C3%C3"}) {
    // One bad escape fails the whole call, so "a%" is an error and not a partial "a". Keeping
    // reserved escapes doesn't make `decodeURI` more lenient about the bytes.
    for (std::string_view f : {"decodeURI", "decodeURIComponent"})
      EXPECT_EQ(call_text(f, JsValue(), {s(bad)}), "URIError: URI malformed") << bad;
  }
}

TEST_F(CoreNatives, EncodeThenDecodeGivesTheTextBack) {
  std::string all;
  // The values sit at the edges where the UTF-8 length changes, plus the last code point. 0xD7FF
  // and 0xE000 enclose the surrogates, which are left out because UTF-8 has no form for them. The
  // zero is appended as a character, so the text has an embedded NUL and must be handled by
  // length.
  for (char32_t c :
       {0x00, 0x20, 0x25, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF}) {
    if (c < 0x80) {
      all += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 + 6 bits: 0x7FF becomes DF BF.
      all += static_cast<char>(0xC0 | (c >> 6));
      all += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: 0x800 becomes E0 A0 80.
      all += static_cast<char>(0xE0 | (c >> 12));
      all += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      all += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four bytes carry 3 + 6 + 6 + 6 bits: 0x10FFFF becomes F4 8F BF BF.
      all += static_cast<char>(0xF0 | (c >> 18));
      all += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      all += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      all += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // Adds the reserved characters and the marks that stay unescaped. The percent sign is already in
  // as 0x25; it has to be encoded as %25, or the decoder would read it as the start of an escape.
  all += "#$&+,/:;=?@ az09!'()*-._~[]";
  // An encoder must be undone by its own partner: `decodeURI` would leave the %2F that
  // `encodeURIComponent` makes of a slash.
  for (auto [enc, dec] : {std::pair{"encodeURI", "decodeURI"},
                          std::pair{"encodeURIComponent", "decodeURIComponent"}}) {
    auto e = call(enc, JsValue(), {s(all)});
    ASSERT_TRUE(e);
    EXPECT_EQ(call_text(dec, JsValue(), {*e}), all) << enc;
  }
}

// ---- Object.prototype.toString ----

TEST_F(CoreNatives, ObjectToStringTags) {
  ObjId op = *in.intrinsics.get(Intrinsic::ObjectPrototype);
  ObjId arr = in.heap.alloc_array(*in.intrinsics.get(Intrinsic::ArrayPrototype), {});
  ObjId plain = in.heap.alloc(op);
  ObjId tagged = in.heap.alloc(op);
  in.heap.define_sym(tagged, sym(WellKnown::ToStringTag),
                     Property::data(s("X"), true, false, true));
  // A tag that is not a string is ignored, so this object reports the built-in "Object" and not
  // "42".
  ObjId number_tag = in.heap.alloc(op);
  in.heap.define_sym(number_tag, sym(WellKnown::ToStringTag),
                     Property::data(n(42), true, false, true));
  // A string tag wins over the built-in one, so this array no longer reports "Array".
  ObjId tagged_array = in.heap.alloc_array(*in.intrinsics.get(Intrinsic::ArrayPrototype), {});
  in.heap.define_sym(tagged_array, sym(WellKnown::ToStringTag),
                     Property::data(s("Y"), true, false, true));
  // The prototype of this object carries the tag "X", so the result also shows that an own tag
  // hides an inherited one.
  ObjId empty_tag = in.heap.alloc(tagged);
  in.heap.define_sym(empty_tag, sym(WellKnown::ToStringTag),
                     Property::data(s(""), true, false, true));
  // A plain allocation that has nothing of a map but its prototype, so the "Map" in the result
  // must come from there.
  ObjId map = in.heap.alloc(*in.intrinsics.get(Intrinsic::MapPrototype));
  JsValue one = s("1");
  auto big = in.coerce_to_bigint(&one);
  ASSERT_TRUE(big);
  struct Case {
    JsValue self;
    const char* want;
  };
  // Undefined and null are answered directly, as they can't be converted to an object. A primitive
  // and its wrapper report the same tag. The iterator helper row passes the prototype itself as
  // the receiver, so its tag is an own property there.
  const Case cases[] = {
      {JsValue(), "[object Undefined]"},
      {JsValue::null(), "[object Null]"},
      {JsValue::object(arr), "[object Array]"},
      {n(1), "[object Number]"},
      {s("x"), "[object String]"},
      {JsValue::boolean(true), "[object Boolean]"},
      {in.make_primitive_wrapper(n(1), in.intrinsics.get(Intrinsic::NumberPrototype)),
       "[object Number]"},
      {in.make_primitive_wrapper(s("x"), in.intrinsics.get(Intrinsic::StringPrototype)),
       "[object String]"},
      {in.make_primitive_wrapper(JsValue::boolean(false),
                                 in.intrinsics.get(Intrinsic::BooleanPrototype)),
       "[object Boolean]"},
      {JsValue::function(*realm::resolve_function(in, "parseInt")), "[object Function]"},
      {JsValue::object(plain), "[object Object]"},
      {JsValue::object(tagged), "[object X]"},
      {JsValue::object(number_tag), "[object Object]"},
      {JsValue::object(tagged_array), "[object Y]"},
      {JsValue::object(empty_tag), "[object ]"},
      {JsValue::object(map), "[object Map]"},
      {JsValue::symbol(0), "[object Symbol]"},
      {*big, "[object BigInt]"},
      {JsValue::object(in.heap.alloc(*in.intrinsics.get(Intrinsic::PromisePrototype))),
       "[object Promise]"},
      {JsValue::object(*in.intrinsics.get(Intrinsic::IteratorHelperPrototype)),
       "[object Iterator Helper]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call_text("Object.prototype.toString", c.self, {}), c.want) << c.want;
}

TEST_F(CoreNatives, ObjectToStringRunsATagGetter) {
  ObjId o = in.heap.alloc(*in.intrinsics.get(Intrinsic::ObjectPrototype));
  // The getter is Symbol.prototype.valueOf: it throws for an object receiver, and the
  // call passes the error on.
  JsValue getter = JsValue::function(*realm::resolve_function(in, "Symbol.prototype.valueOf"));
  // The accessor has a getter and no setter. A failing getter must end the call with its error;
  // falling back to "[object Object]" would hide it.
  in.heap.define_sym(o, sym(WellKnown::ToStringTag),
                     Property::accessor(getter, JsValue(), false, true));
  EXPECT_EQ(call_text("Object.prototype.toString", JsValue::object(o), {}),
            "TypeError: Symbol.prototype method called on a non-symbol");
  // A getter that answers a string supplies the tag, called with the value as receiver.
  ObjId p = in.heap.alloc(*in.intrinsics.get(Intrinsic::ObjectPrototype));
  // `enc` holds `Function.prototype.toString` here, which throws unless its receiver is a
  // function. It can therefore tell whether the getter gets the original value or the object `p`
  // that holds the accessor.
  JsValue enc = JsValue::function(*realm::resolve_function(in, "Function.prototype.toString"));
  in.heap.define_sym(p, sym(WellKnown::ToStringTag),
                     Property::accessor(enc, JsValue(), false, true));
  JsValue f = JsValue::function(*realm::resolve_function(in, "isNaN"));
  (void)in.heap.set_proto(in.func_props(f.as_function()), p);
  // The backing object of `isNaN` now inherits from `p`, so the tag lookup on the function finds
  // the getter there. The getter runs with `isNaN` as `this` and returns its source text, which
  // goes between "[object " and "]" unchanged. With `p` as `this` the result would be a TypeError.
  EXPECT_EQ(call_text("Object.prototype.toString", f, {}),
            "[object function isNaN() { [native code] }]");
}

}  // namespace
}  // namespace fenk_js_engine::interpreter

// JSON.parse, JSON.stringify, JSON.rawJSON and JSON.isRawJSON called as natives: values,
// texts, error messages, depth limits and ceilings.

#include <string>

#include "bigint/bigint.h"
#include "builtins_support.h"

namespace fenk_js_engine::testing {
namespace {

// JSON.stringify(JSON.parse(text)) as text, or the error of either.
std::string round_trip(Natives& t, std::string_view text, std::vector<JsValue> more = {}) {
  auto parsed = t.call("JSON.parse", {t.s(text)});
  // A failed parse ends here with its error text, so an expected error in a caller's row may come
  // from either native.
  if (!parsed) return Natives::text(parsed);
  // The parsed value is the first argument of JSON.stringify. `more` follows it in order: first
  // the replacer, then the gap.
  std::vector<JsValue> args{*parsed};
  for (JsValue& v : more) args.push_back(std::move(v));
  return Natives::text(t.call("JSON.stringify", args));
}

TEST(JsonParse, ErrorMessages) {
  // Each row holds a text and only the middle of its message; the loop adds "SyntaxError: " and "
  // in JSON". The byte order mark row is split in two literals because a C++ hex escape takes
  // every hex digit after it, so "\xBF1" would be one escape.
  const std::pair<const char*, const char*> rows[] = {
      {"", "Unexpected token"},
      {" \t\n\r", "Unexpected token"},
      {"\xC2\xA0 1", "Unexpected token"},
      {"\xEF\xBB\xBF"
       "1",
       "Unexpected token"},
      {"[1 2]", "Expected ',' or ']' after array element"},
      {"[1,]", "Unexpected token"},
      {"[,1]", "Unexpected token"},
      {"[", "Unexpected token"},
      {"{\"a\":1,}", "Expected string"},
      {"{a:1}", "Expected string"},
      {"{\"a\" 1}", "Expected ':' after object key"},
      {"{\"a\":1", "Expected ',' or '}' after object member"},
      {"{", "Expected string"},
      {"1 2", "Unexpected non-whitespace character after JSON"},
      {"truex", "Unexpected non-whitespace character after JSON"},
      {"nul", "Invalid literal"},
      {"tru", "Invalid literal"},
      {"007", "Invalid number"},
      {"1.", "Invalid number"},
      {"1.e2", "Invalid number"},
      {"-.5", "Invalid number"},
      {"-", "Invalid number"},
      {"-e5", "Invalid number"},
      {"1e", "Invalid number"},
      {"1e+", "Invalid number"},
      {"[01]", "Invalid number"},
      {"+1", "Unexpected token"},
      {".5", "Unexpected token"},
      {"NaN", "Unexpected token"},
      {"Infinity", "Unexpected token"},
      {"\"\\u12\"", "Bad unicode escape"},
      {"\"\\x41\"", "Bad escape"},
      {"\"\\", "Bad escape"},
      {"\"a\tb\"", "Bad control character in string literal"},
      {"\"abc", "Unterminated string"},
  };
  for (const auto& [text, message] : rows) {
    // A new engine for each row, so steps or heap state left by one failed parse cannot affect the
    // next.
    Natives t;
    EXPECT_EQ(Natives::text(t.call("JSON.parse", {t.s(text)})),
              std::string("SyntaxError: ") + message + " in JSON")
        << text;
  }
}

TEST(JsonParse, Values) {
  Natives t;
  // Natives::text puts quotes around a string result and does not escape its content. That tells
  // the string "1" from the number 1, and it is why string rows expect an extra pair of quotes.
  auto parse = [&](std::string_view text) {
    return Natives::text(t.call("JSON.parse", {t.s(text)}));
  };
  EXPECT_EQ(parse("0"), "0");
  EXPECT_EQ(parse("-0.5e-3"), "-0.0005");
  EXPECT_EQ(parse("10E+2"), "1000");
  // The sign of zero survives parsing, so -0 must not be folded into an integer 0.
  EXPECT_EQ(parse("-0"), "-0");
  // A number that fits the grammar but not a double is no error: it becomes an infinity with its
  // sign.
  EXPECT_EQ(parse("1e400"), "Infinity");
  EXPECT_EQ(parse("-1e400"), "-Infinity");
  EXPECT_EQ(parse(" true "), "true");
  EXPECT_EQ(parse("null"), "null");
  EXPECT_EQ(parse("\"\\u0041\\u00e9\""), "\"A\xC3\xA9\"");
  // A surrogate pair joins into one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is
  // F0 9F 98 80 in UTF-8. The halves must not be encoded one by one.
  EXPECT_EQ(parse("\"\\uD83D\\uDE00\""), "\"\xF0\x9F\x98\x80\"");
  // A half without its partner becomes U+FFFD (EF BF BD), whether it is the high or the low one,
  // and parsing goes on with what follows.
  EXPECT_EQ(parse("\"\\uD83D\""), "\"\xEF\xBF\xBD\"");
  EXPECT_EQ(parse("\"\\uDE00\""), "\"\xEF\xBF\xBD\"");
  EXPECT_EQ(parse("\"\\uD83Dx\""), "\"\xEF\xBF\xBDx\"");
  // The escape after a lone high half is read ahead but is not a low half. Only the high half is
  // replaced, and the "A" must still come out.
  EXPECT_EQ(parse("\"\\uD83D\\u0041\""),
            "\"\xEF\xBF\xBD"
            "A\"");
  // DEL and U+2028 may stand unescaped in a string; the control character error is for characters
  // such as the raw tab in the error rows.
  EXPECT_EQ(parse("\"\x7F\xE2\x80\xA8\""), "\"\x7F\xE2\x80\xA8\"");
  EXPECT_EQ(parse("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""), "\"\"\\/\b\f\n\r\t\"");
  // The text is the argument's display string: no script code runs.
  EXPECT_EQ(Natives::text(t.call("JSON.parse", {})), "SyntaxError: Unexpected token in JSON");
  EXPECT_EQ(Natives::text(t.call("JSON.parse", {Natives::n(1)})), "1");
  EXPECT_EQ(Natives::text(t.call("JSON.parse", {JsValue::null()})), "null");
  EXPECT_EQ(Natives::text(t.call("JSON.parse", {JsValue::boolean(true)})), "true");
  // A String wrapper is not unwrapped to its "1". Its display string is parsed instead, and that
  // does not start a JSON value.
  JsValue wrapper = t.in.make_primitive_wrapper(t.s("1"), std::nullopt);
  EXPECT_EQ(Natives::text(t.call("JSON.parse", {wrapper})),
            "SyntaxError: Unexpected token in JSON");
  // A reviver that is not a function is ignored.
  EXPECT_EQ(Natives::text(t.call("JSON.parse", {t.s("7"), JsValue::object(0)})), "7");
}

TEST(JsonParse, ObjectsAndArrays) {
  Natives t;
  auto obj =
      t.call("JSON.parse", {t.s("{\"a\":1,\"b\":[true,null,\"x\"],\"a\":2,\"__proto__\":3}")});
  ASSERT_TRUE(obj && obj->is_object());
  ObjId id = obj->as_object();
  // The repeated "a" keeps its first place but takes its last value, 2. "__proto__" is an ordinary
  // own key here, so the prototype checked below stays the default one.
  EXPECT_EQ(t.in.heap.own_keys(id), (std::vector<std::string>{"a", "b", "__proto__"}));
  EXPECT_EQ(t.in.heap.get_own(id, "a")->as_number(), 2);
  EXPECT_EQ(t.in.heap.proto_of(id), t.in.intrinsics.get(interpreter::Intrinsic::ObjectPrototype));
  JsValue arr = *t.in.heap.get_own(id, "b");
  ASSERT_TRUE(t.in.heap.obj(arr.as_object()).is_array());
  EXPECT_EQ(t.in.heap.obj(arr.as_object()).side()->elements.size(), 3u);
  // Index keys come first in ascending order, then the others in the order they were read: "b",
  // "2", "a", "1" gives 1, 2, b, a.
  EXPECT_EQ(round_trip(t, "{\"b\":1,\"2\":0,\"a\":1,\"1\":0}"),
            "\"{\"1\":0,\"2\":0,\"b\":1,\"a\":1}\"");
}

TEST(JsonParse, RepeatedStringsShareABufferAndTablesTakeTheirFinalSize) {
  Natives t;
  // Nested objects of several sizes, a repeated key, index keys, equal strings at every
  // depth (short, long, escaped, non-ASCII), one longer than the shared ones.
  std::string long_text(80, 'x');
  std::string text = "{\"k\":\"caf\u00e9\",\"n\":{\"a\":\"café\",\"b\":\"q\\\"\",\"1\":\"" +
                     long_text + "\"},\"list\":[\"q\\\"\",\"café\",\"" + long_text +
                     "\",{}],\"k\":\"café\",\"0\":\"q\\\"\"}";
  auto obj = t.call("JSON.parse", {t.s(text)});
  ASSERT_TRUE(obj && obj->is_object()) << Natives::text(obj);
  ObjId id = obj->as_object();
  // "0" is an index key and moves to the front; "k" stays where it was first read although its
  // value comes from the second one.
  EXPECT_EQ(t.in.heap.own_keys(id), (std::vector<std::string>{"0", "k", "n", "list"}));
  // Four members (one key repeated): the table is made for the five members read.
  EXPECT_EQ(t.in.heap.obj(id).props->cap(), 5u);
  ObjId inner = t.in.heap.get_own(id, "n")->as_object();
  EXPECT_EQ(t.in.heap.obj(inner).props->cap(), 3u);
  EXPECT_EQ(t.in.heap.own_keys(inner), (std::vector<std::string>{"1", "a", "b"}));
  JsValue list = *t.in.heap.get_own(id, "list");
  const auto& els = t.in.heap.obj(list.as_object()).side()->elements;
  ASSERT_EQ(els.size(), 4u);
  // An object without members gets no property table at all, so code that reads `props` must allow
  // for null.
  EXPECT_EQ(t.in.heap.obj(els[3].as_object()).props, nullptr);
  JsValue k = *t.in.heap.get_own(id, "k");
  JsValue a = *t.in.heap.get_own(inner, "a");
  EXPECT_EQ(k.as_string(), "café");
  // Equal buffer pointers, not just equal text, show the sharing. It reaches across objects and
  // arrays at different depths.
  EXPECT_EQ(k.str_buf(), a.str_buf());
  EXPECT_EQ(k.str_buf(), els[1].str_buf());
  EXPECT_EQ(els[0].as_string(), "q\"");
  EXPECT_EQ(els[0].str_buf(), t.in.heap.get_own(id, "0")->str_buf());
  EXPECT_EQ(els[0].str_buf(), t.in.heap.get_own(inner, "b")->str_buf());
  JsValue long_a = *t.in.heap.get_own(inner, "1");
  EXPECT_EQ(long_a.as_string(), long_text);
  EXPECT_EQ(els[2].as_string(), long_text);
  // The 80-byte string is over the length that is shared, so equal text still gets two buffers.
  EXPECT_NE(long_a.str_buf(), els[2].str_buf());
  // A shared buffer is never appended to in place: the other holders keep their text.
  auto joined = t.in.concat(k, t.s("!"));
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->as_string(), "café!");
  EXPECT_EQ(a.as_string(), "café");
  EXPECT_EQ(els[1].as_string(), "café");
}

TEST(JsonParse, NestingDepth) {
  Natives t;
  // 512 open arrays are the most that parse; the 513th is refused.
  std::string ok(512, '['), bad(513, '[');
  ok += std::string(512, ']');
  bad += std::string(513, ']');
  EXPECT_TRUE(t.call("JSON.parse", {t.s(ok)}));
  EXPECT_EQ(Natives::text(t.call("JSON.parse", {t.s(bad)})),
            "SyntaxError: maximum nesting depth exceeded in JSON");
  // A scalar counts as a level of its own. Inside 511 arrays the 1 is at level 512 and passes;
  // inside 512 it would be at level 513 and fails, although 512 arrays with nothing inside are
  // accepted.
  std::string in511 = std::string(511, '[') + "1" + std::string(511, ']');
  std::string in512 = std::string(512, '[') + "1" + std::string(512, ']');
  EXPECT_TRUE(t.call("JSON.parse", {t.s(in511)}));
  EXPECT_EQ(Natives::text(t.call("JSON.parse", {t.s(in512)})),
            "SyntaxError: maximum nesting depth exceeded in JSON");
}

TEST(JsonParse, OneStepPerValueAndPerEightBytes) {
  Natives t;
  // Five values and nine bytes of text.
  t.in.max_steps = t.in.steps + 6;
  // The array and its four numbers make 5 steps, and 9 bytes / 8 makes 1 more. The whole allowance
  // of 6 may be used up without an error.
  EXPECT_TRUE(t.call("JSON.parse", {t.s("[1,2,3,4]")}));
  // The limit is an absolute count over the engine's life, so this second call starts with nothing
  // left.
  EXPECT_EQ(
      Natives::text(t.call("JSON.parse", {t.s("[1]")})),
      "Fatal: step limit exceeded — execution aborted (possible non-terminating computation)");
}

TEST(JsonStringify, Rows) {
  Natives t;
  EXPECT_EQ(round_trip(t, "{\"a\":1,\"b\":[1,\"x\"]}"), "\"{\"a\":1,\"b\":[1,\"x\"]}\"");
  EXPECT_EQ(round_trip(t, "{\"a\":1,\"b\":[1,2]}", {JsValue::null(), Natives::n(2)}),
            "\"{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2\n  ]\n}\"");
  // Empty containers stay closed up even with a gap: no line break goes between the brackets.
  EXPECT_EQ(round_trip(t, "[]", {JsValue::null(), Natives::n(2)}), "\"[]\"");
  EXPECT_EQ(round_trip(t, "{}", {JsValue::null(), Natives::n(2)}), "\"{}\"");
  EXPECT_EQ(round_trip(t, "[[]]", {JsValue::null(), Natives::n(1)}), "\"[\n []\n]\"");
  EXPECT_EQ(round_trip(t, "{\"a\":1}", {JsValue::null(), t.s("\t")}), "\"{\n\t\"a\": 1\n}\"");
  // A string gap is cut to its first 10 characters, so "kl" is dropped.
  EXPECT_EQ(round_trip(t, "{\"a\":1}", {JsValue::null(), t.s("abcdefghijkl")}),
            "\"{\nabcdefghij\"a\": 1\n}\"");
  // Numeric gaps are capped at 10 spaces, and infinity must go through the same cap.
  for (double gap : {20.0, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(round_trip(t, "[1]", {JsValue::null(), Natives::n(gap)}), "\"[\n          1\n]\"");
  }
  // A Number wrapper is unwrapped first and then capped, from 12 to 10.
  JsValue twelve = t.in.make_primitive_wrapper(Natives::n(12), std::nullopt);
  EXPECT_EQ(round_trip(t, "[1]", {JsValue::null(), twelve}), "\"[\n          1\n]\"");
  // Gaps below 1, NaN and values that are neither number nor string all mean compact output, not
  // an error.
  for (JsValue gap : {Natives::n(0), Natives::n(-5), Natives::n(NAN), JsValue::boolean(true)}) {
    EXPECT_EQ(round_trip(t, "[1]", {JsValue::null(), gap}), "\"[1]\"");
  }
  // A fraction is cut, not rounded: 2.9 gives two spaces.
  EXPECT_EQ(round_trip(t, "[1]", {JsValue::null(), Natives::n(2.9)}), "\"[\n  1\n]\"");
  auto str = [&](JsValue v) { return Natives::text(t.call("JSON.stringify", {v})); };
  // Values with no JSON form give the value undefined, shown without quotes, and not a string
  // holding that word.
  EXPECT_EQ(str(JsValue()), "undefined");
  EXPECT_EQ(Natives::text(t.call("JSON.stringify", {})), "undefined");
  EXPECT_EQ(str(JsValue::symbol(0)), "undefined");
  EXPECT_EQ(str(JsValue::function(0)), "undefined");
  EXPECT_EQ(str(Natives::n(NAN)), "\"null\"");
  // The sign of zero is lost here, unlike in JSON.parse.
  EXPECT_EQ(str(Natives::n(-0.0)), "\"0\"");
  EXPECT_EQ(str(Natives::n(1e21)), "\"1e+21\"");
  EXPECT_EQ(str(t.s("a\x01\"\\\n\xE2\x80\xA8\x1F\x0B/")),
            "\"\"a\\u0001\\\"\\\\\\n\xE2\x80\xA8\\u001f\\u000b/\"\"");
  EXPECT_EQ(str(t.in.make_primitive_wrapper(t.s("a"), std::nullopt)), "\"\"a\"\"");
  EXPECT_EQ(str(t.in.make_primitive_wrapper(Natives::n(3), std::nullopt)), "\"3\"");
  EXPECT_EQ(str(t.in.make_primitive_wrapper(JsValue::boolean(false), std::nullopt)), "\"false\"");
  EXPECT_EQ(str(JsValue::bigint(bigint::BigInt::from_u64(1, &t.in.meter))),
            "TypeError: Do not know how to serialize a BigInt");
  // The wrapper is unwrapped before the type check, so it fails just as the bare BigInt does.
  EXPECT_EQ(str(t.in.make_primitive_wrapper(
                JsValue::bigint(bigint::BigInt::from_u64(1, &t.in.meter)), std::nullopt)),
            "TypeError: Do not know how to serialize a BigInt");
}

TEST(JsonStringify, ReplacerArraysAndCycles) {
  Natives t;
  auto parse = [&](std::string_view text) { return *t.call("JSON.parse", {t.s(text)}); };
  JsValue obj = parse("{\"a\":1,\"b\":2,\"c\":3}");
  JsValue list = parse("[\"c\",\"a\",\"c\",7]");
  // The list sets both the choice and the order of members: "c" comes before "a", the second "c"
  // is ignored, and 7 matches no key.
  EXPECT_EQ(Natives::text(t.call("JSON.stringify", {obj, list})), "\"{\"c\":3,\"a\":1}\"");
  // A number in the list is turned into a key, so 1 selects "1".
  EXPECT_EQ(Natives::text(t.call("JSON.stringify", {parse("{\"1\":\"x\"}"), parse("[1]")})),
            "\"{\"1\":\"x\"}\"");
  // An empty list selects nothing, which is not the same as having no replacer.
  EXPECT_EQ(Natives::text(t.call("JSON.stringify", {obj, parse("[]")})), "\"{}\"");
  // The list applies to objects at every depth but does not filter array elements.
  EXPECT_EQ(
      Natives::text(t.call("JSON.stringify", {parse("[{\"a\":1,\"b\":2}]"), parse("[\"b\"]")})),
      "\"[{\"b\":2}]\"");
  // A cycle, and the same object twice side by side.
  JsValue self = parse("{}");
  ASSERT_TRUE(t.in.heap.set(self.as_object(), "self", self));
  EXPECT_EQ(Natives::text(t.call("JSON.stringify", {self})),
            "TypeError: Converting circular structure to JSON");
  JsValue x = parse("{}");
  ObjId pair =
      t.in.heap.alloc_array(*t.in.intrinsics.get(interpreter::Intrinsic::ArrayPrototype), {x, x});
  // Only an object that is still being written counts as a cycle. `x` is finished before it is met
  // again, so it is simply written twice.
  EXPECT_EQ(Natives::text(t.call("JSON.stringify", {JsValue::object(pair)})), "\"[{},{}]\"");
}

TEST(JsonStringify, NestingDepthAndDeepNativeStack) {
  Natives t;
  std::string ok = std::string(512, '[') + std::string(512, ']');
  EXPECT_EQ(round_trip(t, ok), "\"" + ok + "\"");
  JsValue deep = *t.call("JSON.parse", {t.s(ok)});
  // The 513th level has to be added on the heap, because JSON.parse would refuse a text that deep
  // before JSON.stringify could be tried.
  ObjId outer =
      t.in.heap.alloc_array(*t.in.intrinsics.get(interpreter::Intrinsic::ArrayPrototype), {deep});
  EXPECT_EQ(Natives::text(t.call("JSON.stringify", {JsValue::object(outer)})),
            "RangeError: JSON.stringify exceeded maximum nesting depth");
}

TEST(JsonStringify, TwoStepsPerPropertyOrElementAndOneMorePerNumber) {
  Natives t;
  JsValue v = *t.call("JSON.parse", {t.s("[1,[2,3],{\"a\":4}]")});
  // Read after the parse, so only the steps of JSON.stringify are counted: 7 * 2 + 4 = 18.
  uint64_t before = t.in.steps;
  ASSERT_TRUE(t.call("JSON.stringify", {v}));
  // The value, three elements, two nested elements and one member: seven, two steps
  // each, and one more for each of the four numbers' digits; the 17 bytes of text are
  // below a step.
  EXPECT_EQ(t.in.steps - before, 18u);
}

TEST(JsonStringify, DagOfTwoToTheThirtyNodesEndsWithTheStepFatal) {
  Natives t;
  JsValue node = *t.call("JSON.parse", {t.s("0")});
  auto proto = *t.in.intrinsics.get(interpreter::Intrinsic::ArrayPrototype);
  // Each turn puts the same node in both slots, so 30 small arrays stand for 2^30 leaves. There is
  // no cycle and the depth is far below 512, so neither of those checks can end the walk.
  for (int i = 0; i < 30; ++i) node = JsValue::object(t.in.heap.alloc_array(proto, {node, node}));
  // At two steps per element, the million steps run out before 500,000 elements, long before the
  // text itself gets large.
  t.in.max_steps = t.in.steps + 1'000'000;
  EXPECT_EQ(
      Natives::text(t.call("JSON.stringify", {node})),
      "Fatal: step limit exceeded — execution aborted (possible non-terminating computation)");
}

TEST(JsonStringify, ResultPastTheStringCeilingIsARangeError) {
  Natives t;
  // 2^22 copies of a 16-byte string: 64 MiB of text and more with the quotes.
  std::string sixteen(16, 'x');
  JsValue s = t.s(sixteen);
  auto proto = *t.in.intrinsics.get(interpreter::Intrinsic::ArrayPrototype);
  // The arrays repeat one string and one inner array, so the heap stays small and only the output
  // is large. With quotes and a comma each copy takes about 19 bytes, or some 76 MiB in all.
  JsValue node = JsValue::object(t.in.heap.alloc_array(proto, std::vector<JsValue>(1024, s)));
  node = JsValue::object(t.in.heap.alloc_array(proto, std::vector<JsValue>(4096, node)));
  EXPECT_EQ(Natives::text(t.call("JSON.stringify", {node})), "RangeError: Invalid string length");
}

TEST(JsonRaw, RawJsonAndIsRawJson) {
  Natives t;
  auto raw = [&](JsValue v) { return t.call("JSON.rawJSON", {v}); };
  // A double cannot hold 1e1000, so finding it unchanged in the output below shows that the text
  // is copied and not parsed and printed again.
  auto r = raw(t.s("1e1000"));
  ASSERT_TRUE(r && r->is_object());
  ObjId id = r->as_object();
  EXPECT_FALSE(t.in.heap.proto_of(id));
  auto p = t.in.heap.get_own_property(id, "rawJSON");
  ASSERT_TRUE(p);
  // The property can be seen but not changed, deleted or joined by others, so the text that was
  // checked is the text that stays.
  EXPECT_TRUE(p->enumerable());
  EXPECT_FALSE(p->writable() || p->configurable());
  EXPECT_TRUE(t.in.heap.obj(id).non_extensible);
  EXPECT_EQ(Natives::text(t.call("JSON.isRawJSON", {*r})), "true");
  ObjId holder = t.in.heap.alloc(*t.in.intrinsics.get(interpreter::Intrinsic::ObjectPrototype));
  ASSERT_TRUE(t.in.heap.set(holder, "n", *r));
  EXPECT_EQ(Natives::text(t.call("JSON.stringify", {JsValue::object(holder)})),
            "\"{\"n\":1e1000}\"");
  EXPECT_EQ(Natives::text(t.call("JSON.stringify",
                                 {JsValue::object(holder), JsValue::null(), Natives::n(2)})),
            "\"{\n  \"n\": 1e1000\n}\"");
  EXPECT_TRUE(raw(t.s("\"a\"")));
  EXPECT_TRUE(raw(JsValue::null()));
  // The argument is converted to a string first, and that string is what is stored, not the
  // number.
  auto minus = raw(Natives::n(-1));
  ASSERT_TRUE(minus);
  EXPECT_EQ(t.in.heap.get_own(minus->as_object(), "rawJSON")->as_string(), "-1");
  EXPECT_EQ(Natives::text(t.call("JSON.rawJSON", {})), "SyntaxError: Unexpected token in JSON");
  EXPECT_EQ(Natives::text(raw(t.s("01"))), "SyntaxError: Invalid number in JSON");
  // Empty text and blanks at either end are refused with a message of their own, although
  // JSON.parse accepts blanks around a value.
  for (const char* padded : {"", " 1", "1\n", "\t"}) {
    EXPECT_EQ(Natives::text(raw(t.s(padded))),
              "SyntaxError: JSON.rawJSON: empty or whitespace-padded raw JSON text");
  }
  // This parser message already ends in "JSON", and the usual " in JSON" is still added.
  EXPECT_EQ(Natives::text(raw(t.s("1 2"))),
            "SyntaxError: Unexpected non-whitespace character after JSON in JSON");
  // A no-break space is not JSON whitespace, so it gets past the padding check and is refused by
  // the parser.
  EXPECT_EQ(Natives::text(raw(t.s("\xC2\xA0"
                                  "1"))),
            "SyntaxError: Unexpected token in JSON");
  for (const char* object : {"{}", "[1]"}) {
    EXPECT_EQ(Natives::text(raw(t.s(object))),
              "SyntaxError: JSON.rawJSON: the outermost value must not be an object or array");
  }
  // An unfinished object gives the parser's error and not the one about the outermost value, so an
  // opening brace alone does not decide the message.
  EXPECT_EQ(Natives::text(raw(t.s("{"))), "SyntaxError: Expected string in JSON");
  EXPECT_EQ(Natives::text(raw(JsValue::symbol(0))),
            "TypeError: Cannot convert a Symbol value to a string");
  // A plain object with the same property is not raw JSON: JSON.isRawJSON must not go by the
  // property name.
  JsValue lookalike = *t.call("JSON.parse", {t.s("{\"rawJSON\":\"1\"}")});
  EXPECT_EQ(Natives::text(t.call("JSON.isRawJSON", {lookalike})), "false");
  EXPECT_EQ(Natives::text(t.call("JSON.isRawJSON", {t.s("1")})), "false");
  EXPECT_EQ(Natives::text(t.call("JSON.isRawJSON", {})), "false");
}

}  // namespace
}  // namespace fenk_js_engine::testing

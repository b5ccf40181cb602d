/*
 * Checks the conversion between JSON-RPC 2.0 text and Frame in both directions, the decoding of
 * error objects into McpWireError, and parse_incoming, which joins a failure to the id it should
 * be answered under. Most tests walk a table of texts and stream the text on failure, so a broken
 * row names itself. Parse failures are compared as whole error values, including the method name
 * or reason they carry, and written frames are compared byte for byte. The tests share no state
 * and may run in any order.
 */
#include "fenk_mcp/frame.h"

#include <gtest/gtest.h>

#include <string>

namespace fenk_mcp {
namespace {

using nlohmann::json;

// Parses and writes the text again in one step. A parse failure comes back as a string starting
// with "error: " instead of being dereferenced, so the comparison in the caller fails and shows
// the diagnostic. It cannot be taken for a frame, because a written frame starts with "{".
std::string roundtrip(std::string_view text) {
  auto frame = Frame::parse(text);
  if (!frame) return "error: " + frame.error().diagnostic();
  return Frame::serialise(*frame);
}

// Every row must give the same malformed_frame error, whichever rule it breaks: not a JSON object,
// a version that is not exactly the string "2.0", a second value or stray text after the object, a
// bad id, or neither a method, a result nor a readable error.
TEST(FrameParse, MalformedTexts) {
  // Types count, not just values: the number 2.0 is not the version "2.0", and the id 1.0 is
  // refused although it is whole. The id 9223372036854775808 is one more than a signed 64-bit
  // integer holds. A tools/list without an id, or with a null one, is malformed instead of
  // becoming a notification. An error object needs an integer code within the same 64-bit range.
  const char* cases[] = {
      "",
      "   ",
      "not json",
      "[]",
      "[1]",
      "\"x\"",
      "{}",
      R"({"id":1,"method":"tools/list"})",
      R"({"jsonrpc":2,"id":1,"method":"tools/list"})",
      R"({"jsonrpc":2.0,"id":1,"method":"tools/list"})",
      R"({"jsonrpc":"2.0 ","id":1,"method":"tools/list"})",
      R"({"jsonrpc":"2.0","id":1,"method":"tools/list"} {})",
      R"({"jsonrpc":"2.0","id":1,"method":"tools/list"} x)",
      R"({"jsonrpc":"2.0","method":"tools/list"})",
      R"({"jsonrpc":"2.0","method":"tools/list","id":null})",
      R"({"jsonrpc":"2.0","method":5,"id":1})",
      R"({"jsonrpc":"2.0","id":9223372036854775808,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":1.0,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":true,"method":"ping"})",
      R"({"jsonrpc":"2.0","id":[],"method":"ping"})",
      R"({"jsonrpc":"2.0","id":{},"method":"ping"})",
      R"({"jsonrpc":"2.0","id":null,"result":{}})",
      R"({"jsonrpc":"2.0","result":{}})",
      R"({"jsonrpc":"2.0","id":1})",
      R"({"jsonrpc":"2.0","id":1,"error":{"message":"x"}})",
      R"({"jsonrpc":"2.0","id":1,"error":{"code":"-32000"}})",
      R"({"jsonrpc":"2.0","id":1,"error":{"code":1.0}})",
      R"({"jsonrpc":"2.0","id":1,"error":{"code":9223372036854775808}})",
      R"({"jsonrpc":"2.0","id":1,"error":"boom"})",
  };
  for (const char* text : cases) {
    auto frame = Frame::parse(text);
    // An ASSERT, because error() may not be called on a result that holds a frame. It leaves the
    // whole test at the first such text, so later rows are then not checked.
    ASSERT_FALSE(frame.has_value()) << text;
    EXPECT_EQ(frame.error(), McpWireError::malformed_frame()) << text;
  }
}

TEST(FrameParse, TooDeeplyNestedParamsAreMalformed) {
  std::string deep = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)";
  // The brackets balance and the last brace closes the outer object, so the text is well-formed
  // JSON and depth alone is the reason to refuse it. The test does not fix where the limit lies,
  // only that 100000 levels exceed it.
  deep += std::string(100000, '[') + std::string(100000, ']') + "}";
  auto frame = Frame::parse(deep);
  ASSERT_FALSE(frame.has_value());
  EXPECT_EQ(frame.error(), McpWireError::malformed_frame());
}

// Method names match exactly, so a capital letter or a trailing space makes a name unknown, and
// the error returns it unchanged for the peer to see.
TEST(FrameParse, UnknownMethodsKeepTheirName) {
  // The last row has an id of true, which MalformedTexts shows to be malformed with a known
  // method. Here the unknown method is reported instead, so for Frame::parse the name takes
  // precedence over the id.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"foo"})", "foo"},
      {R"({"jsonrpc":"2.0","method":"Tools/List"})", "Tools/List"},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping "})", "ping "},
      {R"({"jsonrpc":"2.0","id":true,"method":"notifications/roots/list_changed"})",
       "notifications/roots/list_changed"},
  };
  for (auto [text, name] : cases) {
    auto frame = Frame::parse(text);
    ASSERT_FALSE(frame.has_value()) << text;
    EXPECT_EQ(frame.error(), McpWireError::unknown_method(name)) << text;
  }
}

// Ids may be any signed 64-bit integer or any string, the empty one included. The string "7" must
// stay a string: an answer sent under the integer 7 would not match the peer's request.
TEST(FrameParse, ValidIds) {
  // INT64_MIN is used because C++ reads -9223372036854775808 as a minus applied to
  // 9223372036854775808, which does not fit the signed type.
  const std::pair<const char*, RequestId> cases[] = {
      {"0", std::int64_t{0}},
      {"-1", std::int64_t{-1}},
      {"9223372036854775807", std::int64_t{9223372036854775807}},
      {"-9223372036854775808", std::int64_t{INT64_MIN}},
      {R"("")", std::string()},
      {R"("7")", std::string("7")},
  };
  for (const auto& [id, expected] : cases) {
    // The id is pasted in as raw JSON, which is why the string rows bring their own quotes.
    std::string text = std::string(R"({"jsonrpc":"2.0","method":"ping","id":)") + id + "}";
    auto frame = Frame::parse(text);
    ASSERT_TRUE(frame.has_value()) << text;
    // std::get throws if the frame is of another kind, which gtest reports as a failure of this
    // test.
    EXPECT_EQ(std::get<Request>(frame->value).id, expected) << text;
  }
}

// The members present, not the method's name alone, choose between a request, a notification and a
// response.
TEST(FrameParse, Kinds) {
  auto request = Frame::parse(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  ASSERT_TRUE(request.has_value());
  // Params left out of the text are held as a JSON null, the same as params given as null.
  EXPECT_EQ(*request, Frame(Request{std::int64_t{1}, McpMethod::ToolsList, nullptr}));

  // For a notification method a null id counts as no id, whereas tools/list with a null id is
  // malformed.
  for (const char* text : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                           R"({"jsonrpc":"2.0","method":"notifications/initialized","id":null})"}) {
    auto n = Frame::parse(text);
    ASSERT_TRUE(n.has_value()) << text;
    EXPECT_EQ(*n, Frame(Notification{McpMethod::NotificationsInitialized, nullptr}));
  }
  // With a usable id the same method is a request, so the sender can be given an answer.
  auto with_id = Frame::parse(R"({"jsonrpc":"2.0","method":"notifications/initialized","id":3})");
  ASSERT_TRUE(with_id.has_value());
  EXPECT_EQ(*with_id,
            Frame(Request{std::int64_t{3}, McpMethod::NotificationsInitialized, nullptr}));

  // When a response holds both members, the result is taken and the error is dropped.
  auto both = Frame::parse(R"({"jsonrpc":"2.0","id":"a","result":[1],"error":{"code":1}})");
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(*both, Frame::result(std::string("a"), json::array({1})));

  // "method" decides the kind whatever "result" and "error" say.
  auto method_wins = Frame::parse(R"({"jsonrpc":"2.0","id":2,"method":"ping","result":1})");
  ASSERT_TRUE(method_wins.has_value());
  EXPECT_TRUE(std::holds_alternative<Request>(method_wins->value));
}

// Fixes the exact output: no spaces, and members in alphabetical order at every level, because
// nlohmann::json keeps objects sorted by key. A change of key order, error code or message text
// shows up here.
TEST(FrameWrite, ByteExact) {
  // Absent values are written out, not left off: null params become "params":null, and an error
  // without an id gets "id":null. The progress row builds its params as b, then a, to show that
  // they are written as a, then b. Each error's data holds its kind and its fields by name, which
  // is what lets a reader rebuild it without taking the message apart.
  const std::pair<Frame, const char*> cases[] = {
      {Frame::error(std::int64_t{7}, McpWireError::unknown_method("foo")),
       R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"foo"},"message":"unknown method: \"foo\""},"id":7,"jsonrpc":"2.0"})"},
      {Frame::result(std::string("a"), json::object()),
       R"({"id":"a","jsonrpc":"2.0","result":{}})"},
      {Frame::result(std::int64_t{-3}, nullptr), R"({"id":-3,"jsonrpc":"2.0","result":null})"},
      {Frame(Request{std::int64_t{1}, McpMethod::ToolsList, nullptr}),
       R"({"id":1,"jsonrpc":"2.0","method":"tools/list","params":null})"},
      {Frame(Notification{McpMethod::NotificationsProgress, json{{"b", 1}, {"a", 2}}}),
       R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"a":2,"b":1}})"},
      {Frame::error(std::nullopt, McpWireError::malformed_frame()),
       R"({"error":{"code":-32700,"data":{"kind":"MalformedFrame"},"message":"malformed frame"},"id":null,"jsonrpc":"2.0"})"},
      {Frame::error(std::int64_t{1}, McpWireError::unsupported_version("2024-01-01", "2025-11-25")),
       R"({"error":{"code":-32001,"data":{"kind":"UnsupportedVersion","peer":"2024-01-01","supported_range":"2025-11-25"},"message":"unsupported protocol version: \"2024-01-01\""},"id":1,"jsonrpc":"2.0"})"},
      {Frame::error(std::int64_t{1},
                    McpWireError::invalid_params("tools/call", "missing field `name`")),
       R"({"error":{"code":-32602,"data":{"kind":"InvalidParams","method":"tools/call","reason":"missing field `name`"},"message":"invalid params for method \"tools/call\""},"id":1,"jsonrpc":"2.0"})"},
      {Frame::error(std::int64_t{1}, McpWireError::transport("gone")),
       R"({"error":{"code":-32000,"data":{"kind":"Transport","reason":"gone"},"message":"transport error"},"id":1,"jsonrpc":"2.0"})"},
      {Frame::error(std::int64_t{1},
                    McpWireError::handshake_refused("initialize already completed")),
       R"({"error":{"code":-32002,"data":{"kind":"HandshakeRefused","reason":"initialize already completed"},"message":"handshake refused"},"id":1,"jsonrpc":"2.0"})"},
      {Frame::error(std::int64_t{1}, McpWireError::internal_error("audit write failed: x")),
       R"({"error":{"code":-32603,"data":{"kind":"InternalError","reason":"audit write failed: x"},"message":"internal error"},"id":1,"jsonrpc":"2.0"})"},
  };
  for (const auto& [frame, text] : cases) EXPECT_EQ(Frame::serialise(frame), text);
}

// The texts are already in the form the writer produces, with sorted members, no spaces and params
// spelled out, so input and output can be equal only if parsing loses nothing.
TEST(FrameWrite, RoundTripOfEveryKind) {
  // The error rows use the same code and message that ByteExact expects for their kind. A row with
  // other wording would test decoding, not the round trip.
  const char* texts[] = {
      R"({"id":1,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{},"name":"x"}})",
      R"({"id":"r","jsonrpc":"2.0","method":"initialize","params":null})",
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
      R"({"id":5,"jsonrpc":"2.0","result":{"tools":[]}})",
      R"({"error":{"code":-32601,"data":{"kind":"UnknownMethod","name":"foo"},"message":"unknown method: \"foo\""},"id":7,"jsonrpc":"2.0"})",
      R"({"error":{"code":-32700,"data":{"kind":"MalformedFrame"},"message":"malformed frame"},"id":1,"jsonrpc":"2.0"})",
      R"({"error":{"code":-32001,"data":{"kind":"UnsupportedVersion","peer":"x","supported_range":"2025-11-25"},"message":"unsupported protocol version: \"x\""},"id":1,"jsonrpc":"2.0"})",
      R"({"error":{"code":-32602,"data":{"kind":"InvalidParams","method":"m","reason":"r"},"message":"invalid params for method \"m\""},"id":1,"jsonrpc":"2.0"})",
      R"({"error":{"code":-32000,"data":{"kind":"Transport","reason":"r"},"message":"transport error"},"id":1,"jsonrpc":"2.0"})",
      R"({"error":{"code":-32002,"data":{"kind":"HandshakeRefused","reason":"r"},"message":"handshake refused"},"id":1,"jsonrpc":"2.0"})",
      R"({"error":{"code":-32603,"data":{"kind":"InternalError","reason":"r"},"message":"internal error"},"id":1,"jsonrpc":"2.0"})",
  };
  for (const char* text : texts) EXPECT_EQ(roundtrip(text), text);
  // Members come back sorted whatever order they arrived in.
  EXPECT_EQ(roundtrip(R"( {"params":{"z":1,"a":[]},"method":"ping","id":2,"jsonrpc":"2.0"} )"),
            R"({"id":2,"jsonrpc":"2.0","method":"ping","params":{"a":[],"z":1}})");
}

// Data that names a known kind with all its fields decides the result, even against the code: code
// -1 with HandshakeRefused data gives handshake_refused. Otherwise the code picks the kind and the
// message fills its text. A code that matches no kind, such as 42, becomes an internal error that
// quotes the code and message.
TEST(DecodeErrorObject, ByCodeAndByData) {
  // InvalidParams data without a string reason is not used, so code -32601 decides and gives
  // unknown_method("m"). Extra members are ignored, and MalformedFrame needs no fields, so its
  // reason of 5 does no harm. Data may also be an array of the kind followed by its fields in
  // order. A missing or non-string message counts as empty. Where a kind has two fields, the
  // message fills one and the other stays empty.
  const std::pair<const char*, McpWireError> cases[] = {
      {R"({"code":-32601,"message":"nope"})", McpWireError::unknown_method("nope")},
      {R"({"code":42,"message":"x"})", McpWireError::internal_error("peer error code 42: x")},
      {R"({"code":-32700})", McpWireError::malformed_frame()},
      {R"({"code":-32000})", McpWireError::transport("")},
      {R"({"code":-32000,"message":5})", McpWireError::transport("")},
      {R"({"code":-32603,"message":"m"})", McpWireError::internal_error("m")},
      {R"({"code":-32602,"message":"m"})", McpWireError::invalid_params("", "m")},
      {R"({"code":-32002,"message":"m"})", McpWireError::handshake_refused("m")},
      {R"({"code":-32001,"message":"m"})", McpWireError::unsupported_version("m", "")},
      {R"({"code":-1,"data":{"kind":"HandshakeRefused","reason":"r","extra":1}})",
       McpWireError::handshake_refused("r")},
      {R"({"code":-32601,"message":"m","data":{"kind":"Nope","reason":"r"}})",
       McpWireError::unknown_method("m")},
      {R"({"code":-32601,"message":"m","data":{"kind":"InvalidParams","method":"x"}})",
       McpWireError::unknown_method("m")},
      {R"({"code":-32601,"message":"m","data":{"kind":"InvalidParams","method":"x","reason":1}})",
       McpWireError::unknown_method("m")},
      {R"({"code":1,"data":["InvalidParams","tools/call","bad"]})",
       McpWireError::invalid_params("tools/call", "bad")},
      {R"({"code":1,"data":{"kind":"MalformedFrame","reason":5}})",
       McpWireError::malformed_frame()},
      {R"({"code":-9223372036854775808,"message":"x"})",
       McpWireError::internal_error("peer error code -9223372036854775808: x")},
  };
  for (const auto& [text, expected] : cases) {
    // Decodes the bare error object, without a frame around it. json::parse throws if a row itself
    // is not valid JSON.
    auto decoded = decode_error_object(json::parse(text));
    ASSERT_TRUE(decoded.has_value()) << text;
    EXPECT_EQ(*decoded, expected) << text;
  }
}

// A failure here holds an error and an optional id. The id is what allows an error answer to reach
// the request that caused it.
TEST(ParseIncoming, RecoversTheIdOfUnknownRequests) {
  auto request = parse_incoming(R"({"jsonrpc":"2.0","id":"q","method":"foo"})");
  ASSERT_FALSE(request.has_value());
  EXPECT_EQ(request.error().error, McpWireError::unknown_method("foo"));
  EXPECT_EQ(request.error().id, RequestId(std::string("q")));

  // Without an id the sender expects no answer, so the failure must not offer one.
  auto notification =
      parse_incoming(R"({"jsonrpc":"2.0","method":"notifications/roots/list_changed"})");
  ASSERT_FALSE(notification.has_value());
  EXPECT_FALSE(notification.error().id.has_value());

  // Unlike Frame::parse, which names the unknown method even when the id is true, an unusable id
  // turns this into a malformed frame.
  auto bad_id = parse_incoming(R"({"jsonrpc":"2.0","id":1.5,"method":"foo"})");
  ASSERT_FALSE(bad_id.has_value());
  EXPECT_EQ(bad_id.error().error, McpWireError::malformed_frame());

  // The id 4 is readable, yet it is not handed on: a text with neither method, result nor error is
  // no request to answer.
  auto malformed = parse_incoming(R"({"jsonrpc":"2.0","id":4})");
  ASSERT_FALSE(malformed.has_value());
  EXPECT_EQ(malformed.error().error, McpWireError::malformed_frame());
  EXPECT_FALSE(malformed.error().id.has_value());
}

// A lone surrogate escape makes the JSON reader refuse the text; a request holding one is
// still answered by its id, as invalid params, while pairs and other escapes stay as they are.
TEST(ParseIncoming, LoneSurrogateEscapesAreInvalidParamsOfTheirRequest) {
  // The same error is expected wherever in params the escape stands: in a value, an array element
  // or a member name.
  const McpWireError invalid =
      McpWireError::invalid_params("tools/call", "a string holds a lone surrogate escape");
  struct Row {
    const char* text;
    std::optional<McpWireError> error;  // none: the text parses
    // Empty when the failure has no id to answer under. It is not looked at for a row that parses.
    std::optional<RequestId> id;
  };
  const Row rows[] = {
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"a":"x\ud800y"}})", invalid,
       RequestId(std::int64_t{7})},
      {R"({"jsonrpc":"2.0","id":"s","method":"tools/call","params":{"a":"\udc00"}})", invalid,
       RequestId(std::string("s"))},
      // A high surrogate followed by another high one, or at the end of the string.
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":["\uD83D\uD83D","\uD83D"]})",
       invalid, RequestId(std::int64_t{1})},
      // In a member name, after an escaped backslash and quote.
      {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"\\\"\udfff":1}})", invalid,
       RequestId(std::int64_t{2})},
      // An escaped backslash before "u" is no escape; a pair is one character.
      {R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"a":"\\ud800 \ud83d\ude00"}})",
       std::nullopt, std::nullopt},
      // An unknown method keeps its own answer; a notification has no id to answer.
      {R"({"jsonrpc":"2.0","id":4,"method":"foo","params":"\ud800"})",
       McpWireError::unknown_method("foo"), RequestId(std::int64_t{4})},
      {R"({"jsonrpc":"2.0","method":"notifications/progress","params":"\ud800"})",
       McpWireError::malformed_frame(), std::nullopt},
      // Text that is broken beyond the escape stays a malformed frame without an id.
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":"\ud800")",
       McpWireError::malformed_frame(), std::nullopt},
  };
  for (const Row& row : rows) {
    auto got = parse_incoming(row.text);
    // A row that parses has no error to read, so the loop must move on before the checks below.
    if (!row.error) {
      EXPECT_TRUE(got.has_value()) << row.text;
      continue;
    }
    ASSERT_FALSE(got.has_value()) << row.text;
    EXPECT_EQ(got.error().error, *row.error) << row.text;
    // Compares the optionals, so an id where none is expected fails just as a missing or different
    // one does.
    EXPECT_EQ(got.error().id, row.id) << row.text;
  }
}

}  // namespace
}  // namespace fenk_mcp

/*
 * Checks how the protocol's record types turn JSON into values and values back into JSON. The
 * reading tests feed a text through a type's from_value and compare either the values it yields or
 * the exact reason it gives for refusing. The writing test builds values by hand and compares the
 * dumped text byte for byte. A last test joins both directions by writing a result and reading it
 * back. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "fenk_mcp/capability.h"
#include "fenk_mcp/initialize.h"
#include "fenk_mcp/tools.h"

namespace fenk_mcp {
namespace {

using nlohmann::json;

// The reading outcome of a record as one text: "ok" or the reason.
template <class T>
std::string read_outcome(const char* text) {
  // The text has to be valid JSON: parse throws on a syntax error, which would fail the test with
  // an exception instead of yielding a reason to compare.
  auto read = T::from_value(json::parse(text));
  return read ? "ok" : read.error();
}

// Object and array forms of the same record are both accepted, and the array form goes by
// position. In `["v",{},["c"]]` the outer array has its 3 elements, so the length 1 in the reason
// is that of the inner clientInfo array. An unknown key such as "x" is passed over, while a
// surplus array element is refused.
TEST(Records, InitializeParamsReading) {
  // The reason names a single fault even where the input has several. The row with protocolVersion
  // 1.5 also has an empty clientInfo, yet the expected reason is about the floating point number
  // and says nothing of the missing name.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"c","version":"1"}})",
       "ok"},
      {R"({"protocolVersion":"2025-11-25","capabilities":{}})", "missing field `clientInfo`"},
      {R"({"protocolVersion":5,"capabilities":{},"clientInfo":{"name":"c","version":"1"}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"protocolVersion":"v","capabilities":[],"clientInfo":{"name":"c","version":"1"}})",
       "ok"},  // the array form of a record without required fields
      {R"({"protocolVersion":"v","capabilities":{},"clientInfo":{"name":"c"}})",
       "missing field `version`"},
      {R"({"protocolVersion":"v","capabilities":{},"clientInfo":"c"})",
       R"(invalid type: string "c", expected struct ImplementationInfo)"},
      {R"({"protocolVersion":"v","capabilities":true,"clientInfo":{"name":"c","version":"1"}})",
       "invalid type: boolean `true`, expected struct ClientCapabilities"},
      {R"({"protocolVersion":"v","capabilities":{"experimental":[]},"clientInfo":{"name":"c","version":"1"}})",
       "invalid type: sequence, expected a map"},
      {R"({"protocolVersion":"v","capabilities":{"roots":{"listChanged":null}},"clientInfo":{"name":"c","version":"1"}})",
       "invalid type: null, expected a boolean"},
      {R"({"protocolVersion":"v","capabilities":{"roots":5},"clientInfo":{"name":"c","version":"1"}})",
       "invalid type: integer `5`, expected struct RootsCapability"},
      {R"({"protocolVersion":1.5,"capabilities":{},"clientInfo":{}})",
       "invalid type: floating point `1.5`, expected a string"},
      {R"(["2025-11-25",{},{"name":"c","version":"1"}])", "ok"},
      {R"(["2025-11-25",{}])",
       "invalid length 2, expected struct InitializeParams with 3 elements"},
      {R"(["2025-11-25",{},["c","1"],4])", "invalid length 4, expected fewer elements in array"},
      {R"(["v",{},["c"]])", "invalid length 1, expected struct ImplementationInfo with 2 elements"},
      {"null", "invalid type: null, expected struct InitializeParams"},
      {R"({"protocolVersion":"v","capabilities":{},"clientInfo":{"name":"c","version":"1"},"x":1})",
       "ok"},
  };
  // The outcome is a C string compared with a std::string, so the comparison is by content and not
  // by pointer. The input is streamed to show which row failed.
  for (auto [text, outcome] : cases) {
    EXPECT_EQ(read_outcome<InitializeParams>(text), outcome) << text;
  }
}

// A null capability counts as absent, but a null inside one does not: the table above expects
// `{"listChanged":null}` to be refused because a boolean is wanted there.
TEST(Records, ClientCapabilitiesValues) {
  auto none = ClientCapabilities::from_value(
      json::parse(R"({"roots":null,"sampling":null,"experimental":null})"));
  ASSERT_TRUE(none.has_value());
  // Comparing with a default-built value covers the three members at once, so null leaves no trace
  // that the key was present.
  EXPECT_EQ(*none, ClientCapabilities{});

  // An empty roots object is different from no roots at all: the capability is present and its
  // missing listChanged reads as false.
  auto roots = ClientCapabilities::from_value(json::parse(R"({"roots":{}})"));
  ASSERT_TRUE(roots.has_value());
  // An empty optional is unequal to any plain value, so this one comparison proves both that roots
  // is present and that its flag is false.
  EXPECT_EQ(roots->roots, RootsCapability{false});

  auto full = ClientCapabilities::from_value(
      json::parse(R"({"roots":{"listChanged":true},"sampling":{"x":1},"experimental":{"e":[1]}})"));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->roots, RootsCapability{true});
  EXPECT_TRUE(full->sampling.has_value());
  // This must be an ASSERT, since the next check reaches through the optional and may not do so
  // when it is empty.
  ASSERT_TRUE(full->experimental.has_value());
  EXPECT_EQ(full->experimental->at("e"), json::array({1}));
}

// Missing, null and non-object arguments stay distinguishable after reading. A missing key becomes
// an empty object, an explicit null stays null, and a list is kept as it is, so code that uses the
// arguments has to check their type itself.
TEST(Records, CallToolParamsReading) {
  auto bare = CallToolParams::from_value(json::parse(R"({"name":"read_file"})"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->arguments, json::object());

  auto null_args = CallToolParams::from_value(json::parse(R"({"name":"x","arguments":null})"));
  ASSERT_TRUE(null_args.has_value());
  EXPECT_TRUE(null_args->arguments.is_null());

  auto list_args = CallToolParams::from_value(json::parse(R"({"name":"x","arguments":[1]})"));
  ASSERT_TRUE(list_args.has_value());
  EXPECT_EQ(list_args->arguments, json::array({1}));

  EXPECT_EQ(read_outcome<CallToolParams>(R"({"arguments":{}})"), "missing field `name`");
  EXPECT_EQ(read_outcome<CallToolParams>(R"({"name":null})"),
            "invalid type: null, expected a string");
  // The array form wants both elements, although the object form may leave out arguments. The
  // default for a missing key therefore does not carry over to a missing position.
  EXPECT_EQ(read_outcome<CallToolParams>("[]"),
            "invalid length 0, expected struct CallToolParams with 2 elements");
}

// The comparison can be byte exact because nlohmann::json keeps object keys sorted by default and
// dump() without an indent adds no spaces. The expected texts must therefore list their keys in
// alphabetical order, not in the order of the members.
TEST(Records, WrittenByteExact) {
  ServerCapabilities tools_only;
  // A capability that is present with a false flag is still written, as `{"listChanged":false}`.
  // One that is absent leaves no key, which is why the default ServerCapabilities dumps as `{}`.
  tools_only.tools = ToolsCapability{false};
  ServerCapabilities all;
  all.tools = ToolsCapability{true};
  all.resources = ResourcesCapability{true, false};
  all.prompts = ToolsCapability{false};
  all.logging = LoggingCapability{};
  // "z" is put in before "a" on purpose of order: the output has "a" first. The null value of "a"
  // is a real entry and must survive as `"a":null`, unlike an unset optional member.
  all.experimental = std::map<std::string, json>{{"z", 1}, {"a", nullptr}};

  // Unset optionals are left out, while a JSON null held by a required member is written: the Tool
  // with a nullptr schema gives `"inputSchema":null`. The isError key appears for error() and is
  // missing for text(), though both carry the same content.
  const std::pair<json, const char*> cases[] = {
      {CallToolResult::text("ok").to_value(), R"({"content":[{"text":"ok","type":"text"}]})"},
      {CallToolResult::error("ok").to_value(),
       R"({"content":[{"text":"ok","type":"text"}],"isError":true})"},
      {ResourceReference{"file:///a", {}, {}, {}}.to_value(), R"({"uri":"file:///a"})"},
      {ResourceReference{"u", "text/plain", "t", "b"}.to_value(),
       R"({"blob":"b","mimeType":"text/plain","text":"t","uri":"u"})"},
      {ToolContent{ToolContent::Image{"AAAA", "image/png"}}.to_value(),
       R"({"data":"AAAA","mimeType":"image/png","type":"image"})"},
      {ToolContent{ToolContent::Resource{{"u", {}, "t", {}}}}.to_value(),
       R"({"resource":{"text":"t","uri":"u"},"type":"resource"})"},
      {Tool{"t", std::nullopt, json{{"type", "object"}, {"b", 1}}}.to_value(),
       R"({"inputSchema":{"b":1,"type":"object"},"name":"t"})"},
      {Tool{"t", "d", nullptr}.to_value(), R"({"description":"d","inputSchema":null,"name":"t"})"},
      {ListToolsResult{}.to_value(), R"({"tools":[]})"},
      {ListToolsResult{{Tool{"t", {}, json::object()}}, "next"}.to_value(),
       R"({"nextCursor":"next","tools":[{"inputSchema":{},"name":"t"}]})"},
      {tools_only.to_value(), R"({"tools":{"listChanged":false}})"},
      {ServerCapabilities{}.to_value(), "{}"},
      {all.to_value(),
       R"({"experimental":{"a":null,"z":1},"logging":{},"prompts":{"listChanged":false},"resources":{"listChanged":true,"subscribe":false},"tools":{"listChanged":true}})"},
      {InitializeResult{"2025-11-25", tools_only, {"tarv", "0.1.0"}, std::nullopt}.to_value(),
       R"({"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-11-25","serverInfo":{"name":"tarv","version":"0.1.0"}})"},
      {ImplementationInfo{"n", "v"}.to_value(), R"({"name":"n","version":"v"})"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(value.dump(), text);
}

// Content items are told apart by their type tag. In the array form the tag is the first element
// and is not counted in the reported length: `["text"]` has length 0, `["image","d"]` has length
// 1, and `["text","a","b"]` has length 2 where one was wanted. Tags are matched with regard to
// case, so "Text" is unknown.
TEST(Records, CallToolResultReading) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"content":[{"type":"text","text":"ok"}]})", "ok"},
      {R"({"content":[{"type":"text","text":"ok"}],"isError":null})", "ok"},
      {R"({"content":[{"type":"image","data":"d","mimeType":"m"},{"type":"resource","resource":{"uri":"u"}}],"isError":false})",
       "ok"},
      {R"({"content":[["text","ok"],["image","d","m"]]})", "ok"},
      {R"({"isError":true})", "missing field `content`"},
      {R"({"content":{}})", "invalid type: map, expected a sequence"},
      {R"({"content":[],"isError":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      {R"({"content":[{"text":"ok"}]})", "missing field `type`"},
      {R"({"content":[{"type":"Text","text":"ok"}]})",
       "unknown variant `Text`, expected one of `text`, `image`, `resource`"},
      {R"({"content":[{"type":"audio"}]})",
       "unknown variant `audio`, expected one of `text`, `image`, `resource`"},
      {R"({"content":[{"type":5}]})", "invalid type: integer `5`, expected variant identifier"},
      {R"({"content":[{"type":"text"}]})", "missing field `text`"},
      {R"({"content":[{"type":"image","data":"d"}]})", "missing field `mimeType`"},
      {R"({"content":[{"type":"resource","resource":{"text":"t"}}]})", "missing field `uri`"},
      {R"({"content":[{"type":"resource","resource":{"uri":"u","blob":7}}]})",
       "invalid type: integer `7`, expected a string"},
      {R"({"content":[["text"]]})",
       "invalid length 0, expected struct variant ToolContent::Text with 1 element"},
      {R"({"content":[["image","d"]]})",
       "invalid length 1, expected struct variant ToolContent::Image with 2 elements"},
      {R"({"content":[["text","a","b"]]})", "invalid length 2, expected fewer elements in array"},
      {R"({"content":[7]})",
       "invalid type: integer `7`, expected internally tagged enum ToolContent"},
  };
  for (auto [text, outcome] : cases) {
    EXPECT_EQ(read_outcome<CallToolResult>(text), outcome) << text;
  }
}

// One item of each content kind goes through writing and reading, with the resource's optional
// members set so that a dropped one would show up.
TEST(Records, ContentRoundTrip) {
  CallToolResult result{
      {ToolContent{ToolContent::Text{"t"}}, ToolContent{ToolContent::Image{"d", "image/png"}},
       ToolContent{ToolContent::Resource{{"u", "text/plain", "x", "y"}}}},
      false};
  auto back = CallToolResult::from_value(result.to_value());
  ASSERT_TRUE(back.has_value());
  // Equality covers the kind of each item, its members, their order and the error flag, so a fault
  // in either direction that the other does not mirror fails here.
  EXPECT_EQ(*back, result);
}

}  // namespace
}  // namespace fenk_mcp

/*
 * Converts MCP tool listings, tool calls and tool results between typed records and JSON. Records
 * are read through field tables whose positions serve as indexes, and a failing field ends the
 * read with its error. A content item is read in two steps: its kind is found first, then the item
 * is opened with the table for that kind. Writing mirrors this, with optional members left out
 * when they hold no value.
 */
#include "fenk_mcp/tools.h"

namespace fenk_mcp {
namespace {

using fenk_common::FieldSpec;
using fenk_common::ReadResult;
using fenk_common::RecordReader;
using nlohmann::json;

constexpr FieldSpec kCallParamsFields[] = {{"name", true}, {"arguments", false}};
constexpr FieldSpec kCallResultFields[] = {{"content", true}, {"isError", false}};
// The order is relied on by ResourceReference::from_value, which reads uri at 0 and the optional
// texts at 1 to 3.
constexpr FieldSpec kResourceFields[] = {
    {"uri", true}, {"mimeType", false}, {"text", false}, {"blob", false}};
// The array form of a content item holds the kind name first.
constexpr FieldSpec kTextFields[] = {{"type", true}, {"text", true}};
// The kind takes index 0 in each content table, so a variant's own fields start at index 1.
constexpr FieldSpec kImageFields[] = {{"type", true}, {"data", true}, {"mimeType", true}};
constexpr FieldSpec kResourceItemFields[] = {{"type", true}, {"resource", true}};

// Opens the fields of a content item after its kind: the object form looks members up
// by key; the array form's first element is the kind, so the variant's own fields
// follow it and the length counts only them.
ReadResult<RecordReader> open_variant(const json& value, std::string_view description,
                                      std::span<const FieldSpec> with_kind) {
  // Lengths are checked here so that the error counts leave out the kind. For an image the table
  // has 3 entries, so fields is 2: ["image", "abc"] gives found 1 and fails with "with 2 elements"
  // in the message, while ["image", "abc", "image/png"] gives 2 and passes.
  if (value.is_array()) {
    const std::size_t fields = with_kind.size() - 1;
    // Needs a non-empty array, or the unsigned subtraction would wrap; ToolContent::from_value
    // rejects an empty one before calling.
    const std::size_t found = value.size() - 1;
    if (found > fields) {
      return std::unexpected(fenk_common::invalid_length(found, "fewer elements in array"));
    }
    if (found < fields) {
      return std::unexpected(fenk_common::invalid_length(
          found, std::string(description) + " with " + std::to_string(fields) +
                     (fields == 1 ? " element" : " elements")));
    }
  }
  // The whole value is passed, kind included, which is why the table must list the kind as well.
  return RecordReader::open(value, description, with_kind);
}

}  // namespace

json Tool::to_value() const {
  json out = json::object();
  out["name"] = name;
  if (description) out["description"] = *description;
  out["inputSchema"] = input_schema;
  return out;
}

json ListToolsResult::to_value() const {
  json list = json::array();
  for (const auto& tool : tools) list.push_back(tool.to_value());
  json out = json::object();
  out["tools"] = std::move(list);
  if (next_cursor) out["nextCursor"] = *next_cursor;
  return out;
}

ReadResult<CallToolParams> CallToolParams::from_value(const json& value) {
  auto r = RecordReader::open(value, "struct CallToolParams", kCallParamsFields);
  if (!r) return std::unexpected(r.error());
  auto name = r->text(0);
  if (!name) return std::unexpected(name.error());
  CallToolParams out{std::move(*name)};
  // A null pointer means there is nothing to copy, and out.arguments keeps its default.
  if (const json* arguments = r->raw(1)) out.arguments = *arguments;
  return out;
}

ReadResult<ResourceReference> ResourceReference::from_value(const json& value) {
  auto r = RecordReader::open(value, "struct ResourceReference", kResourceFields);
  if (!r) return std::unexpected(r.error());
  ResourceReference out;
  auto uri = r->text(0);
  if (!uri) return std::unexpected(uri.error());
  out.uri = std::move(*uri);
  // Listed in the order of kResourceFields after uri: i = 0 reads field 1 into mime_type, i = 1
  // field 2 into text, i = 2 field 3 into blob.
  std::optional<std::string>* optional_fields[] = {&out.mime_type, &out.text, &out.blob};
  for (std::size_t i = 0; i < 3; ++i) {
    auto read = r->optional_text(i + 1);
    if (!read) return std::unexpected(read.error());
    *optional_fields[i] = std::move(*read);
  }
  return out;
}

json ResourceReference::to_value() const {
  json out = json::object();
  out["uri"] = uri;
  if (mime_type) out["mimeType"] = *mime_type;
  if (text) out["text"] = *text;
  if (blob) out["blob"] = *blob;
  return out;
}

ReadResult<ToolContent> ToolContent::from_value(const json& value) {
  // Points into value, so nothing is copied while the kind is looked up in either the object or
  // the array form.
  const json* type = nullptr;
  if (value.is_object()) {
    auto it = value.find("type");
    if (it == value.end()) return std::unexpected(fenk_common::missing_field("type"));
    type = &*it;
  } else if (value.is_array()) {
    // Must come before value[0], since a const array has no element to return there when empty.
    if (value.empty()) {
      return std::unexpected(fenk_common::invalid_length(0, "internally tagged enum ToolContent"));
    }
    type = &value[0];
  } else {
    return std::unexpected(fenk_common::invalid_type(value, "internally tagged enum ToolContent"));
  }
  // get_ref below throws on a type mismatch; this check turns a kind such as 5 into a returned
  // error instead.
  if (!type->is_string()) {
    return std::unexpected(fenk_common::invalid_type(*type, "variant identifier"));
  }
  const auto& kind = type->get_ref<const std::string&>();
  if (kind == "text") {
    auto r = open_variant(value, "struct variant ToolContent::Text", kTextFields);
    if (!r) return std::unexpected(r.error());
    auto text = r->text(1);
    if (!text) return std::unexpected(text.error());
    return ToolContent{Text{std::move(*text)}};
  }
  if (kind == "image") {
    auto r = open_variant(value, "struct variant ToolContent::Image", kImageFields);
    if (!r) return std::unexpected(r.error());
    auto data = r->text(1);
    if (!data) return std::unexpected(data.error());
    auto mime = r->text(2);
    if (!mime) return std::unexpected(mime.error());
    return ToolContent{Image{std::move(*data), std::move(*mime)}};
  }
  if (kind == "resource") {
    auto r = open_variant(value, "struct variant ToolContent::Resource", kResourceItemFields);
    if (!r) return std::unexpected(r.error());
    // The resource is a nested record, so it is taken as raw JSON and parsed by its own reader,
    // whose error is passed on unchanged.
    auto resource_value = r->required(1);
    if (!resource_value) return std::unexpected(resource_value.error());
    auto resource = ResourceReference::from_value(**resource_value);
    if (!resource) return std::unexpected(resource.error());
    return ToolContent{Resource{std::move(*resource)}};
  }
  return std::unexpected(fenk_common::unknown_variant(kind, {"text", "image", "resource"}));
}

json ToolContent::to_value() const {
  return std::visit(
      [](const auto& item) -> json {
        using T = std::decay_t<decltype(item)>;
        // The last branch takes whatever is neither Text nor Image, so a new alternative in the
        // variant needs its own branch ahead of it.
        if constexpr (std::is_same_v<T, Text>) {
          return json{{"type", "text"}, {"text", item.text}};
        } else if constexpr (std::is_same_v<T, Image>) {
          return json{{"type", "image"}, {"data", item.data}, {"mimeType", item.mime_type}};
        } else {
          return json{{"type", "resource"}, {"resource", item.resource.to_value()}};
        }
      },
      value);
}

CallToolResult CallToolResult::text(std::string text) {
  // The flag stays unset, so to_value writes no isError key for a plain text result.
  return CallToolResult{{ToolContent{ToolContent::Text{std::move(text)}}}, std::nullopt};
}

CallToolResult CallToolResult::error(std::string text) {
  // The failure travels as an ordinary result with isError true, its message being the single text
  // item.
  return CallToolResult{{ToolContent{ToolContent::Text{std::move(text)}}}, true};
}

ReadResult<CallToolResult> CallToolResult::from_value(const json& value) {
  auto r = RecordReader::open(value, "struct CallToolResult", kCallResultFields);
  if (!r) return std::unexpected(r.error());
  // Each element goes through ToolContent::from_value, so items of different kinds can be mixed in
  // one list.
  auto content =
      r->list<ToolContent>(0, [](const json& item) { return ToolContent::from_value(item); });
  if (!content) return std::unexpected(content.error());
  auto is_error = r->optional_bool(1);
  if (!is_error) return std::unexpected(is_error.error());
  // The flag stays optional, so a missing isError remains distinct from an explicit false.
  return CallToolResult{std::move(*content), *is_error};
}

json CallToolResult::to_value() const {
  json list = json::array();
  for (const auto& item : content) list.push_back(item.to_value());
  json out = json::object();
  out["content"] = std::move(list);
  // Tests whether the flag is present, not whether it is true: a stored false is still written as
  // false.
  if (is_error) out["isError"] = *is_error;
  return out;
}

}  // namespace fenk_mcp

#pragma once
// Records of the tools methods: listings, call params and call results.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fenk_common/record_reader.h"

namespace fenk_mcp {

/// One entry of a tools listing.
struct Tool {
  std::string name;
  std::optional<std::string> description;
  /// The tool's input JSON Schema, written unchanged.
  nlohmann::json input_schema;
  nlohmann::json to_value() const;
  bool operator==(const Tool&) const = default;
};

/// The result of "tools/list".
struct ListToolsResult {
  std::vector<Tool> tools;
  std::optional<std::string> next_cursor;
  nlohmann::json to_value() const;
  bool operator==(const ListToolsResult&) const = default;
};

/// The params of "tools/call".
struct CallToolParams {
  std::string name;
  /// An empty object when the member is absent; a present member is taken unchanged,
  /// null included.
  nlohmann::json arguments = nlohmann::json::object();
  static fenk_common::ReadResult<CallToolParams> from_value(const nlohmann::json& value);
  bool operator==(const CallToolParams&) const = default;
};

/// An embedded resource.
struct ResourceReference {
  std::string uri;
  std::optional<std::string> mime_type;
  std::optional<std::string> text;
  std::optional<std::string> blob;
  static fenk_common::ReadResult<ResourceReference> from_value(const nlohmann::json& value);
  nlohmann::json to_value() const;
  bool operator==(const ResourceReference&) const = default;
};

/// One content item of a tool result, told apart on the wire by "type".
struct ToolContent {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Image {
    std::string data;
    std::string mime_type;
    bool operator==(const Image&) const = default;
  };
  struct Resource {
    ResourceReference resource;
    bool operator==(const Resource&) const = default;
  };
  std::variant<Text, Image, Resource> value;

  static fenk_common::ReadResult<ToolContent> from_value(const nlohmann::json& value);
  nlohmann::json to_value() const;
  bool operator==(const ToolContent&) const = default;
};

/// A tool's answer. A tool's failure is an error result inside a successful response.
struct CallToolResult {
  std::vector<ToolContent> content;
  std::optional<bool> is_error;

  /// One text item, "isError" absent.
  static CallToolResult text(std::string text);
  /// One text item, "isError" true.
  static CallToolResult error(std::string text);

  static fenk_common::ReadResult<CallToolResult> from_value(const nlohmann::json& value);
  nlohmann::json to_value() const;
  bool operator==(const CallToolResult&) const = default;
};

}  // namespace fenk_mcp

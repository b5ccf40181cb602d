#pragma once
// Capability records exchanged at the initialize handshake.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "fenk_common/record_reader.h"

namespace fenk_mcp {

/// A client's "roots" capability.
struct RootsCapability {
  /// "listChanged"; false when absent.
  bool list_changed = false;
  static fenk_common::ReadResult<RootsCapability> from_value(const nlohmann::json& value);
  bool operator==(const RootsCapability&) const = default;
};

/// A client's "sampling" capability; its members are ignored.
struct SamplingCapability {
  static fenk_common::ReadResult<SamplingCapability> from_value(const nlohmann::json& value);
  bool operator==(const SamplingCapability&) const = default;
};

/// What a client announces.
struct ClientCapabilities {
  std::optional<RootsCapability> roots;
  std::optional<SamplingCapability> sampling;
  std::optional<std::map<std::string, nlohmann::json>> experimental;
  static fenk_common::ReadResult<ClientCapabilities> from_value(const nlohmann::json& value);
  bool operator==(const ClientCapabilities&) const = default;
};

/// A server's "tools" capability; also the shape of its "prompts" capability.
struct ToolsCapability {
  bool list_changed = false;
  nlohmann::json to_value() const;
  bool operator==(const ToolsCapability&) const = default;
};

/// A server's "resources" capability.
struct ResourcesCapability {
  bool list_changed = false;
  bool subscribe = false;
  nlohmann::json to_value() const;
  bool operator==(const ResourcesCapability&) const = default;
};

/// A server's "logging" capability: written as an empty object.
struct LoggingCapability {
  bool operator==(const LoggingCapability&) const = default;
};

/// What a server announces; absent fields are not written.
struct ServerCapabilities {
  std::optional<ToolsCapability> tools;
  std::optional<ResourcesCapability> resources;
  std::optional<ToolsCapability> prompts;
  std::optional<LoggingCapability> logging;
  std::optional<std::map<std::string, nlohmann::json>> experimental;
  nlohmann::json to_value() const;
  bool operator==(const ServerCapabilities&) const = default;
};

}  // namespace fenk_mcp

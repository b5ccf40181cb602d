#pragma once
// Records of the initialize handshake, and the protocol version this library speaks.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "fenk_common/record_reader.h"
#include "fenk_mcp/capability.h"

namespace fenk_mcp {

/// The newest protocol version this library speaks, and its answer to a client that asks
/// for a version it does not know.
inline constexpr std::string_view kProtocolVersion = "2025-11-25";

/// True only for a supported version, byte for byte: "2024-11-05", "2025-03-26",
/// "2025-06-18" or "2025-11-25".
bool is_supported_protocol_version(std::string_view version);

/// The supported versions joined with ", ".
std::string supported_range_display();

/// The name and version of a client or server.
struct ImplementationInfo {
  std::string name;
  std::string version;
  static fenk_common::ReadResult<ImplementationInfo> from_value(const nlohmann::json& value);
  nlohmann::json to_value() const;
  bool operator==(const ImplementationInfo&) const = default;
};

/// The params of an "initialize" request.
struct InitializeParams {
  std::string protocol_version;
  ClientCapabilities capabilities;
  ImplementationInfo client_info;
  static fenk_common::ReadResult<InitializeParams> from_value(const nlohmann::json& value);
  bool operator==(const InitializeParams&) const = default;
};

/// The result of "initialize".
struct InitializeResult {
  std::string protocol_version;
  ServerCapabilities capabilities;
  ImplementationInfo server_info;
  std::optional<std::string> instructions;
  nlohmann::json to_value() const;
  bool operator==(const InitializeResult&) const = default;
};

}  // namespace fenk_mcp

/*
 * Converts the two sides of the MCP initialize exchange between JSON and typed records, and
 * answers which protocol versions are accepted. Reading goes through a RecordReader opened over a
 * field table, and the first field that fails ends the read with its own error. InitializeParams
 * hands its nested values to the readers of their types, while InitializeResult builds its object
 * from the parts' own to_value.
 */
#include "fenk_mcp/initialize.h"

#include <array>

namespace fenk_mcp {
namespace {

using fenk_common::FieldSpec;
using fenk_common::ReadResult;
using fenk_common::RecordReader;
using nlohmann::json;

// Every result this library and its servers send is valid in each of these, so a client
// that asks for an older one is answered in the version it asked for.
constexpr std::array<std::string_view, 4> kSupportedVersions = {"2024-11-05", "2025-03-26",
                                                                "2025-06-18", kProtocolVersion};

// Readers fetch fields by position in this table, so reordering entries means changing the indexes
// in from_value too.
constexpr FieldSpec kImplementationFields[] = {{"name", true}, {"version", true}};
constexpr FieldSpec kInitializeFields[] = {
    {"protocolVersion", true}, {"capabilities", true}, {"clientInfo", true}};

}  // namespace

bool is_supported_protocol_version(std::string_view version) {
  // Versions match only as exact text; one lying between two listed versions is not supported.
  for (auto v : kSupportedVersions) {
    if (v == version) return true;
  }
  return false;
}

std::string supported_range_display() {
  std::string out;
  for (auto v : kSupportedVersions) {
    if (!out.empty()) out += ", ";
    out += v;
  }
  return out;
}

ReadResult<ImplementationInfo> ImplementationInfo::from_value(const json& value) {
  auto r = RecordReader::open(value, "struct ImplementationInfo", kImplementationFields);
  if (!r) return std::unexpected(r.error());
  auto name = r->text(0);
  if (!name) return std::unexpected(name.error());
  auto version = r->text(1);
  if (!version) return std::unexpected(version.error());
  return ImplementationInfo{std::move(*name), std::move(*version)};
}

json ImplementationInfo::to_value() const { return json{{"name", name}, {"version", version}}; }

ReadResult<InitializeParams> InitializeParams::from_value(const json& value) {
  auto r = RecordReader::open(value, "struct InitializeParams", kInitializeFields);
  if (!r) return std::unexpected(r.error());
  auto version = r->text(0);
  if (!version) return std::unexpected(version.error());
  // The result wraps a pointer to the JSON value, hence the double dereference below.
  auto caps_value = r->required(1);
  if (!caps_value) return std::unexpected(caps_value.error());
  auto caps = ClientCapabilities::from_value(**caps_value);
  if (!caps) return std::unexpected(caps.error());
  auto info_value = r->required(2);
  if (!info_value) return std::unexpected(info_value.error());
  auto info = ImplementationInfo::from_value(**info_value);
  if (!info) return std::unexpected(info.error());
  return InitializeParams{std::move(*version), std::move(*caps), std::move(*info)};
}

json InitializeResult::to_value() const {
  json out = json::object();
  out["protocolVersion"] = protocol_version;
  out["capabilities"] = capabilities.to_value();
  out["serverInfo"] = server_info.to_value();
  // Absent instructions leave the key out instead of writing null.
  if (instructions) out["instructions"] = *instructions;
  return out;
}

}  // namespace fenk_mcp

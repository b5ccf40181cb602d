#include "fenk_mcp/capability.h"

namespace fenk_mcp {
namespace {

using fenk_common::FieldSpec;
using fenk_common::ReadResult;
using fenk_common::RecordReader;
using nlohmann::json;

constexpr FieldSpec kRootsFields[] = {{"listChanged", false}};
constexpr FieldSpec kClientFields[] = {
    {"roots", false}, {"sampling", false}, {"experimental", false}};

json map_value(const std::map<std::string, json>& map) {
  json out = json::object();
  for (const auto& [key, value] : map) out[key] = value;
  return out;
}

}  // namespace

ReadResult<RootsCapability> RootsCapability::from_value(const json& value) {
  auto r = RecordReader::open(value, "struct RootsCapability", kRootsFields);
  if (!r) return std::unexpected(r.error());
  auto list_changed = r->bool_or(0, false);
  if (!list_changed) return std::unexpected(list_changed.error());
  return RootsCapability{*list_changed};
}

ReadResult<SamplingCapability> SamplingCapability::from_value(const json& value) {
  auto r = RecordReader::open(value, "struct SamplingCapability", {});
  if (!r) return std::unexpected(r.error());
  return SamplingCapability{};
}

ReadResult<ClientCapabilities> ClientCapabilities::from_value(const json& value) {
  auto r = RecordReader::open(value, "struct ClientCapabilities", kClientFields);
  if (!r) return std::unexpected(r.error());
  ClientCapabilities out;
  if (const json* roots = r->raw(0); roots != nullptr && !roots->is_null()) {
    auto read = RootsCapability::from_value(*roots);
    if (!read) return std::unexpected(read.error());
    out.roots = *read;
  }
  if (const json* sampling = r->raw(1); sampling != nullptr && !sampling->is_null()) {
    auto read = SamplingCapability::from_value(*sampling);
    if (!read) return std::unexpected(read.error());
    out.sampling = *read;
  }
  auto experimental = r->optional_map(2);
  if (!experimental) return std::unexpected(experimental.error());
  out.experimental = std::move(*experimental);
  return out;
}

json ToolsCapability::to_value() const { return json{{"listChanged", list_changed}}; }

json ResourcesCapability::to_value() const {
  return json{{"listChanged", list_changed}, {"subscribe", subscribe}};
}

json ServerCapabilities::to_value() const {
  json out = json::object();
  if (tools) out["tools"] = tools->to_value();
  if (resources) out["resources"] = resources->to_value();
  if (prompts) out["prompts"] = prompts->to_value();
  if (logging) out["logging"] = json::object();
  if (experimental) out["experimental"] = map_value(*experimental);
  return out;
}

}  // namespace fenk_mcp

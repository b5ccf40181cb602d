#pragma once
// The five tools offered to an agent: their names, descriptions, input schemas (what
// tools/list shows) and the capabilities the policy requires for each.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "guards/capability.h"

namespace tarv {

/// One catalog entry. `input_schema` is the JSON Schema a client sees; executors read
/// their arguments themselves and do not validate against it. `capabilities` are never
/// shown to clients.
struct ToolDef {
  std::string name;
  std::string description;
  nlohmann::json input_schema;
  std::vector<Capability> capabilities;
};

namespace tools {

/// A fresh list of the five tools in tools/list order: read_file, write_file,
/// http_fetch, run_code, run_command.
std::vector<ToolDef> p0_catalog();

}  // namespace tools
}  // namespace tarv

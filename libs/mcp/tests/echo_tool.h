#pragma once
// The one tool the library's end-to-end test servers offer, so that every transport's
// test lists the same tool with the same schema.

#include <nlohmann/json.hpp>

#include "fenk_mcp/tools.h"

namespace fenk_mcp::testing {

/// The tools/list answer of the test servers: one tool, "echo", taking a "text" string.
inline nlohmann::json echo_tools_list() {
  nlohmann::json schema = {{"type", "object"},
                           {"properties", {{"text", {{"type", "string"}}}}},
                           {"required", nlohmann::json::array({"text"})}};
  return ListToolsResult{{Tool{"echo", "Answers with the text it is given", schema}}, std::nullopt}
      .to_value();
}

}  // namespace fenk_mcp::testing

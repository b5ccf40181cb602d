// The message record readers on arbitrary JSON: never crash, and a tool result that
// reads is written back to a value that reads to the same result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fenk_common/json.h"
#include "fenk_mcp/capability.h"
#include "fenk_mcp/initialize.h"
#include "fenk_mcp/tools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = fenk_common::parse_json(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  (void)fenk_mcp::InitializeParams::from_value(*value);
  (void)fenk_mcp::ClientCapabilities::from_value(*value);
  (void)fenk_mcp::CallToolParams::from_value(*value);
  (void)fenk_mcp::ResourceReference::from_value(*value);
  (void)fenk_mcp::ToolContent::from_value(*value);
  if (auto result = fenk_mcp::CallToolResult::from_value(*value)) {
    auto back = fenk_mcp::CallToolResult::from_value(result->to_value());
    if (!back || !(*back == *result)) std::abort();
  }
  return 0;
}

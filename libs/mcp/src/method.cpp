/*
 * Maps MCP methods to their wire names and back, and tells notifications from requests. All three
 * lookups read one table: the enumeration value picks the row directly, while a wire name is found
 * by scanning.
 */
#include "fenk_mcp/method.h"

namespace fenk_mcp {
namespace {

struct MethodRow {
  std::string_view wire;
  bool notification;
};

// Indexed by the enumeration value.
constexpr MethodRow kMethods[] = {
    {"initialize", false},
    {"notifications/initialized", true},
    {"ping", false},
    {"tools/list", false},
    {"tools/call", false},
    {"notifications/tools/list_changed", true},
    {"resources/list", false},
    {"resources/read", false},
    {"resources/subscribe", false},
    {"resources/unsubscribe", false},
    {"notifications/resources/list_changed", true},
    {"notifications/resources/updated", true},
    {"prompts/list", false},
    {"prompts/get", false},
    {"notifications/prompts/list_changed", true},
    {"logging/setLevel", false},
    {"notifications/message", true},
    {"notifications/cancelled", true},
    {"notifications/progress", true},
};
// Checks the row count only: two swapped rows would still compile and give both methods the wrong
// name.
static_assert(std::size(kMethods) == kAllMcpMethods.size());

}  // namespace

std::optional<McpMethod> method_from_wire(std::string_view text) {
  for (auto method : kAllMcpMethods) {
    // The comparison is exact and case-sensitive, so "Ping" does not match "ping" and yields
    // nullopt.
    if (kMethods[static_cast<std::size_t>(method)].wire == text) return method;
  }
  return std::nullopt;
}

std::string_view wire_name(McpMethod method) {
  return kMethods[static_cast<std::size_t>(method)].wire;
}

bool is_notification(McpMethod method) {
  return kMethods[static_cast<std::size_t>(method)].notification;
}

}  // namespace fenk_mcp

/*
 * Pins the list of MCP methods to their wire names. One table of expected names is walked beside
 * kAllMcpMethods, checking the enum value, both directions of the name lookup and the notification
 * flag, and then near misses are looked up.
 */
#include "fenk_mcp/method.h"

#include <gtest/gtest.h>

#include <string>

namespace fenk_mcp {
namespace {

TEST(McpMethod, WireNamesInOrder) {
  const char* names[] = {"initialize",
                         "notifications/initialized",
                         "ping",
                         "tools/list",
                         "tools/call",
                         "notifications/tools/list_changed",
                         "resources/list",
                         "resources/read",
                         "resources/subscribe",
                         "resources/unsubscribe",
                         "notifications/resources/list_changed",
                         "notifications/resources/updated",
                         "prompts/list",
                         "prompts/get",
                         "notifications/prompts/list_changed",
                         "logging/setLevel",
                         "notifications/message",
                         "notifications/cancelled",
                         "notifications/progress"};
  // Must be an ASSERT: the loop runs to the size of kAllMcpMethods and would read past names if
  // that were longer.
  ASSERT_EQ(std::size(names), kAllMcpMethods.size());
  for (std::size_t i = 0; i < kAllMcpMethods.size(); ++i) {
    auto method = kAllMcpMethods[i];
    // A method's value is its index in the list, so inserting one in the middle shifts all that
    // follow.
    EXPECT_EQ(static_cast<std::size_t>(method), i);
    EXPECT_EQ(wire_name(method), names[i]);
    EXPECT_EQ(method_from_wire(names[i]), method);
    EXPECT_EQ(is_notification(method), std::string(names[i]).starts_with("notifications/"));
  }
  // Lookup is exact: case and surrounding spaces count.
  for (const char* other : {"", "Ping", "ping ", " ping", "tools/List", "logging/setlevel",
                            "notifications/roots/list_changed"}) {
    EXPECT_FALSE(method_from_wire(other).has_value()) << other;
  }
}

}  // namespace
}  // namespace fenk_mcp

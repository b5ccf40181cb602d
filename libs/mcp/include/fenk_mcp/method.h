#pragma once
// The closed list of MCP method names that the library knows.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fenk_mcp {

/// One of the 19 MCP methods the library knows, in wire order. Frames naming any other
/// method do not parse (they give `McpWireError::UnknownMethod`).
enum class McpMethod : std::uint8_t {
  Initialize,
  NotificationsInitialized,
  Ping,
  ToolsList,
  ToolsCall,
  NotificationsToolsListChanged,
  ResourcesList,
  ResourcesRead,
  ResourcesSubscribe,
  ResourcesUnsubscribe,
  NotificationsResourcesListChanged,
  NotificationsResourcesUpdated,
  PromptsList,
  PromptsGet,
  NotificationsPromptsListChanged,
  LoggingSetLevel,
  NotificationsMessage,
  NotificationsCancelled,
  NotificationsProgress,
};

/// Every member, in enumeration order.
inline constexpr std::array<McpMethod, 19> kAllMcpMethods = {
    McpMethod::Initialize,
    McpMethod::NotificationsInitialized,
    McpMethod::Ping,
    McpMethod::ToolsList,
    McpMethod::ToolsCall,
    McpMethod::NotificationsToolsListChanged,
    McpMethod::ResourcesList,
    McpMethod::ResourcesRead,
    McpMethod::ResourcesSubscribe,
    McpMethod::ResourcesUnsubscribe,
    McpMethod::NotificationsResourcesListChanged,
    McpMethod::NotificationsResourcesUpdated,
    McpMethod::PromptsList,
    McpMethod::PromptsGet,
    McpMethod::NotificationsPromptsListChanged,
    McpMethod::LoggingSetLevel,
    McpMethod::NotificationsMessage,
    McpMethod::NotificationsCancelled,
    McpMethod::NotificationsProgress,
};

/// The member whose wire name equals the text byte for byte (case-sensitive, untrimmed);
/// none for any other text.
std::optional<McpMethod> method_from_wire(std::string_view text);

/// The member's wire name, e.g. "tools/call".
std::string_view wire_name(McpMethod method);

/// True for the notification methods: the only ones a frame without an id may carry.
bool is_notification(McpMethod method);

}  // namespace fenk_mcp

/*
 * Counts calls per principal and refuses one that would exceed a rate, session or per-tool limit.
 * charge creates an unknown principal with the default limits, tests the limits in that order, and
 * raises counters only once all have passed, so a refusal uses up nothing. No lock is taken here.
 */
#include "guards/budget.h"

#include <limits>

namespace tarv {

std::expected<void, std::string> PrincipalBudgets::charge(std::string_view principal,
                                                          std::string_view tool,
                                                          std::uint64_t now) {
  auto it = usage_.find(std::string(principal));
  if (it == usage_.end())
    it = usage_.emplace(std::string(principal), PrincipalUsage{limits_}).first;
  PrincipalUsage& u = it->second;

  // Saturates where the sum would overflow. With start 100 and 60 seconds, 159 is still inside and
  // 160 opens a new window.
  std::uint64_t window_end =
      u.window_start > std::numeric_limits<std::uint64_t>::max() - u.limits.window_secs
          ? std::numeric_limits<std::uint64_t>::max()
          : u.window_start + u.limits.window_secs;
  bool in_window = now < window_end;
  if (u.limits.rate_limit) {
    // An expired window counts as zero calls, but is replaced only when the call is accepted.
    std::uint32_t calls = in_window ? u.window_calls : 0;
    if (calls >= *u.limits.rate_limit) return std::unexpected(std::string("rate"));
  }
  if (u.limits.session_cap && u.session_calls >= *u.limits.session_cap) {
    return std::unexpected(std::string("session"));
  }
  auto tool_it = u.tool_calls.find(std::string(tool));
  if (u.limits.per_tool_cap) {
    std::uint32_t calls = tool_it == u.tool_calls.end() ? 0 : tool_it->second;
    if (calls >= *u.limits.per_tool_cap) return std::unexpected("tool:" + std::string(tool));
  }

  ++u.session_calls;
  if (tool_it == u.tool_calls.end()) tool_it = u.tool_calls.emplace(std::string(tool), 0).first;
  ++tool_it->second;
  if (in_window) {
    ++u.window_calls;
  } else {
    u.window_start = now;
    u.window_calls = 1;
  }
  return {};
}

// Null means the principal was never charged.
const PrincipalUsage* PrincipalBudgets::usage(std::string_view principal) const {
  auto it = usage_.find(std::string(principal));
  return it == usage_.end() ? nullptr : &it->second;
}

}  // namespace tarv

#pragma once
// The cut that keeps a command's output small enough to return to an agent.

#include <string>
#include <string_view>

namespace tarv::server {

/// Bytes above which output is cut, and the characters kept when it is.
inline constexpr size_t kOutputLimit = 65536;

/// The text unchanged when it is at most 65,536 bytes long or holds at most 65,536
/// characters; otherwise its first 65,536 characters (Unicode scalar values) followed by
/// "… (truncated)". The marker appears only when something was actually cut. The text
/// must be UTF-8.
std::string truncate(std::string_view text);

}  // namespace tarv::server

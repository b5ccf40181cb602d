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

/// The most a `run_code` answer's text takes inside its frame, escaped as a JSON string:
/// with the frame around it, the frame stays under 8 MiB, which standard clients read.
inline constexpr uint64_t kRunCodeTextWireBytes = (8ull << 20) - (64ull << 10);

/// Bytes the text takes inside a JSON string as frames are written.
uint64_t wire_bytes(std::string_view text);

/// The text unchanged when it takes at most `max_wire` bytes inside a JSON string;
/// otherwise its longest prefix of whole characters that, followed by "… (truncated)",
/// does (the marker alone when even it takes more). The text must be UTF-8.
std::string cut_to_wire(std::string_view text, uint64_t max_wire);

}  // namespace tarv::server

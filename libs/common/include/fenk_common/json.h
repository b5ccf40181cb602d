#pragma once
// Reading and writing JSON texts the same way in every library: one bounded reader for
// text that comes from outside, and the one compact writer for everything written.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace fenk_common {

/// Deepest nesting of arrays and objects that `parse_json` accepts. Deeper texts are
/// refused so that copying, writing and freeing a value can never exhaust the stack.
inline constexpr std::size_t kMaxJsonDepth = 512;

/// Reads one JSON value, optionally surrounded by white space, from the text. Fails with
/// the reader's message on bad syntax, trailing characters, an empty text, invalid UTF-8
/// or nesting deeper than `kMaxJsonDepth`. Objects keep their members sorted by name;
/// a repeated member keeps its last value.
std::expected<nlohmann::json, std::string> parse_json(std::string_view text);

/// The compact text of a value: no white space, object members in byte order of their
/// names, no trailing newline. Invalid UTF-8 inside strings is written as U+FFFD.
std::string compact_json(const nlohmann::json& value);

}  // namespace fenk_common

#pragma once
// JSON from outside (hook events, configuration files) read with the bounded reader, and
// the description of a reader failure that messages may carry: where the reader stopped
// and what kind of fault it met, never an excerpt of the text itself, so that an error
// about a settings file cannot leak what the file holds.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tarv {

/// E.g. "parse error at line 1, column 3: syntax error while parsing value - invalid
/// literal", without the library's exception tag and without the text it last read.
std::string json_error_text(const nlohmann::json::exception& error);

/// One JSON value read with the shared bounded reader; on failure the reader's
/// description as `json_error_text` gives it (or the reader's own text for nesting that
/// is too deep).
std::expected<nlohmann::json, std::string> read_json(std::string_view text);

}  // namespace tarv

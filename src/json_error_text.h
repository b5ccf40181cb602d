#pragma once
// The description of a JSON reader failure that messages may carry: where the reader
// stopped and what kind of fault it met, never an excerpt of the text itself, so that
// an error about a settings file cannot leak what the file holds.

#include <nlohmann/json.hpp>
#include <string>

namespace tarv {

/// E.g. "parse error at line 1, column 3: syntax error while parsing value - invalid
/// literal", without the library's exception tag and without the text it last read.
std::string json_error_text(const nlohmann::json::exception& error);

}  // namespace tarv

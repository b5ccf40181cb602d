#include "base/json_error_text.h"

#include <string_view>

#include "fenk_common/json.h"

namespace tarv {

std::string json_error_text(const nlohmann::json::exception& error) {
  std::string text = error.what();
  // The library tags its messages with "[json.exception.<kind>.<id>] ".
  if (text.starts_with("[json.exception.")) {
    auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  // "...; last read: '<excerpt>'" optionally followed by "; expected <token kind>".
  constexpr std::string_view kLastRead = "; last read: '";
  auto start = text.find(kLastRead);
  if (start != std::string::npos) {
    constexpr std::string_view kExpected = "'; expected ";
    auto expected = text.rfind(kExpected);
    if (expected != std::string::npos && expected >= start + kLastRead.size()) {
      text.erase(start, expected + 1 - start);
    } else {
      text.erase(start);
    }
  }
  return text;
}

std::expected<nlohmann::json, std::string> read_json(std::string_view text) {
  auto parsed = fenk_common::parse_json(text);
  if (parsed || !parsed.error().starts_with("[json.exception.")) return parsed;
  // The bounded reader keeps only the exception's text; a syntax fault stops the plain
  // reader at the same place, before any nesting past the bound, so read once more to
  // describe it.
  try {
    [[maybe_unused]] auto again = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(json_error_text(e));
  }
  return parsed;
}

}  // namespace tarv

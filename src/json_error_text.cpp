#include "json_error_text.h"

#include <string_view>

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

}  // namespace tarv

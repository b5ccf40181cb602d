/*
 * Shortens UTF-8 text without splitting a character, one cut measured in escaped JSON bytes and
 * the other in characters.
 */
#include "server/truncate.h"

#include <fenk_js_engine/interpreter.h>

namespace tarv::server {

uint64_t wire_bytes(std::string_view text) {
  return fenk_js_engine::interpreter::json_wire_bytes(text);
}

std::string cut_to_wire(std::string_view text, uint64_t max_wire) {
  if (wire_bytes(text) <= max_wire) return std::string(text);
  static constexpr std::string_view kMark = "… (truncated)";
  // The mark's 15 bytes come out of the budget first, and a smaller max_wire gives 0 instead of
  // wrapping around.
  uint64_t room = max_wire > kMark.size() ? max_wire - kMark.size() : 0;
  size_t keep = 0;
  uint64_t used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    used += wire_bytes(text.substr(i, 1));
    // Stopping inside a multi-byte character leaves keep at the end of the last whole one.
    if (used > room) break;
    // A character is kept whole: the cut falls before a lead byte.
    if (i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80)
      keep = i + 1;
  }
  return std::string(text.substr(0, keep)) + std::string(kMark);
}

std::string truncate(std::string_view text) {
  if (text.size() <= kOutputLimit) return std::string(text);
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation
    // Reached only at the lead byte of character 65,537, so 40,000 two-byte characters (80,000
    // bytes) come back whole.
    if (chars == kOutputLimit) return std::string(text.substr(0, i)) + "… (truncated)";
    ++chars;
  }
  return std::string(text);
}

}  // namespace tarv::server

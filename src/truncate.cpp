/*
 * Cuts long output on a character boundary by counting the UTF-8 bytes that start characters.
 */
#include "truncate.h"

namespace tarv::server {

std::string truncate(std::string_view text) {
  if (text.size() <= kOutputLimit) return std::string(text);
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation
    // Reached only at character 65,537, so exactly 65,536 pass whole.
    if (chars == kOutputLimit) return std::string(text.substr(0, i)) + "… (truncated)";
    ++chars;
  }
  return std::string(text);
}

}  // namespace tarv::server

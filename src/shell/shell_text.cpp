/*
 * Reads command text in one pass each way: single_spaced asks white_space_at at each position and
 * copies the stretches between, while shell_unquoted drops quoting without tracking which quote is
 * open.
 */
#include "shell/shell_text.h"

#include <fenk_common/text.h>

#include <array>

namespace tarv {

namespace {

// Which ASCII characters are white space, looked up once: command texts are read a
// character at a time.
const std::array<bool, 0x80> kAsciiWhiteSpace = [] {
  std::array<bool, 0x80> table{};
  for (char32_t c = 0; c < 0x80; ++c) table[c] = fenk_common::is_white_space(c);
  return table;
}();

}  // namespace

// `i` must be below `s.size()`: the first byte is read unchecked.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return kAsciiWhiteSpace[b0] ? 1 : 0;
  std::size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 0;
  // Every White_Space character lies below U+10000, so 4-byte forms never count.
  if (len == 0 || i + len > s.size()) return 0;
  // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three, so E2 80
  // 83 gives U+2003.
  char32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return fenk_common::is_white_space(cp) ? len : 0;
}

std::string single_spaced(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0, start = 0;
  auto piece = [&](std::size_t end) {
    // Nothing lies between adjacent white space or before a leading one, so "  a  b " gives "a b".
    if (end <= start) return;
    if (!out.empty()) out += ' ';
    out.append(text.substr(start, end - start));
  };
  while (i < text.size()) {
    std::size_t n = white_space_at(text, i);
    if (n == 0) {
      ++i;
      continue;
    }
    piece(i);
    i += n;
    start = i;
  }
  piece(text.size());
  return out;
}

std::string shell_unquoted(std::string_view command) {
  std::string out;
  out.reserve(command.size());
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (c == '\'' || c == '"') continue;
    if (c == '\\') {
      // Taking the next character here skips the quote test, so `\"` keeps its quote; a final
      // backslash just disappears.
      if (i + 1 < command.size()) out += command[++i];
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace tarv

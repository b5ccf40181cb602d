/*
 * Checks, decodes and encodes UTF-8. Validation and decoding share decode_at, so they agree on
 * what is well-formed; they differ in that one stops at the first fault and the other substitutes
 * U+FFFD and goes on.
 */
#include "fenk_common/utf8.h"

namespace fenk_common {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the sequence a lead byte announces, 0 for a byte that cannot lead.
int sequence_length(unsigned char b0) {
  if (b0 < 0x80) return 1;
  if ((b0 & 0xE0) == 0xC0) return 2;
  if ((b0 & 0xF0) == 0xE0) return 3;
  if ((b0 & 0xF8) == 0xF0) return 4;
  return 0;
}

// Decodes one sequence at s[i]; false when it is not well-formed.
bool decode_at(std::string_view s, std::size_t i, char32_t& cp, int& len) {
  auto b0 = static_cast<unsigned char>(s[i]);
  len = sequence_length(b0);
  if (len == 0 || i + len > s.size()) return false;
  if (len == 1) {
    cp = b0;
    return true;
  }
  // The shift keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  cp = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest value that needs each length, indexed by length. C0 AF decodes to 0x2F, below 0x80,
  // and is refused as overlong.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    int len;
    if (!decode_at(s, i, cp, len)) return false;
    i += len;
  }
  return true;
}

char32_t decode_utf8_at(std::string_view s, std::size_t& pos) {
  char32_t cp;
  int len;
  if (!decode_at(s, pos, cp, len)) {
    // Ignores the announced length, so the cut sequence E2 82 yields two replacements, one per
    // byte.
    ++pos;
    return kReplacement;
  }
  pos += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so U+FFFD takes the three-byte branch.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00E9 splits into 3 and 0x29, giving C3 A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace fenk_common

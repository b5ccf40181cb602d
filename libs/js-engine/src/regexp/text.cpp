/*
 * Converts between UTF-8 and code points and writes a pattern's source so that it can stand
 * between slashes. Decoding accepts malformed bytes and encoding accepts values that are not
 * characters; both put U+FFFD in their place instead of failing. The utf8_of overloads build on
 * append_utf8, while escape_source works on the bytes directly and needs no decoding.
 */
#include "regexp/text.h"

#include <cstring>

namespace fenk_js_engine::regexp {

namespace {

// Length and first-byte payload of a well-formed sequence starting with b, or 0.
int sequence_length(unsigned char b) {
  if (b < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms and bytes from 0xF5 only values past U+10FFFF,
  // so they give 0, as do stray continuation bytes.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const int len = sequence_length(b0);
    if (len == 1) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes would be read.
    if (len == 0 || i + len > n) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The shift leaves the payload bits of the first byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    uint32_t cp = b0 & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are ill-formed.
    if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF))) {
      ok = false;
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Only the first byte is skipped, so a valid character after it survives: E2 41 gives U+FFFD
      // and then A.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

void append_utf8(std::string& out, uint32_t cp) {
  // Replacing these values first means the branches below encode only valid code points, in at
  // most four bytes.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string utf8_of(uint32_t cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

std::string utf8_of(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string escape_source(std::string_view pattern) {
  // Two slashes with nothing between them would read as a line comment, so an empty group stands
  // in.
  if (pattern.empty()) return "(?:)";
  // U+2028 and U+2029 are the only line terminators outside ASCII; both begin with 0xE2.
  if (pattern.find_first_of("/\n\r\xE2") == std::string_view::npos) return std::string(pattern);
  // The letters of the escape that stands for a line terminator at `i`, if one does.
  auto terminator = [&](size_t i, size_t& length) -> const char* {
    length = 1;
    if (pattern[i] == '\n') return "n";
    if (pattern[i] == '\r') return "r";
    // compare stops at the end of the pattern, so a 0xE2 with fewer than two bytes after it simply
    // does not match.
    if (pattern.compare(i, 3, "\xE2\x80\xA8") == 0 || pattern.compare(i, 3, "\xE2\x80\xA9") == 0) {
      length = 3;
      return pattern[i + 2] == '\xA8' ? "u2028" : "u2029";
    }
    return nullptr;
  };
  std::string out;
  out.reserve(pattern.size() + 8);
  bool in_class = false;
  size_t length = 0;
  for (size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      // An escaped line terminator (an identity escape) reads as the escape of its letter;
      // any other escape, `\/` and `\]` included, is kept whole.
      out += '\\';
      if (const char* letters = terminator(i + 1, length)) {
        out += letters;
        i += 1 + length;
      } else {
        out += pattern[i + 1];
        i += 2;
      }
      continue;
    }
    if (const char* letters = terminator(i, length)) {
      out += '\\';
      out += letters;
      i += length;
      continue;
    }
    // A slash inside a class does not end a literal, so a/[/] becomes a\/[/].
    if (c == '/' && !in_class) {
      out += "\\/";
    } else {
      if (c == '[') in_class = true;
      if (c == ']') in_class = false;
      out += c;
    }
    ++i;
  }
  return out;
}

}  // namespace fenk_js_engine::regexp

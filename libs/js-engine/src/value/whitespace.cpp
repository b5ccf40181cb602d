/*
 * Trims by moving a pointer inwards from each end, so the result is a view into the caller's text.
 */
#include "value/whitespace.h"

#include "value/js_string.h"

namespace fenk_js_engine::value {

std::string_view trim_js_whitespace(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* q = p;
    if (!is_js_whitespace(decode_utf8(q))) break;
    p = q;
  }
  while (end > p) {
    // Steps back to the scalar's lead byte, since decode_utf8 reads forwards.
    const char* start = end - 1;
    while (start > p && (static_cast<unsigned char>(*start) & 0xC0) == 0x80) --start;
    const char* q = start;
    if (!is_js_whitespace(decode_utf8(q))) break;
    end = start;
  }
  return {p, static_cast<size_t>(end - p)};
}

}  // namespace fenk_js_engine::value

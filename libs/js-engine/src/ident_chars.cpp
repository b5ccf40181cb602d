// Stand-in for the Unicode property tables until they are in the engine: every non-ASCII
// code point that is no white space, line terminator or ZWNJ/ZWJ counts as an identifier
// character.
#include "fenk_js_engine/lexer.h"

namespace fenk_js_engine {

bool is_id_start_cp(char32_t c) {
  if (c < 0x80) return false;
  if (c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200D) || c == 0x2028 ||
      c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF || c == 0x2E2F)
    return false;
  return true;
}

bool is_id_continue_cp(char32_t c) {
  if (c == 0x200C || c == 0x200D) return true;
  return is_id_start_cp(c);
}

}  // namespace fenk_js_engine

// Identifier characters beyond ASCII come from the Unicode property tables.
#include "fenk_js_engine/lexer.h"
#include "unicode/unicode.h"

namespace fenk_js_engine {

namespace {

// A property that is not found contains nothing.
uint32_t property(std::string_view name) {
  auto id = unicode::binary_prop_id(name);
  return id ? *id : 0xFFFFFFFFu;
}

}  // namespace

bool is_id_start_cp(char32_t c) {
  static const uint32_t id = property("ID_Start");
  return unicode::binary_contains(id, static_cast<uint32_t>(c));
}

bool is_id_continue_cp(char32_t c) {
  static const uint32_t id = property("ID_Continue");
  return unicode::binary_contains(id, static_cast<uint32_t>(c));
}

}  // namespace fenk_js_engine

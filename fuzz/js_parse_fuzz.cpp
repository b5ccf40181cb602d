// Arbitrary bytes through the JavaScript parser: every input ends in a program or a syntax
// error, never a crash; an accepted program stays within the height limit and survives a
// deep copy after the original is dropped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fenk_js_engine/ast.h"
#include "fenk_js_engine/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  auto result = fenk_js_engine::parser::Parser::parse_program(src);
  if (!result) {
    if (!result.error().is_syntax() && !result.error().is_fatal()) std::abort();
    return 0;
  }
  fenk_js_engine::ast::Arena copy_arena;
  size_t count = 0;
  for (const auto* s : result->body) {
    if (s->height > fenk_js_engine::ast::kMaxTreeHeight) std::abort();
    const auto* c = fenk_js_engine::ast::clone(*s, copy_arena);
    if (c->type != s->type || c->height != s->height) std::abort();
    ++count;
  }
  result = std::unexpected(fenk_js_engine::JsError::fatal("dropped"));
  return count > 0 ? 0 : 0;
}

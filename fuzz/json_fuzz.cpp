// JSON.parse of arbitrary bytes under small ceilings; whatever parses must stringify, parse
// back and stringify again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "realm/realm.h"

namespace {

// Strings of the engine hold valid UTF-8 only.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length: 0xE2 >> 4 is 14, so three bytes. A stray
    // continuation byte or anything from 0xF8 up gives 0 and is refused.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Well-formed bits are not enough. C0 80 decodes to 0 in two bytes, which is overlong, and ED
    // A0 80 decodes to the surrogate D800; both are refused.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!valid_utf8(text)) return 0;
  fenk_js_engine::run_on_engine_thread([&] {
    using fenk_js_engine::JsValue;
    fenk_js_engine::interpreter::Interpreter in;
    in.max_steps = 100'000;
    in.max_heap_bytes = 64u << 20;
    in.begin_run();
    uint32_t parse = *fenk_js_engine::interpreter::realm::resolve_function(in, "JSON.parse");
    uint32_t stringify =
        *fenk_js_engine::interpreter::realm::resolve_function(in, "JSON.stringify");
    // `arg` is taken by value, so the one-element span over it stays valid for the whole call.
    auto call = [&](uint32_t f, JsValue arg) {
      return in.call_function(f, JsValue(), std::span<const JsValue>(&arg, 1));
    };
    auto value = call(parse, in.make_string(text));
    // Refused text and a reached ceiling both end the input quietly; the checks start once a value
    // exists.
    if (!value) return;
    auto first = call(stringify, *value);
    if (!first) {
      if (first.error().is_fatal()) return;  // a ceiling
      std::fprintf(stderr, "stringify failed: %s\n", first.error().display().c_str());
      std::abort();
    }
    if (first->is_undefined()) return;
    auto again = call(parse, *first);
    // This text came from stringify itself, so a parse failure other than a fatal one is a bug.
    if (!again) {
      if (again.error().is_fatal()) return;
      std::fprintf(stderr, "own text did not parse: %s\n", again.error().display().c_str());
      std::abort();
    }
    auto second = call(stringify, *again);
    if (!second) {
      if (second.error().is_fatal()) return;
      std::abort();
    }
    // The two outputs are compared with each other, not with the input, whose spelling may change:
    // [1.0] gives [1] first, and [1] must then give [1] again.
    if (!second->is_string() || second->as_string() != first->as_string()) {
      std::fprintf(stderr, "texts differ\n");
      std::abort();
    }
  });
  return 0;
}

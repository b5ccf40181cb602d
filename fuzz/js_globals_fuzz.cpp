// Arbitrary text given to parseInt, parseFloat, decodeURI and decodeURIComponent: each
// ends in a value or a thrown error, never a crash; and encoding valid text then decoding
// it gives the text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "realm/core_natives.h"

namespace {

using fenk_js_engine::JsValue;
using fenk_js_engine::interpreter::Interpreter;

// The input as valid UTF-8: every byte that does not start a well-formed sequence becomes
// U+FFFD.
std::string valid_utf8(std::string_view in) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    auto b = static_cast<unsigned char>(in[i]);
    size_t n = b < 0x80             ? 1
               : (b & 0xE0) == 0xC0 ? 2
               : (b & 0xF0) == 0xE0 ? 3
               : (b & 0xF8) == 0xF0 ? 4
                                    : 0;
    bool ok = n != 0 && i + n <= in.size();
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; ok && k < n; ++k) {
      auto cb = static_cast<unsigned char>(in[i + k]);
      ok = (cb & 0xC0) == 0x80;
      c = (c << 6) | (cb & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && c >= kMin[n] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (ok) {
      out.append(in.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  uint32_t radix = size > 0 ? data[0] % 40 : 0;
  std::string text = valid_utf8(raw);
  fenk_js_engine::run_on_engine_thread([&] {
    namespace fi = fenk_js_engine::interpreter;
    Interpreter in;
    in.max_steps = 100'000;
    in.max_heap_bytes = 64u << 20;
    in.begin_run();
    JsValue s = in.make_string(text);
    JsValue args_radix[] = {s, JsValue::number(radix)};
    (void)fi::native_parse_int(in, JsValue(), args_radix);
    JsValue one[] = {s};
    (void)fi::native_parse_int(in, JsValue(), one);
    (void)fi::native_parse_float(in, JsValue(), one);
    (void)fi::native_decode_uri(in, JsValue(), one);
    (void)fi::native_decode_uri_component(in, JsValue(), one);
    for (auto [enc, dec] :
         {std::pair{&fi::native_encode_uri, &fi::native_decode_uri},
          std::pair{&fi::native_encode_uri_component, &fi::native_decode_uri_component}}) {
      auto e = enc(in, JsValue(), one);
      if (!e) std::abort();
      JsValue encoded[] = {*e};
      auto d = dec(in, JsValue(), encoded);
      if (!d || d->as_string() != text) std::abort();
    }
  });
  return 0;
}

#pragma once
// Calling built-in natives from C++: an interpreter with a begun run, natives found by
// their registered paths, and results written as comparable text.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "fenk_js_engine/interpreter.h"
#include "realm/realm.h"
#include "test_support.h"

namespace fenk_js_engine::testing {

struct Natives {
  interpreter::Interpreter in;
  Natives() { in.begin_run(); }

  uint32_t fn(std::string_view path) {
    auto f = interpreter::realm::resolve_function(in, path);
    EXPECT_TRUE(f) << path;
    return f.value_or(0);
  }
  JsResult<JsValue> call(std::string_view path, JsValue self, std::vector<JsValue> args) {
    return in.call_function(fn(path), std::move(self), args);
  }
  JsResult<JsValue> call(std::string_view path, std::vector<JsValue> args = {}) {
    return call(path, JsValue(), std::move(args));
  }
  JsValue s(std::string_view text) { return in.make_string(text); }
  static JsValue n(double d) { return JsValue::number(d); }

  /// A value as text: numbers with their sign on zero, strings quoted, errors as
  /// "Kind: message".
  static std::string text(const JsResult<JsValue>& r) {
    if (!r) {
      const JsError& e = r.error();
      if (e.is_thrown() && !e.is_thrown_value())
        return std::string(error::native_error_name(e.native_kind())) + ": " + e.message();
      return e.display();
    }
    const JsValue& v = *r;
    if (v.is_number() && v.as_number() == 0 && std::signbit(v.as_number())) return "-0";
    if (v.is_string()) return "\"" + std::string(v.as_string()) + "\"";
    if (v.is_bigint()) return v.to_js_string() + "n";
    return v.to_js_string();
  }
};

}  // namespace fenk_js_engine::testing

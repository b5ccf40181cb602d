// The Symbol function, the Symbol.for registry and Symbol.prototype's members.

#include <string>

#include "builtins/builtins.h"
#include "realm/core_natives.h"

namespace fenk_js_engine::interpreter {

JsResult<JsValue> native_symbol(Interpreter& in, JsValue, std::span<const JsValue> args) {
  const JsValue& d = arg(args, 0);
  JsValue description;
  if (!d.is_undefined()) description = TRY(in.coerce_to_string(d));
  return JsValue::symbol(in.new_symbol(std::move(description)));
}

JsResult<JsValue> native_symbol_for(Interpreter& in, JsValue, std::span<const JsValue> args) {
  JsValue key = TRY(in.coerce_to_string(arg(args, 0)));
  // The registry hashes and compares the whole key (and copies it when new).
  TRY(in.charge_text(2 * uint64_t{key.str_buf()->len}));
  if (auto s = in.registry_symbol(key.as_string())) return JsValue::symbol(*s);
  // A new key makes a symbol and a node in each of the registry's two maps, which rehash
  // as they grow, so that registering costs about as many steps as this.
  constexpr uint64_t kRegistrationSteps = 12;
  TRY(in.charge(kRegistrationSteps));
  return JsValue::symbol(in.register_symbol(key.as_string()));
}

JsResult<JsValue> native_symbol_key_for(Interpreter& in, JsValue, std::span<const JsValue> args) {
  const JsValue& s = arg(args, 0);
  if (!s.is_symbol())
    return std::unexpected(JsError::type_error("Symbol.keyFor requires a symbol argument"));
  if (auto key = in.registry_key(s.as_symbol())) return in.make_string(*key);
  return JsValue();
}

JsResult<JsValue> native_symbol_value_of(Interpreter& in, JsValue self, std::span<const JsValue>) {
  uint32_t s = TRY(in.this_symbol_value(self));
  return JsValue::symbol(s);
}

JsResult<JsValue> native_symbol_to_string(Interpreter& in, JsValue self, std::span<const JsValue>) {
  uint32_t s = TRY(in.this_symbol_value(self));
  std::string text = "Symbol(";
  if (s < in.symbols.size() && in.symbols[s].is_string()) text += in.symbols[s].as_string();
  text += ")";
  TRY(Interpreter::check_string_size(text.size()));
  return in.make_string(text);
}

JsResult<JsValue> native_symbol_description(Interpreter& in, JsValue self,
                                            std::span<const JsValue>) {
  uint32_t s = TRY(in.this_symbol_value(self));
  if (s < in.symbols.size()) return in.symbols[s];
  return JsValue();
}

}  // namespace fenk_js_engine::interpreter

#include "fenk_js_engine/value.h"

#include <cmath>
#include <new>
#include <string>

#include "bigint/bigint.h"

namespace fenk_js_engine::value {

std::string_view JsValue::type_of() const {
  switch (tag_) {
    case JsType::Undefined:
      return "undefined";
    case JsType::Null:
      return "object";
    case JsType::Bool:
      return "boolean";
    case JsType::Number:
      return "number";
    case JsType::Str:
      return "string";
    case JsType::Function:
      return "function";
    case JsType::Object:
      return "object";
    case JsType::Symbol:
      return "symbol";
    case JsType::BigInt:
      return "bigint";
    case JsType::Empty:
      break;
  }
  return "undefined";
}

bool JsValue::to_boolean() const {
  switch (tag_) {
    case JsType::Undefined:
    case JsType::Null:
    case JsType::Empty:
      return false;
    case JsType::Bool:
      return u_.id != 0;
    case JsType::Number:
      return !(u_.num == 0 || std::isnan(u_.num));
    case JsType::Str:
      return u_.str->len != 0;
    case JsType::BigInt:
      return !as_bigint().is_zero();
    case JsType::Function:
    case JsType::Object:
    case JsType::Symbol:
      return true;
  }
  return false;
}

std::string JsValue::to_js_string() const {
  switch (tag_) {
    case JsType::Undefined:
    case JsType::Empty:
      return "undefined";
    case JsType::Null:
      return "null";
    case JsType::Bool:
      return u_.id ? "true" : "false";
    case JsType::Number:
      return number_to_string(u_.num);
    case JsType::Str:
      return std::string(u_.str->view());
    case JsType::Function:
      return "function () { [native code] }";
    case JsType::Object:
      return "[object Object]";
    case JsType::Symbol:
      return "Symbol()";
    case JsType::BigInt:
      return std::string(as_bigint().to_string_radix(10));
  }
  return "undefined";
}

std::string JsValue::debug_text() const {
  switch (tag_) {
    case JsType::Undefined:
      return "Undefined";
    case JsType::Null:
      return "Null";
    case JsType::Empty:
      return "Empty";
    case JsType::Bool:
      return u_.id ? "Bool(true)" : "Bool(false)";
    case JsType::Number:
      return "Number(" + number_to_string(u_.num) + ")";
    case JsType::Str: {
      std::string s = "Str(\"";
      s.append(u_.str->view());
      return s + "\")";
    }
    case JsType::Function:
      return "Function(" + std::to_string(u_.id) + ")";
    case JsType::Object:
      return "Object(ObjId(" + std::to_string(u_.id) + "))";
    case JsType::Symbol:
      return "Symbol(" + std::to_string(u_.id) + ")";
    case JsType::BigInt:
      return "BigInt(" + std::string(as_bigint().to_string_radix(10)) + ")";
  }
  return "Undefined";
}

static_assert(sizeof(bigint::BigInt) == sizeof(uint64_t), "a BigInt fits the payload");

JsValue JsValue::bigint(bigint::BigInt b) {
  JsValue v;
  v.tag_ = JsType::BigInt;
  new (&v.u_.bits) bigint::BigInt(std::move(b));
  return v;
}

// The payload holds a BigInt object: copying the value copies the BigInt (one more share of
// its limbs), and dropping the value destroys it.
void JsValue::retain_big() const {
  alignas(bigint::BigInt) unsigned char share[sizeof(bigint::BigInt)];
  new (share) bigint::BigInt(as_bigint());
}

void JsValue::release_big() { reinterpret_cast<bigint::BigInt*>(&u_.bits)->~BigInt(); }

}  // namespace fenk_js_engine::value

/*
 * Classifies and converts a tagged value by switching on its tag and reading the payload member
 * that the tag selects. The conversions do not call into the program, so an object becomes a fixed
 * text and not the result of its own toString. A BigInt's payload word owns a share of its limbs,
 * and the functions at the end create, copy and give back that share.
 */
#include "fenk_js_engine/value.h"

#include <cmath>
#include <string>

#include "bigint/bigint.h"

namespace fenk_js_engine::value {

std::string_view JsValue::type_of() const {
  switch (tag_) {
    case JsType::Undefined:
      return "undefined";
    // ECMAScript defines typeof null as "object".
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
      // -0 compares equal to 0, so both zeros are false, as NaN is.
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

static_assert(sizeof(std::uintptr_t) <= sizeof(uint64_t), "a BigInt's word fits the payload");

// The payload word holds one share of the BigInt's limbs: copying the value adds a share and
// dropping it gives one back. No BigInt object lives in the payload.
JsValue JsValue::bigint(bigint::BigInt b) {
  JsValue v;
  v.tag_ = JsType::BigInt;
  v.u_.bits = std::move(b).into_word();
  return v;
}

// The result holds a share of its own, so it stays valid after this value is gone.
bigint::BigInt JsValue::as_bigint() const { return bigint::BigInt::share_of_word(u_.bits); }

// Turning the new share straight back into a word, which is discarded, leaves the count one
// higher. Without into_word the temporary's destructor would give the share back at once.
void JsValue::retain_big() const { (void)bigint::BigInt::share_of_word(u_.bits).into_word(); }

// `dropped` takes over the payload's share and gives it back on leaving scope. The word stays in
// `u_.bits`, so it must be overwritten, or die with the value, before another release.
void JsValue::release_big() { bigint::BigInt dropped = bigint::BigInt::from_word(u_.bits); }

}  // namespace fenk_js_engine::value

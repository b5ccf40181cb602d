#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "fenk_js_engine/span.h"

namespace fenk_js_engine {

/// The native error kinds, in the order that also selects the realm's prototype of each.
enum class NativeErrorKind : uint8_t {
  Error,
  TypeError,
  RangeError,
  ReferenceError,
  SyntaxError,
  AggregateError,
  UriError,
  SuppressedError,
  EvalError,
};

/// The constructor name of a kind ("URIError" for `UriError`).
std::string_view native_error_name(NativeErrorKind kind);

/// An exception travelling back through results. A native error stays a kind and a message
/// until script code sees it. The thrown-value form joins this record with the engine's
/// values.
struct ThrownError {
  NativeErrorKind kind = NativeErrorKind::Error;
  std::string message;
};

/// The engine's error: `Syntax` (an early error of the front end, with its span), `Thrown`
/// (the only kind scripts can catch) or `Fatal` (a ceiling or engine limit that ends the run).
class JsError {
 public:
  struct Syntax {
    std::string message;
    Span span;
  };
  struct Thrown {
    ThrownError error;
  };
  struct Fatal {
    std::string message;
  };

  JsError(Syntax s) : v_(std::move(s)) {}
  JsError(Thrown t) : v_(std::move(t)) {}
  JsError(Fatal f) : v_(std::move(f)) {}

  static JsError syntax(std::string message, Span span) {
    return JsError(Syntax{std::move(message), span});
  }
  static JsError fatal(std::string message) { return JsError(Fatal{std::move(message)}); }
  static JsError native(NativeErrorKind kind, std::string message) {
    return JsError(Thrown{ThrownError{kind, std::move(message)}});
  }
  static JsError type_error(std::string m) {
    return native(NativeErrorKind::TypeError, std::move(m));
  }
  static JsError range_error(std::string m) {
    return native(NativeErrorKind::RangeError, std::move(m));
  }
  static JsError reference_error(std::string m) {
    return native(NativeErrorKind::ReferenceError, std::move(m));
  }
  /// A catchable SyntaxError raised at run time, unlike the `Syntax` variant.
  static JsError syntax_error(std::string m) {
    return native(NativeErrorKind::SyntaxError, std::move(m));
  }

  bool is_syntax() const { return std::holds_alternative<Syntax>(v_); }
  bool is_thrown() const { return std::holds_alternative<Thrown>(v_); }
  bool is_fatal() const { return std::holds_alternative<Fatal>(v_); }
  const Syntax* as_syntax() const { return std::get_if<Syntax>(&v_); }
  const Thrown* as_thrown() const { return std::get_if<Thrown>(&v_); }
  Thrown* as_thrown() { return std::get_if<Thrown>(&v_); }
  const Fatal* as_fatal() const { return std::get_if<Fatal>(&v_); }
  const std::variant<Syntax, Thrown, Fatal>& variant() const { return v_; }

  /// The text reported for an uncaught error: "SyntaxError: {} (at {}..{})",
  /// "Uncaught {}: {}" for a native error, "Fatal: {}".
  std::string display() const;

 private:
  std::variant<Syntax, Thrown, Fatal> v_;
};

template <class T>
using JsResult = std::expected<T, JsError>;

}  // namespace fenk_js_engine

/// Evaluates a `std::expected`; on error returns it from the enclosing function, otherwise
/// yields the value.
#define TRY(...)                                              \
  ({                                                          \
    auto&& try_result_ = (__VA_ARGS__);                       \
    if (!try_result_) [[unlikely]]                            \
      return std::unexpected(std::move(try_result_).error()); \
    std::move(try_result_).value();                           \
  })

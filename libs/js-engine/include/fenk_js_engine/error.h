#pragma once
// JsError: the error side of every fallible engine operation. It is one pointer wide, so a
// result of a value or an error stays small; the payload is allocated only when an error
// is actually raised.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "fenk_js_engine/span.h"
#include "fenk_js_engine/value.h"

namespace fenk_js_engine::error {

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

/// An exception travelling back through results: a thrown value, or a native error that
/// stays a kind and a message until script code sees it.
struct ThrownError {
  bool is_value = false;
  JsValue value;  ///< when is_value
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
  using Variant = std::variant<Syntax, Thrown, Fatal>;

  JsError(Syntax s) : p_(new Variant(std::move(s))) {}
  JsError(Thrown t) : p_(new Variant(std::move(t))) {}
  JsError(Fatal f) : p_(new Variant(std::move(f))) {}
  JsError(const JsError& other) : p_(new Variant(*other.p_)) {}
  JsError(JsError&&) noexcept = default;
  JsError& operator=(const JsError& other) {
    if (this != &other) p_.reset(new Variant(*other.p_));
    return *this;
  }
  JsError& operator=(JsError&&) noexcept = default;
  ~JsError() = default;

  static JsError syntax(std::string message, Span span) {
    return JsError(Syntax{std::move(message), span});
  }
  static JsError fatal(std::string message) { return JsError(Fatal{std::move(message)}); }
  /// A thrown value.
  static JsError thrown(JsValue value) {
    return JsError(Thrown{ThrownError{true, std::move(value), {}, {}}});
  }
  /// A thrown native error of `kind`.
  static JsError native(NativeErrorKind kind, std::string message) {
    if (message.size() >= kLongMessageBytes) [[unlikely]]
      charge_long_message(message.size());
    return JsError(Thrown{ThrownError{false, JsValue(), kind, std::move(message)}});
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

  /// A message this long (it quotes a long key or value) was built by copying its parts:
  /// the copying is charged to the run on this thread, as bulk text work.
  static constexpr size_t kLongMessageBytes = 256;
  static void charge_long_message(size_t bytes);

  bool is_syntax() const { return std::holds_alternative<Syntax>(*p_); }
  bool is_thrown() const { return std::holds_alternative<Thrown>(*p_); }
  bool is_fatal() const { return std::holds_alternative<Fatal>(*p_); }
  const Syntax* as_syntax() const { return std::get_if<Syntax>(p_.get()); }
  const Thrown* as_thrown() const { return std::get_if<Thrown>(p_.get()); }
  Thrown* as_thrown() { return std::get_if<Thrown>(p_.get()); }
  const Fatal* as_fatal() const { return std::get_if<Fatal>(p_.get()); }
  const Variant& variant() const { return *p_; }

  /// For a thrown error: whether it carries a value (else a native kind and message).
  bool is_thrown_value() const { return is_thrown() && as_thrown()->error.is_value; }
  /// The thrown value (thrown value errors only).
  const JsValue& thrown_value() const { return as_thrown()->error.value; }
  /// The kind of a thrown native error.
  NativeErrorKind native_kind() const { return as_thrown()->error.kind; }
  /// The message of a syntax, native or fatal error.
  const std::string& message() const;

  /// The text reported for an uncaught error: "SyntaxError: {} (at {}..{})",
  /// "Uncaught {}" for a thrown value, "Uncaught {}: {}" for a native error, "Fatal: {}".
  std::string display() const;
  /// Internal diagnostics only: variant and field names.
  std::string debug_text() const;

 private:
  /// Frees a payload out of line: a result's destructor, inline everywhere, then only tests
  /// a pointer, so a result that holds no error costs nothing to destroy.
  struct Drop {
    void operator()(Variant* v) const noexcept;
  };
  std::unique_ptr<Variant, Drop> p_;
};

template <class T>
using JsResult = std::expected<T, JsError>;

}  // namespace fenk_js_engine::error

namespace fenk_js_engine {

/// The step ceiling's Fatal text (a run's, or the parse's before it).
inline constexpr const char* kStepLimitText =
    "step limit exceeded — execution aborted (possible non-terminating computation)";
/// The Fatal text of a run or parse stopped through its cancel flag.
inline constexpr const char* kCancelledText = "execution cancelled";

/// Steps between two readings of a cancel flag, by the parser, the matcher and a run alike.
inline constexpr uint64_t kCancelCheckSteps = uint64_t{1} << 16;

/// The step count at which work metered against `ceiling` (not passed yet at `steps`) next
/// reads its cancel flag: kCancelCheckSteps on, and never past the ceiling.
constexpr uint64_t next_cancel_check(uint64_t steps, uint64_t ceiling) {
  return ceiling - steps > kCancelCheckSteps ? steps + kCancelCheckSteps : ceiling;
}

using error::JsError;
using error::JsResult;
using error::native_error_name;
using error::NativeErrorKind;
using error::ThrownError;
}  // namespace fenk_js_engine

/// Evaluates a `std::expected`; on error returns it from the enclosing function, otherwise
/// yields the value (nothing for an expected of void).
#define TRY(...)                                              \
  ({                                                          \
    auto&& try_result_ = (__VA_ARGS__);                       \
    if (!try_result_) [[unlikely]]                            \
      return std::unexpected(std::move(try_result_).error()); \
    *std::move(try_result_);                                  \
  })

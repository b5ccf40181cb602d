/*
 * Turns an engine error into text. An error is a syntax error, a thrown error or a fatal one, and
 * the text methods test for them in that order, taking whatever is left as fatal.
 */
#include "fenk_js_engine/error.h"

#include <fmt/format.h>

#include "value/work.h"

namespace fenk_js_engine::error {

// Counts each byte twice: a message of 1000 bytes is charged as 2000.
void JsError::charge_long_message(size_t bytes) { value::charge_text_work(2 * bytes); }

void JsError::Drop::operator()(Variant* v) const noexcept { delete v; }

// A kind outside the listed ones falls through to "Error".
std::string_view native_error_name(NativeErrorKind kind) {
  switch (kind) {
    case NativeErrorKind::Error:
      return "Error";
    case NativeErrorKind::TypeError:
      return "TypeError";
    case NativeErrorKind::RangeError:
      return "RangeError";
    case NativeErrorKind::ReferenceError:
      return "ReferenceError";
    case NativeErrorKind::SyntaxError:
      return "SyntaxError";
    case NativeErrorKind::AggregateError:
      return "AggregateError";
    case NativeErrorKind::UriError:
      return "URIError";
    case NativeErrorKind::SuppressedError:
      return "SuppressedError";
    case NativeErrorKind::EvalError:
      return "EvalError";
  }
  return "Error";
}

// The reference points into this error and must not outlive it.
const std::string& JsError::message() const {
  if (auto* s = as_syntax()) return s->message;
  if (auto* t = as_thrown()) return t->error.message;
  return as_fatal()->message;
}

std::string JsError::display() const {
  if (auto* s = as_syntax()) {
    return fmt::format("SyntaxError: {} (at {}..{})", s->message, s->span.start, s->span.end);
  }
  if (auto* t = as_thrown()) {
    // A script can throw any value, not just a native error; such a value is printed itself,
    // without kind or message.
    if (t->error.is_value) return fmt::format("Uncaught {}", t->error.value.to_js_string());
    return fmt::format("Uncaught {}: {}", native_error_name(t->error.kind), t->error.message);
  }
  return fmt::format("Fatal: {}", as_fatal()->message);
}

// The {:?} format quotes and escapes the message, so line breaks in it stay visible.
std::string JsError::debug_text() const {
  if (auto* s = as_syntax()) {
    return fmt::format("Syntax {{ message: {:?}, span: Span {{ start: {}, end: {} }} }}",
                       s->message, s->span.start, s->span.end);
  }
  if (auto* t = as_thrown()) {
    if (t->error.is_value) return fmt::format("Thrown(Value({}))", t->error.value.debug_text());
    // The kind is spelled "UriError" here, unlike the "URIError" that scripts see.
    std::string_view kind =
        t->error.kind == NativeErrorKind::UriError ? "UriError" : native_error_name(t->error.kind);
    return fmt::format("Thrown(Native {{ kind: {}, message: {:?} }})", kind, t->error.message);
  }
  return fmt::format("Fatal {{ message: {:?} }}", as_fatal()->message);
}

}  // namespace fenk_js_engine::error

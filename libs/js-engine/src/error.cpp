#include "fenk_js_engine/error.h"

#include <fmt/format.h>

namespace fenk_js_engine {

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

std::string JsError::display() const {
  if (auto* s = as_syntax()) {
    return fmt::format("SyntaxError: {} (at {}..{})", s->message, s->span.start, s->span.end);
  }
  if (auto* t = as_thrown()) {
    return fmt::format("Uncaught {}: {}", native_error_name(t->error.kind), t->error.message);
  }
  return fmt::format("Fatal: {}", as_fatal()->message);
}

}  // namespace fenk_js_engine

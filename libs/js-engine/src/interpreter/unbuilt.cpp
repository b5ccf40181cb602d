/*
 * The text raised on the interpreter and the text in the returned error are the same.
 */
#include "interpreter/unbuilt.h"

#include <string>

namespace fenk_js_engine::interpreter {

JsError unbuilt_fatal(Interpreter& in, std::string_view name) {
  std::string text(name);
  text += " is not implemented yet — execution aborted";
  in.raise_pending_fatal(text);
  return JsError::fatal(text);
}

}  // namespace fenk_js_engine::interpreter

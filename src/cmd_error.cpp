/*
 * Builds command errors out of two texts, a display message and a diagnostic; the factories differ
 * in how they derive the diagnostic.
 */
#include "cmd_error.h"

#include <fenk_common/quote.h>

namespace tarv {

CmdError CmdError::text(std::string message) {
  // Derived before `message` is moved from, since its content can't be relied on afterwards.
  std::string diag = fenk_common::quoted(message);
  return CmdError(std::move(message), std::move(diag));
}

CmdError CmdError::message(std::string message) {
  std::string diag = message;
  return CmdError(std::move(message), std::move(diag));
}

CmdError CmdError::with_cause(std::string message, std::string cause) {
  std::string diag = message + "\n\nCaused by:\n    " + cause;
  return CmdError(std::move(message), std::move(diag));
}

CmdError CmdError::with_diagnostic(std::string display, std::string diagnostic) {
  return CmdError(std::move(display), std::move(diagnostic));
}

}  // namespace tarv

/*
 * Turns a script engine error into readable text, with a separate wording for each kind of error
 * that its variant can hold.
 */
#include "fenk_statecharts/script_engine.h"

#include <fmt/format.h>

#include "fenk_common/quote.h"

namespace fenk_statecharts::script_engine {

std::string ScriptError::display() const {
  // std::visit picks the overload by the alternative held in form, so a new kind of error needs an
  // overload here before this builds.
  struct Show {
    std::string operator()(const UnsupportedExpression& e) const {
      return fmt::format("unsupported expression {}: {}", fenk_common::quoted(e.expression),
                         e.detail);
    }
    std::string operator()(const UnboundVariable& e) const {
      return fmt::format("unbound variable {}", fenk_common::quoted(e.name));
    }
    std::string operator()(const EvalFailed& e) const {
      return fmt::format("eval failed: {}", e.message);
    }
    std::string operator()(const NotImplemented& e) const {
      return fmt::format("feature {} is not implemented by this backend",
                         fenk_common::quoted(e.feature));
    }
  };
  return std::visit(Show{}, form);
}

}  // namespace fenk_statecharts::script_engine

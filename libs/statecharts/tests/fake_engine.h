/*
 * Implements the script engine interface with fixed answers, so that tests need no real script
 * language. A test fills the table of values and may point the assignment log at a vector of its
 * own. Setup calls succeed and keep nothing, while conditions, expressions and scripts are judged
 * by their exact text.
 */
#pragma once
// A scripted stand-in for a script engine: expressions answer from a table, scripts
// named "fail" fail, and every call is recorded.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fenk_statecharts/script_engine.h"

namespace fenk_statecharts::testing {

using script_engine::ScriptError;
using script_engine::ScriptResult;

class FakeEngine : public script_engine::ScriptEngine {
 public:
  /// Answers of `evaluate_expression`, by expression text; others fail as unbound.
  std::map<std::string, data_model::Value> values;
  /// Every assignment made, as "location=expr".
  std::vector<std::string>* assignments = nullptr;

  std::string backend_name() const override { return "fake"; }
  std::unique_ptr<ScriptEngine> clone() const override {
    // The copy gets its own table of values but the same log pointer, so clones append to one
    // shared vector, which must outlive them all.
    return std::make_unique<FakeEngine>(*this);
  }
  ScriptResult<void> bind_data(std::string_view, std::optional<std::string_view>) override {
    return {};
  }
  ScriptResult<void> declare_from_content(std::string_view, std::string_view) override {
    return {};
  }
  ScriptResult<void> set_up_session(std::string_view, std::string_view) override { return {}; }
  ScriptResult<void> set_current_event(std::string_view) override { return {}; }
  ScriptResult<void> set_active_names(const std::vector<std::string>&) override { return {}; }
  ScriptResult<void> register_io_processor(std::string_view, std::string_view) override {
    return {};
  }
  // Only the exact texts "true" and "false" have an answer; something like "x == 1" is an error,
  // not false.
  ScriptResult<bool> evaluate_condition(std::string_view expr) override {
    if (expr == "true") return true;
    if (expr == "false") return false;
    return std::unexpected(ScriptError{ScriptError::EvalFailed{"bad condition"}});
  }
  ScriptResult<data_model::Value> evaluate_expression(std::string_view expr) override {
    auto it = values.find(std::string(expr));
    if (it == values.end())
      return std::unexpected(ScriptError{ScriptError::UnboundVariable{std::string(expr)}});
    return it->second;
  }
  ScriptResult<void> assign(std::string_view location, std::string_view expr) override {
    // The expression is logged as text without being evaluated, and `values` stays unchanged:
    // after assigning "2" to "x", evaluating "x" still gives the earlier table entry or fails as
    // unbound.
    if (assignments) assignments->push_back(std::string(location) + "=" + std::string(expr));
    return {};
  }
  ScriptResult<void> run_script(std::string_view source) override {
    if (source == "fail") return std::unexpected(ScriptError{ScriptError::EvalFailed{"boom"}});
    return {};
  }
};

}  // namespace fenk_statecharts::testing

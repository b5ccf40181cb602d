/*
 * Decides whether a transition may fire, by matching event descriptors against an event name and
 * by evaluating guards. Transition selection calls matches_event first and evaluates the guard
 * only for transitions that match. guard_eval needs nothing but the data model, while
 * eval_guard_dispatch also takes the active state names and an optional script engine. The latter
 * walks the logical operators itself and leaves the plain variable tests to guard_eval. Its result
 * keeps a failed evaluation apart from a guard that is merely false.
 */
#include "fenk_statecharts/matching.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "fenk_common/text.h"
#include "value_ops.h"

namespace fenk_statecharts::execution {

namespace {

// Empty pieces are kept, so "a..b" yields "a", "" and "b", and empty text yields one empty piece.
// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// A null pointer means the variable is not set, which callers can tell from a variable that holds
// a null value. The pointer refers into the map itself.
const Value* lookup(const DataModel& vars, const std::string& name) {
  auto it = vars.values.find(name);
  return it == vars.values.end() ? nullptr : &it->second;
}

}  // namespace

// Matches whole dot-separated tokens as a prefix: "error" and "error.*" both match
// "error.execution", but neither matches "errors".
bool descriptor_matches(std::string_view descriptor, std::string_view name) {
  if (descriptor == "*") return true;
  if (descriptor.ends_with(".*")) {
    descriptor.remove_suffix(2);
    if (descriptor.empty()) return true;
  }
  if (descriptor.ends_with(".")) {
    descriptor.remove_suffix(1);
    if (descriptor.empty()) return true;
  }
  const auto want = split_dots(descriptor);
  const auto have = split_dots(name);
  // A name with fewer tokens cannot match, and the check keeps have[i] in range below.
  if (have.size() < want.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != have[i]) return false;
  }
  return true;
}

bool matches_event(const chart::Transition& transition, std::optional<std::string_view> name) {
  // A transition without an event matches only the eventless pass, and one with an event never
  // matches there.
  if (!transition.event) return !name.has_value();
  if (!name) return false;
  for (std::string_view d : fenk_common::split_white_space(*transition.event)) {
    if (descriptor_matches(d, *name)) return true;
  }
  return false;
}

bool truthy(const Value& value) { return value_ops::truthy(value); }

bool guard_eval(const chart::Guard& guard, const DataModel& variables) {
  return std::visit(
      [&](const auto& f) -> bool {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, chart::Guard::Always>) {
          return true;
        } else if constexpr (std::is_same_v<T, chart::Guard::Never>) {
          return false;
        } else if constexpr (std::is_same_v<T, chart::Guard::Eq>) {
          const Value* v = lookup(variables, f.name);
          return v != nullptr && value_ops::equal(*v, f.value);
        } else if constexpr (std::is_same_v<T, chart::Guard::Ne>) {
          const Value* v = lookup(variables, f.name);
          // An unset variable differs from every value, which keeps Ne the exact opposite of Eq.
          return v == nullptr || !value_ops::equal(*v, f.value);
        } else if constexpr (std::is_same_v<T, chart::Guard::Lt> ||
                             std::is_same_v<T, chart::Guard::Gt>) {
          const Value* v = lookup(variables, f.name);
          if (v == nullptr) return false;
          const double* a = value_ops::as_number(*v);
          const double* b = value_ops::as_number(f.value);
          // If either side is not a number the comparison is false, so Lt and Gt can both be false
          // for the same pair.
          if (a == nullptr || b == nullptr) return false;
          if constexpr (std::is_same_v<T, chart::Guard::Lt>) {
            return *a < *b;
          } else {
            return *a > *b;
          }
        } else if constexpr (std::is_same_v<T, chart::Guard::Truthy>) {
          const Value* v = lookup(variables, f.name);
          return v != nullptr && value_ops::truthy(*v);
        } else if constexpr (std::is_same_v<T, chart::Guard::Contains>) {
          const Value* item = lookup(variables, f.item);
          const Value* arr = lookup(variables, f.array);
          if (item == nullptr || arr == nullptr) return false;
          const auto* elems = value_ops::as_array(*arr);
          if (elems == nullptr) return false;
          return std::any_of(elems->begin(), elems->end(),
                             [&](const Value& e) { return value_ops::equal(e, *item); });
        } else if constexpr (std::is_same_v<T, chart::Guard::And>) {
          return guard_eval(*f.left, variables) && guard_eval(*f.right, variables);
        } else if constexpr (std::is_same_v<T, chart::Guard::Or>) {
          return guard_eval(*f.left, variables) || guard_eval(*f.right, variables);
        } else if constexpr (std::is_same_v<T, chart::Guard::Not>) {
          return !guard_eval(*f.inner, variables);
        } else {
          return false;  // In and Script need the session
        }
      },
      guard.form);
}

// The logical operators are handled here and not passed on, because guard_eval answers false for
// an In or Script nested inside them.
ExecResult<bool> eval_guard_dispatch(ScriptEngine* engine, const DataModel& variables,
                                     std::string_view datamodel,
                                     const std::vector<std::string>& active_names,
                                     const chart::Guard& guard) {
  if (const auto* f = std::get_if<chart::Guard::And>(&guard.form)) {
    auto left = eval_guard_dispatch(engine, variables, datamodel, active_names, *f->left);
    // An error or a false left side settles the result, so the right side is not evaluated and its
    // scripts do not run.
    if (!left || !*left) return left;
    return eval_guard_dispatch(engine, variables, datamodel, active_names, *f->right);
  }
  if (const auto* f = std::get_if<chart::Guard::Or>(&guard.form)) {
    auto left = eval_guard_dispatch(engine, variables, datamodel, active_names, *f->left);
    // An error on the left is returned at once; a true right side does not make up for it.
    if (!left || *left) return left;
    return eval_guard_dispatch(engine, variables, datamodel, active_names, *f->right);
  }
  if (const auto* f = std::get_if<chart::Guard::Not>(&guard.form)) {
    auto inner = eval_guard_dispatch(engine, variables, datamodel, active_names, *f->inner);
    // A failure passes through as it is; only a real answer is negated.
    if (!inner) return inner;
    return !*inner;
  }
  if (const auto* f = std::get_if<chart::Guard::In>(&guard.form)) {
    return std::find(active_names.begin(), active_names.end(), f->state) != active_names.end();
  }
  if (const auto* f = std::get_if<chart::Guard::Script>(&guard.form)) {
    // This is not a Script error, so run_action_block and select_transitions return it to their
    // callers instead of turning it into an error event.
    if (engine == nullptr) {
      return std::unexpected(
          ExecutionError{ExecutionError::NoScriptEngine{std::string(datamodel)}});
    }
    // The names are set again before each condition, so the expression sees the list given to this
    // call. An If action passes the names active at that moment, which may differ from those used
    // during selection.
    if (auto r = engine->set_active_names(active_names); !r) {
      return std::unexpected(script_err(std::move(r.error())));
    }
    auto r = engine->evaluate_condition(f->expr);
    if (!r) return std::unexpected(script_err(std::move(r.error())));
    return *r;
  }
  return guard_eval(guard, variables);
}

}  // namespace fenk_statecharts::execution

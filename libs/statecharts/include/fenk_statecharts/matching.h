#pragma once
// Whether a transition is enabled: event-descriptor matching and condition evaluation.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fenk_statecharts/chart.h"
#include "fenk_statecharts/data_model.h"
#include "fenk_statecharts/execution.h"

namespace fenk_statecharts::execution {

/// True when a descriptor of the transition's event text matches `name`; an eventless
/// transition matches exactly the eventless step (no name).
bool matches_event(const chart::Transition& transition, std::optional<std::string_view> name);

/// True when one event descriptor matches the name ("*", prefixes by dot-separated
/// pieces, a trailing ".*" or "." ignored).
bool descriptor_matches(std::string_view descriptor, std::string_view name);

/// The built-in guard forms over the variables; `In` and `Script` give false. Never fails.
bool guard_eval(const chart::Guard& guard, const DataModel& variables);

/// Truthiness of a value as conditions use it.
bool truthy(const Value& value);

/// Full condition evaluation: logical forms, `In` against the active names, `Script`
/// through the engine (an error without one), the rest through `guard_eval`.
ExecResult<bool> eval_guard_dispatch(ScriptEngine* engine, const DataModel& variables,
                                     std::string_view datamodel,
                                     const std::vector<std::string>& active_names,
                                     const chart::Guard& guard);

}  // namespace fenk_statecharts::execution

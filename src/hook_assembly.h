#pragma once
// Assembles the hook gate from its configuration layers: the environment, the
// project's ".tarv.json", the user's file and the maximum profile. The user file and
// the maximum profile form a ceiling that the project file and the environment can only
// tighten. Configuration is read anew at every call.

#include <expected>
#include <optional>
#include <system_error>

#include "hook_gate.h"

namespace tarv {

/// A built gate and its effective mode.
struct BuiltHookGate {
  hook::HookGate gate;
  hook::Mode mode;
};

/// Builds the gate; `mode_override` (the hook command's own mode) wins over every file.
/// Fails only when the workspace root cannot be made canonical. Broken configuration
/// files are reported on standard error and left out.
std::expected<BuiltHookGate, std::error_code> build_hook_gate(
    std::optional<hook::Mode> mode_override);

}  // namespace tarv

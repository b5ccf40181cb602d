#pragma once
// Assembles the hook gate from its configuration layers: the environment, the
// project's ".tarv.json", the user's file and the maximum profile. The user file and
// the maximum profile form a ceiling that the project file and the environment can only
// tighten. Configuration is read anew at every call.

#include <expected>
#include <optional>
#include <string>
#include <system_error>

#include "hook/hook_gate.h"

namespace tarv {

/// A built gate and its effective mode.
struct BuiltHookGate {
  hook::HookGate gate;
  hook::Mode mode;
};

/// Why no gate could be built.
struct HookGateError {
  /// The workspace root cannot be made canonical: the system's error (and nothing else).
  std::error_code workspace;
  /// A configuration layer that exists but cannot be read or parsed, or whose
  /// "extends" is refused: "gate-config-broken: {path}: {error}". A gate that cannot
  /// know its own settings blocks every call rather than fall back to looser ones.
  std::string broken_config;
  /// With a broken configuration, the mode a block names: the mode the other layers
  /// give (the override first), never looser than guardrails.
  hook::Mode mode = hook::Mode::Guardrails;
};

/// Builds the gate; `mode_override` (the hook command's own mode) wins over every file.
std::expected<BuiltHookGate, HookGateError> build_hook_gate(
    std::optional<hook::Mode> mode_override);

}  // namespace tarv

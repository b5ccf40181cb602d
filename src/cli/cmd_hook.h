#pragma once
// Pieces of `tarv hook` that its tests and the daemon client reach.

#include <optional>
#include <string>
#include <string_view>

#include "hook/hook_event.h"
#include "hook/hook_gate.h"

namespace tarv::hook {

/// Answers a blocked call the way the harness expects and ends the process: a JSON
/// verdict on standard output with status 0 (cursor, hermes), else the text on
/// standard error with status 2.
[[noreturn]] void block(Harness harness, Mode mode, std::string_view message);

/// Allow ends with status 0 and no output; deny blocks.
[[noreturn]] void render_verdict(Harness harness, Mode mode, const Verdict& verdict);

/// A failure of the hook itself: a warning and status 0 in ride-along, else blocked
/// with the message marked fail-closed.
[[noreturn]] void fail_hook(Harness harness, Mode mode, std::string_view message);

/// Whether TARV_HOOKD asks for the daemon ("1", "true" or "required").
bool hookd_required();

/// Appends the record of a local decision. Failures are reported on standard error;
/// the result says whether the record was written.
bool append_hook_audit(const std::string& tool, const GateOutcome& outcome);

/// A seam for fault-injection builds: called at named stages of the command when set.
/// Never set by the program itself.
extern void (*hook_fault_point)(const char* stage);

}  // namespace tarv::hook

#pragma once
// The hook command's last line of defence: whatever internal fault ends it (a crash
// signal, std::terminate, an exception nobody caught) ends it with the status that
// blocks the harness's call, unless the call may pass anyway (ride-along, post reports).

#include <atomic>

namespace tarv::hook {

/// Whether an internal fatal error lets the call through (status 0) rather than
/// blocking it (status 2). False until the hook command knows better.
extern std::atomic<bool> hook_panic_fail_open;

/// Installs the fail-closed handlers for crash signals and std::terminate on top of
/// those installed now; the kept terminate handler still prints its diagnostic.
void install_fail_closed_panic_hook();

/// Ends the process as an internal fatal error does, after printing `what`.
[[noreturn]] void die_internal(const char* what);

}  // namespace tarv::hook

#pragma once
// Process-wide services: the command-line arguments as text and ending the process
// with a status after flushing what was written.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarv {

/// Records argv once at start-up. Stops the process when an argument is not UTF-8.
void set_process_args(int argc, char** argv);

/// The process arguments, program name first.
const std::vector<std::string>& process_args();

/// Flushes standard output and error and ends the process at once with `status`.
/// Running tasks and static objects are not torn down.
[[noreturn]] void exit_process(int status);

/// An environment variable as text; absent when unset or not valid UTF-8. A variable that
/// `hide_env_secrets` took out still reads as it was.
std::optional<std::string> env_text(const char* name);

/// Takes every environment variable whose name `is_secret` accepts out of reach of other
/// processes: its value is kept in this process, where `env_text` finds it, overwritten in
/// place in the environment block (so /proc/<pid>/environ no longer shows it) and removed
/// from the environment (so no child inherits it). Call it before any other thread runs.
void hide_env_secrets(const std::function<bool(std::string_view)>& is_secret);

/// Marks the process non-dumpable, so that a process of the same user (a command it runs)
/// can neither read its memory through /proc nor attach to it.
void forbid_memory_access();

}  // namespace tarv

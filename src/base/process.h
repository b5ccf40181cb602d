#pragma once
// Process-wide services: the command-line arguments as text and ending the process
// with a status after flushing what was written.

#include <optional>
#include <string>
#include <vector>

namespace tarv {

/// Records argv once at start-up. Stops the process when an argument is not UTF-8.
void set_process_args(int argc, char** argv);

/// The process arguments, program name first.
const std::vector<std::string>& process_args();

/// Flushes standard output and error and ends the process at once with `status`.
/// Running tasks and static objects are not torn down.
[[noreturn]] void exit_process(int status);

/// An environment variable as text; absent when unset or not valid UTF-8.
std::optional<std::string> env_text(const char* name);

}  // namespace tarv

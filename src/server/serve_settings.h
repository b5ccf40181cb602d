#pragma once
// Readers of the serving and governance settings in the environment. Each reads the
// environment when called; a value that is not valid UTF-8 counts as absent.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tarv {

/// `TARV_WORKSPACE` exactly as set, or "." when it is absent.
std::string workspace_root();

/// The schemes of `TARV_EGRESS_SCHEMES`: comma-separated, each piece trimmed, empty pieces
/// dropped; "https" alone when nothing is left. Never empty.
std::vector<std::string> egress_schemes();

/// A budget limit from the variable `name`: an optional "+" and one or more decimal digits,
/// at most 4294967295, nothing else. Anything else is none, silently.
std::optional<uint32_t> call_budget(const char* name);

/// A byte count from `TARV_SANDBOX_MEMORY`: decimal digits, optionally followed by "K",
/// "M" or "G" (powers of 1024, either case), more than zero and at most 2^63. None when
/// the variable is absent or empty after trimming; an error text when it is set otherwise.
std::optional<std::expected<uint64_t, std::string>> sandbox_memory_setting();

/// `TARV_EGRESS_ALLOW` split at every comma, pieces as they are; empty when unset.
std::vector<std::string> egress_hosts();

/// `TARV_PREAPPROVED` split at commas, each piece trimmed, empty pieces dropped.
std::vector<std::string> preapproved_commands();

/// The variable's value trimmed of Unicode white space, or none when it is absent or
/// empty after trimming.
std::optional<std::string> trimmed_setting(const char* name);

}  // namespace tarv

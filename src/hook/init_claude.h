#pragma once
// Wiring the gate into Claude Code's JSON settings file: a PreToolUse hook that asks
// `tarv hook` before each native tool call, and a PostToolUse hook that reports what a
// call returned so the hook daemon can contain data leaving in a later call.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "hook/init_io.h"

namespace tarv {

/// The command line of the hook entries: the running executable's path quoted for the
/// shell (plain "tarv" when it cannot be read or is not UTF-8) followed by `args`.
std::string hook_command_line(std::string_view args);

/// A text quoted for a POSIX shell: unchanged when it holds only characters no shell
/// treats specially, else in single quotes with each "'" written as '\''.
std::string shell_quoted(std::string_view text);

/// Merges the hook entries into the settings file at `path`, keeping every other member
/// and entry. A file that is not a JSON object, or whose "hooks", "hooks.PreToolUse" or
/// "hooks.PostToolUse" has the wrong type, is never modified; the error says why.
std::expected<void, InitError> merge_claude_settings(InitIo& io, const std::filesystem::path& path);

}  // namespace tarv

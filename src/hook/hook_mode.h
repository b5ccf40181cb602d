#pragma once
// The hook gate's modes, ordered by strictness, and the words that name them on the
// command line and in configuration files.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarv::hook {

/// How strictly the hook gate decides; a later value is the stricter mode.
enum class Mode : std::uint8_t { RideAlong, Guardrails, Containment };

/// The canonical word: "ride-along", "guardrails" or "containment".
std::string_view mode_word(Mode mode);

/// Reads a mode word or alias, trimmed of white space and with ASCII letters folded;
/// none for anything else, the empty text included.
std::optional<Mode> parse_mode(std::string_view text);

}  // namespace tarv::hook

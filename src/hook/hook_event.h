#pragma once
// A coding-agent harness's tool call, normalised from the harness's own JSON event into
// one record that the hook gate, the hook command and the daemon client share.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarv::hook {

/// The supported harnesses, in the order in which they are shown and matched.
enum class Harness : std::uint8_t { ClaudeCode, Cursor, Windsurf, Opencode, Pi, Openclaw, Hermes };

/// The domain under which the Pi harness is published; a name of that harness too.
inline constexpr std::string_view kPiDomainAlias = "shittycodingagent.ai";

/// The harness's canonical name, e.g. "claude-code".
std::string_view harness_name(Harness harness);

/// Reads a harness name as the command line writes it: trimmed of white space, ASCII
/// letters folded, then one of the known words or aliases; none for anything else.
std::optional<Harness> parse_harness(std::string_view text);

/// What a tool call does.
enum class HookKind : std::uint8_t { Read, Write, Exec, Fetch, Other };

/// The kind's wire word: "read", "write", "exec", "fetch" or "other".
std::string_view kind_word(HookKind kind);

/// One harness tool call. `target` is the file path as given (Read, Write), the command
/// line (Exec), the URL (Fetch) or a name for the call (Other); `tool` is the harness's
/// own tool or event name, which the audit record names; `cwd` is the folder the
/// harness runs the call in, when the event says (empty otherwise).
struct HookEvent {
  HookKind kind = HookKind::Other;
  std::string target;
  std::string tool;
  std::string cwd;

  friend bool operator==(const HookEvent&, const HookEvent&) = default;
};

/// Normalises one pre-tool event of the harness. Fails with the harness's fixed text
/// when the name field or a required target field is missing (not a JSON string).
std::expected<HookEvent, std::string> parse_event(Harness harness, const nlohmann::json& event);

/// The harness session a pre-tool event comes from: its top-level "session_id" text, or
/// the empty text when it names none.
std::string event_session(const nlohmann::json& event);

/// A finished call's tool name and result text.
using PostEvent = std::pair<std::string, std::string>;

/// Reads a post-tool event into (tool name, result text); only claude-code, opencode,
/// pi and openclaw report finished calls.
std::expected<PostEvent, std::string> parse_post_event(Harness harness,
                                                       const nlohmann::json& event);

/// A path as Pi itself reads it before opening the file: a leading "@" dropped, then
/// "~" or a leading "~/" standing for the home folder `home`.
std::string expand_pi_path(std::string_view path, std::string_view home);

/// A JSON string's characters as they are; any other value as compact JSON with sorted
/// keys ("null", "3", {"a":1}).
std::string value_to_text(const nlohmann::json& value);

}  // namespace tarv::hook

/*
 * Reduces the JSON that agent harnesses send around a tool call to one shape: the kind of access,
 * its target and the tool's name. parse_event hands the event to the parser of its harness, which
 * derives the kind from the tool's name or from the fields present, and then adds the working
 * folder. A tool that no rule knows becomes Other rather than an error, while a rule that requires
 * a target fails with a text naming the missing field. Reports sent after a call go through
 * parse_post_event, which keeps only the tool's name and its result as text.
 */
#include "hook/hook_event.h"

#include <fenk_common/text.h>

#include <array>

namespace tarv::hook {
namespace {

using nlohmann::json;

// A field counts only when the value is an object holding that key as a JSON string.
const std::string* field(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  // Points into the document instead of copying, so the result is good only while the event lives
  // unchanged. An empty string counts as present.
  return &it->get_ref<const std::string&>();
}

// Handing out a shared null instead of failing lets callers pass the result straight to field(),
// which finds nothing there: a Read event without "tool_input" ends in the same error as one whose
// input lacks "file_path".
const json& member_or_null(const json& object, const char* key) {
  static const json kNull;
  if (!object.is_object()) return kNull;
  auto it = object.find(key);
  return it == object.end() ? kNull : *it;
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (auto n : names) {
    if (name == n) return true;
  }
  return false;
}

using Result = std::expected<HookEvent, std::string>;

// The event for `kind` whose target is the `key` field of `from`, or `missing` as the error.
Result with_target(HookKind kind, const std::string& tool, const json& from, const char* key,
                   const char* missing) {
  const std::string* target = field(from, key);
  if (target == nullptr) return std::unexpected(std::string(missing));
  return HookEvent{kind, *target, tool};
}

Result other(const std::string& tool, std::string target) {
  return HookEvent{HookKind::Other, std::move(target), tool};
}

Result parse_claude_code(const json& event) {
  const std::string* name = field(event, "tool_name");
  if (name == nullptr) return std::unexpected(std::string("missing 'tool_name' in the hook event"));
  const json& input = member_or_null(event, "tool_input");
  const std::string& tool = *name;
  // Names are compared exactly, case included, so "read" would fall through to Other here although
  // the flat harnesses use that spelling.
  if (tool == "Read") {
    return with_target(HookKind::Read, tool, input, "file_path", "Read: missing 'file_path'");
  }
  if (is_one_of(tool, {"Edit", "Write", "MultiEdit"})) {
    return with_target(HookKind::Write, tool, input, "file_path",
                       "write/edit: missing 'file_path'");
  }
  if (tool == "NotebookEdit") {
    // Notebook edits name their file in "notebook_path"; "file_path" still wins when given.
    const std::string* path = field(input, "file_path");
    if (path == nullptr) path = field(input, "notebook_path");
    if (path == nullptr) return std::unexpected(std::string("write/edit: missing 'file_path'"));
    return HookEvent{HookKind::Write, *path, tool};
  }
  if (tool == "Bash") {
    return with_target(HookKind::Exec, tool, input, "command", "Bash: missing 'command'");
  }
  if (tool == "Grep" || tool == "Glob") {
    const std::string* path = field(input, "path");
    // A search may leave out its path, so unlike Read this is no error; "." then stands for the
    // current folder.
    return HookEvent{HookKind::Read, path ? *path : std::string("."), tool};
  }
  if (tool == "WebFetch") {
    return with_target(HookKind::Fetch, tool, input, "url", "WebFetch: missing 'url'");
  }
  return other(tool, tool);
}

// Cursor names the hook rather than the tool, and its arguments lie at the top of the event, so
// `event` itself is passed to with_target.
Result parse_cursor(const json& event) {
  const std::string* name = field(event, "hook_event_name");
  if (name == nullptr) return std::unexpected(std::string("Cursor: missing 'hook_event_name'"));
  const std::string& tool = *name;
  if (tool == "beforeReadFile") {
    return with_target(HookKind::Read, tool, event, "file_path",
                       "beforeReadFile: missing 'file_path'");
  }
  if (tool == "beforeShellExecution") {
    return with_target(HookKind::Exec, tool, event, "command",
                       "beforeShellExecution: missing 'command'");
  }
  if (tool == "beforeMCPExecution") {
    // An MCP call with a "url" counts as a fetch of it. Otherwise the target is the MCP tool's
    // name while `tool` stays "beforeMCPExecution"; without a "tool_name" both are the hook's
    // name.
    if (const std::string* url = field(event, "url")) return HookEvent{HookKind::Fetch, *url, tool};
    const std::string* mcp_tool = field(event, "tool_name");
    return other(tool, mcp_tool ? *mcp_tool : tool);
  }
  return other(tool, tool);
}

Result parse_windsurf(const json& event) {
  const std::string* name = field(event, "agent_action_name");
  if (name == nullptr) {
    return std::unexpected(std::string("Windsurf: missing 'agent_action_name'"));
  }
  const json& info = member_or_null(event, "tool_info");
  const std::string& tool = *name;
  if (tool == "pre_read_code") {
    return with_target(HookKind::Read, tool, info, "file_path",
                       "pre_read_code: missing tool_info.file_path");
  }
  if (tool == "pre_write_code") {
    return with_target(HookKind::Write, tool, info, "file_path",
                       "pre_write_code: missing tool_info.file_path");
  }
  if (tool == "pre_run_command") {
    return with_target(HookKind::Exec, tool, info, "command_line",
                       "pre_run_command: missing tool_info.command_line");
  }
  if (tool == "pre_mcp_tool_use") {
    const std::string* mcp_tool = field(info, "mcp_tool_name");
    return other(tool, mcp_tool ? *mcp_tool : tool);
  }
  return other(tool, tool);
}

// OpenCode, Pi and OpenClaw send flat objects named by "tool"; they differ only in
// their tool vocabularies, given here as one table per harness.
struct FlatRule {
  // An initializer_list does not own its elements, so a rule must not be kept beyond the
  // parse_flat call whose argument list wrote it.
  std::initializer_list<std::string_view> names;
  HookKind kind;
  const char* key;
  const char* missing;
};

Result parse_flat(const json& event, const char* missing_name,
                  std::initializer_list<FlatRule> rules) {
  const std::string* name = field(event, "tool");
  if (name == nullptr) return std::unexpected(std::string(missing_name));
  // The first rule that holds the name decides. If its key is then missing the result is an error;
  // neither later rules nor Other are tried.
  for (const FlatRule& rule : rules) {
    if (is_one_of(*name, rule.names)) {
      return with_target(rule.kind, *name, event, rule.key, rule.missing);
    }
  }
  return other(*name, *name);
}

Result parse_opencode(const json& event) {
  return parse_flat(event, "OpenCode: missing 'tool'",
                    {{{"read"}, HookKind::Read, "path", "read: missing 'path'"},
                     {{"edit", "write", "patch", "apply_patch"},
                      HookKind::Write,
                      "path",
                      "write/edit: missing 'path'"},
                     {{"bash"}, HookKind::Exec, "command", "bash: missing 'command'"},
                     {{"webfetch"}, HookKind::Fetch, "url", "webfetch: missing 'url'"}});
}

// This table has no fetch rule, so "webfetch", a fetch for OpenCode, comes out as Other here.
Result parse_pi(const json& event) {
  return parse_flat(event, "Pi: missing 'tool'",
                    {{{"read"}, HookKind::Read, "path", "read: missing 'path'"},
                     {{"write", "edit"}, HookKind::Write, "path", "write/edit: missing 'path'"},
                     {{"bash"}, HookKind::Exec, "command", "bash: missing 'command'"}});
}

Result parse_openclaw(const json& event) {
  return parse_flat(
      event, "OpenClaw: missing 'tool'",
      {{{"read"}, HookKind::Read, "path", "read: missing 'path'"},
       {{"edit", "write", "apply_patch"}, HookKind::Write, "path", "write/edit: missing 'path'"},
       {{"exec", "process", "code_execution"},
        HookKind::Exec,
        "command",
        "exec: missing 'command'"},
       {{"web_fetch"}, HookKind::Fetch, "url", "web_fetch: missing 'url'"}});
}

Result parse_hermes(const json& event) {
  const std::string* name = field(event, "tool_name");
  if (name == nullptr) return std::unexpected(std::string("Hermes: missing 'tool_name'"));
  const json& input = member_or_null(event, "tool_input");
  // The fields present decide the kind, not the tool's name. "command" is tried first, so an input
  // with both a command and a url gives an Exec event; one with neither gives Other, not an error.
  if (const std::string* command = field(input, "command")) {
    return HookEvent{HookKind::Exec, *command, *name};
  }
  if (const std::string* url = field(input, "url")) return HookEvent{HookKind::Fetch, *url, *name};
  return other(*name, *name);
}

}  // namespace

std::string expand_pi_path(std::string_view path, std::string_view home) {
  // The "@" goes first so that a "~" behind it is still seen: with home /home/u, "@~/notes"
  // becomes "~/notes" and then "/home/u/notes", as substr(1) keeps the slash. A form such as
  // "~other/x" is left as it is.
  if (path.starts_with('@')) path.remove_prefix(1);
  if (path == "~") return std::string(home);
  if (path.starts_with("~/")) return std::string(home) + std::string(path.substr(1));
  return std::string(path);
}

std::string_view harness_name(Harness harness) {
  // The enumerator's value is the index, so the names must stand in the order of Harness, and a
  // new harness needs its entry here.
  static constexpr std::array<std::string_view, 7> kNames = {
      "claude-code", "cursor", "windsurf", "opencode", "pi", "openclaw", "hermes"};
  return kNames[static_cast<size_t>(harness)];
}

std::optional<Harness> parse_harness(std::string_view text) {
  // The input is trimmed and lowered but the table is not, so an alias must be written in lower
  // case to match: " Claude_Code " becomes "claude_code" and gives ClaudeCode.
  std::string word = fenk_common::ascii_lower(fenk_common::trim_white_space(text));
  struct Alias {
    std::string_view word;
    Harness harness;
  };
  static constexpr Alias kAliases[] = {
      {"claude-code", Harness::ClaudeCode}, {"claude_code", Harness::ClaudeCode},
      {"claudecode", Harness::ClaudeCode},  {"claude", Harness::ClaudeCode},
      {"cursor", Harness::Cursor},          {"windsurf", Harness::Windsurf},
      {"cascade", Harness::Windsurf},       {"opencode", Harness::Opencode},
      {"open-code", Harness::Opencode},     {"pi", Harness::Pi},
      {kPiDomainAlias, Harness::Pi},        {"openclaw", Harness::Openclaw},
      {"hermes", Harness::Hermes},          {"hermes-agent", Harness::Hermes},
  };
  for (const Alias& a : kAliases) {
    if (word == a.word) return a.harness;
  }
  return std::nullopt;
}

std::string_view kind_word(HookKind kind) {
  // Indexed by enumerator value like kNames, so the order must follow HookKind.
  static constexpr std::array<std::string_view, 5> kWords = {"read", "write", "exec", "fetch",
                                                             "other"};
  return kWords[static_cast<size_t>(kind)];
}

namespace {

Result parse_by_harness(Harness harness, const json& event) {
  // With no default case, compilers that check switches over enums can point out a harness without
  // a parser. The return after the switch covers a value outside the enumerators.
  switch (harness) {
    case Harness::ClaudeCode:
      return parse_claude_code(event);
    case Harness::Cursor:
      return parse_cursor(event);
    case Harness::Windsurf:
      return parse_windsurf(event);
    case Harness::Opencode:
      return parse_opencode(event);
    case Harness::Pi:
      return parse_pi(event);
    case Harness::Openclaw:
      return parse_openclaw(event);
    case Harness::Hermes:
      return parse_hermes(event);
  }
  return std::unexpected(std::string("unknown harness"));
}

}  // namespace

std::expected<HookEvent, std::string> parse_event(Harness harness, const json& event) {
  Result parsed = parse_by_harness(harness, event);
  if (parsed) {
    // The folder the call runs in: at the top of the event, or for Windsurf with the
    // command in "tool_info".
    const std::string* cwd = field(event, "cwd");
    // A folder at the top of the event wins over the one in "tool_info". Without either, cwd keeps
    // its initial value and the event still counts as parsed.
    if (cwd == nullptr && harness == Harness::Windsurf) {
      cwd = field(member_or_null(event, "tool_info"), "cwd");
    }
    if (cwd != nullptr) parsed->cwd = *cwd;
  }
  return parsed;
}

std::string event_session(const json& event) {
  // An absent or non-string id gives an empty string, which callers cannot tell from an empty id.
  const std::string* session = field(event, "session_id");
  return session != nullptr ? *session : std::string();
}

std::expected<PostEvent, std::string> parse_post_event(Harness harness, const json& event) {
  const char* tool_key = nullptr;
  const char* result_key = nullptr;
  const char* missing = nullptr;
  switch (harness) {
    case Harness::ClaudeCode:
      tool_key = "tool_name", result_key = "tool_response", missing = "post: missing 'tool_name'";
      break;
    case Harness::Opencode:
    case Harness::Pi:
    case Harness::Openclaw:
      tool_key = "tool", result_key = "result", missing = "post: missing 'tool'";
      break;
    case Harness::Cursor:
    case Harness::Windsurf:
    case Harness::Hermes:
      return std::unexpected(
          std::string("post-tool reporting is wired for claude-code, opencode, pi, and openclaw"));
  }
  const std::string* tool = field(event, tool_key);
  if (tool == nullptr) return std::unexpected(std::string(missing));
  // A missing result is not an error and leaves the text empty, whereas a JSON null becomes the
  // text "null".
  std::string result;
  if (event.is_object()) {
    auto it = event.find(result_key);
    if (it != event.end()) result = value_to_text(*it);
  }
  return PostEvent{*tool, std::move(result)};
}

std::string value_to_text(const json& value) {
  // A string is returned without the quotes and escapes that dump() would add, so plain tool
  // output stays as it was.
  if (value.is_string()) return value.get<std::string>();
  // Other values become JSON on one line. The replace handler puts U+FFFD in place of invalid
  // UTF-8, where the default handler would throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace tarv::hook

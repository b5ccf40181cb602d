#include "hook/init_claude.h"

#include <fenk_common/utf8.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/json_error_text.h"
#include "base/process.h"
#include "shell/shell_words.h"

namespace tarv {

using nlohmann::json;

namespace {

// Every tool, MCP tools included: containment refuses what it cannot classify, and it
// can only refuse what reaches it.
constexpr const char* kMatcher = "*";

std::string executable_path() {
  std::array<char, 4096> buf{};
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  std::string path(buf.data(), static_cast<size_t>(n));
  if (!fenk_common::is_valid_utf8(path)) return {};
  return path;
}

// The pre-tool hook blocks when it fails (a missing binary, a time-out, a status other
// than 0 and 2); a failed post report must not block a call that already ran.
json hook_entry(const std::string& command, bool block_on_failure) {
  json hook{{"type", "command"}, {"command", command}, {"timeout", 10}};
  if (block_on_failure) hook["onFailure"] = "block";
  return json{{"matcher", kMatcher}, {"hooks", json::array({std::move(hook)})}};
}

bool is_tarv_hook(const std::string& c);
bool is_tarv_post_hook(const std::string& c);

// Brings entries that an earlier `init` wrote (holding only Tarv's own hooks) up to the
// current wiring: every tool matched, the pre-tool hook blocking on failure. Returns
// whether anything changed. Another program's entry is never touched.
bool upgrade_entries(json& list, bool pre) {
  const auto ours_of_phase = pre ? is_tarv_hook : is_tarv_post_hook;
  bool changed = false;
  for (json& entry : list) {
    if (!entry.is_object()) continue;
    auto hooks = entry.find("hooks");
    if (hooks == entry.end() || !hooks->is_array() || hooks->empty()) continue;
    bool ours = true;
    for (const json& hook : *hooks) {
      auto command = hook.is_object() ? hook.find("command") : hook.end();
      ours = ours && hook.is_object() && command != hook.end() && command->is_string() &&
             ours_of_phase(command->get<std::string>());
    }
    if (!ours) continue;
    if (entry.value("matcher", json()) != kMatcher) {
      entry["matcher"] = kMatcher;
      changed = true;
    }
    if (pre) {
      for (json& hook : *hooks) {
        if (hook.value("onFailure", json()) != "block") {
          hook["onFailure"] = "block";
          changed = true;
        }
      }
    }
  }
  return changed;
}

// Whether any entry of the list runs a command that `wanted` recognises as ours.
template <typename Pred>
bool has_command(const json& list, Pred wanted) {
  for (const json& entry : list) {
    if (!entry.is_object()) continue;
    auto hooks = entry.find("hooks");
    if (hooks == entry.end() || !hooks->is_array()) continue;
    for (const json& hook : *hooks) {
      if (!hook.is_object()) continue;
      auto command = hook.find("command");
      if (command != hook.end() && command->is_string() && wanted(command->get<std::string>())) {
        return true;
      }
    }
  }
  return false;
}

// A file's identity, to tell whether two paths name the same executable.
std::optional<std::pair<dev_t, ino_t>> file_id(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

// The executable that the search path finds under `name`, as the shell would find it.
std::optional<std::string> on_path(std::string_view name) {
  std::string path = env_text("PATH").value_or("");
  size_t at = 0;
  while (at <= path.size()) {
    size_t colon = std::min(path.find(':', at), path.size());
    std::string folder = path.substr(at, colon - at);
    at = colon + 1;
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + std::string(name);
    if (file_id(candidate.c_str()) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Whether the program word of a hook command runs this gate: the running executable (the
// path `init` writes) or the `tarv` the search path finds, named by a path or, for the
// latter, by its bare name.
bool runs_this_gate(const std::string& program) {
  std::optional<std::string> found = on_path("tarv");
  if (program.find('/') == std::string::npos) return program == "tarv" && found.has_value();
  auto id = file_id(program.c_str());
  if (!id) return false;
  if (id == file_id("/proc/self/exe")) return true;
  return found && id == file_id(found->c_str());
}

// Whether the command runs this gate's `hook` subcommand, alone on its line (assignments
// and redirections aside), with `--post` among its arguments or not as `post` says. A
// command that merely contains the letters (a script named "starvation-webhook.sh", one
// under a "tarvik/…/hooks" folder) is the user's own.
bool runs_gate_hook(const std::string& command, bool post) {
  std::error_code ec;
  shell::WordContext context{std::filesystem::current_path(ec), {}};
  shell::Line line = shell::resolve_line(command, context);
  if (line.truncated || line.commands.size() != 1) return false;
  const shell::Command& c = line.commands[0];
  if (c.nested || (c.after != "" && c.after != ";") || c.words.size() < 2) return false;
  for (const shell::Field& word : c.words) {
    if (word.unresolved) return false;
  }
  if (c.words[1].text != "hook" || !runs_this_gate(c.words[0].text)) return false;
  bool has_post = std::any_of(c.words.begin() + 2, c.words.end(),
                              [](const shell::Field& w) { return w.text == "--post"; });
  return has_post == post;
}

bool is_tarv_hook(const std::string& c) { return runs_gate_hook(c, false); }

bool is_tarv_post_hook(const std::string& c) { return runs_gate_hook(c, true); }

}  // namespace

std::string shell_quoted(std::string_view text) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
  };
  bool safe = !text.empty();
  for (char c : text) safe = safe && plain(c);
  if (safe) return std::string(text);
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string hook_command_line(std::string_view args) {
  std::string exe = executable_path();
  std::string program = exe.empty() ? "tarv" : shell_quoted(exe);
  return fmt::format("{} {}", program, args);
}

std::expected<void, InitError> merge_claude_settings(InitIo& io,
                                                     const std::filesystem::path& path) {
  std::string shown = path.string();
  auto refused = [](std::string text) { return std::unexpected(InitError{std::move(text)}); };
  auto prefixed = [](InitError e) {
    e.text = "tarv init: " + e.text;
    return std::unexpected(std::move(e));
  };
  auto existing = read_existing(path);
  if (!existing) return prefixed(std::move(existing.error()));
  const bool existed = existing->has_value();

  json settings = json::object();
  if (existed) {
    try {
      settings = json::parse(**existing);
    } catch (const json::exception& e) {
      return refused(
          fmt::format("tarv init: {} is not valid JSON ({}); fix or remove it, then re-run", shown,
                      json_error_text(e)));
    }
  }
  if (!settings.is_object()) {
    return refused(fmt::format("tarv init: {} is not a JSON object — won't modify it", shown));
  }
  if (!settings.contains("hooks")) settings["hooks"] = json::object();
  json& hooks = settings["hooks"];
  if (!hooks.is_object()) {
    return refused(
        fmt::format("tarv init: {}: \"hooks\" is not an object — won't modify it", shown));
  }
  for (const char* phase : {"PreToolUse", "PostToolUse"}) {
    if (!hooks.contains(phase)) hooks[phase] = json::array();
    if (!hooks[phase].is_array()) {
      return refused(fmt::format("tarv init: {}: \"hooks.{}\" is not an array — won't modify it",
                                 shown, phase));
    }
  }

  // Only an entry that runs this gate counts as the gate's: anything else is kept as it is
  // and the gate's own entry added beside it, so "wired" is said only once it is there.
  const bool has_pre = has_command(hooks["PreToolUse"], is_tarv_hook);
  const bool has_post = has_command(hooks["PostToolUse"], is_tarv_post_hook);
  bool upgraded = upgrade_entries(hooks["PreToolUse"], true);
  upgraded = upgrade_entries(hooks["PostToolUse"], false) || upgraded;
  if (has_pre && has_post && !upgraded) {
    io.report("exists", path, "(Tarv PreToolUse hook already present)");
    return {};
  }
  if (!has_pre) hooks["PreToolUse"].push_back(hook_entry(hook_command_line("hook"), true));
  if (!has_post) {
    hooks["PostToolUse"].push_back(hook_entry(hook_command_line("hook --post"), false));
  }
  const char* note = !has_pre && !has_post ? "(Tarv PreToolUse and PostToolUse hooks)"
                     : !has_pre            ? "(Tarv PreToolUse hook)"
                     : !has_post           ? "(Tarv PostToolUse hook)"
                                           : "(Tarv hooks now reach every tool)";

  std::string text = settings.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  auto written = io.put(path, text, existed ? "updated" : "created", note);
  if (!written) return prefixed(std::move(written.error()));
  return {};
}

}  // namespace tarv

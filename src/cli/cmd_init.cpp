// `tarv init <harness>`: wires the hook gate into Claude Code, OpenCode or Pi for this
// project or, with --global, for the user, and writes the gate's own configuration
// file. Running it again changes nothing and says so.
#include <fmt/core.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/process.h"
#include "cli/commands.h"
#include "hook/hook_config.h"
#include "hook/hook_event.h"
#include "hook/hook_mode.h"
#include "hook/init_claude.h"
#include "hook/init_io.h"
#include "hook/init_shims.h"

namespace tarv {

namespace {

namespace fs = std::filesystem;

// The harness once target_named has resolved its spelling, so later steps switch on these values
// and need not know the aliases.
enum class Target { ClaudeCode, Opencode, Pi };

// The command line as read, not yet checked: harness keeps the word as typed, or stays empty when
// none was given, and cmd_init validates both it and mode.
struct InitOptions {
  std::optional<std::string> harness;
  bool global = false;
  std::string mode = "ride-along";
  bool force = false;
  bool dry_run = false;
};

// Reads the arguments in one pass and reports no errors: unknown options starting with -- and
// plain words after the first are skipped. For example, "pi --mode guardrails --global" gives
// harness pi, mode guardrails and global true.
InitOptions read_options(const std::vector<std::string>& args) {
  InitOptions o;
  bool mode_seen = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--mode") {
      if (i + 1 < args.size()) {
        // The first --mode wins. In "--mode guardrails --mode containment" the mode stays
        // guardrails, but the second value is still stepped over.
        if (!mode_seen) o.mode = args[i + 1];
        ++i;  // the value is never the harness name
      }
      mode_seen = true;
    } else if (a == "--global") {
      o.global = true;
    } else if (a == "--force") {
      o.force = true;
    } else if (a == "--dry-run" || a == "--print") {
      o.dry_run = true;
    } else if (!a.starts_with("--") && !o.harness) {
      o.harness = a;
    }
  }
  return o;
}

// The match is exact, including case. An empty result makes cmd_init stop with a usage error.
std::optional<Target> target_named(const std::string& name) {
  if (name == "claude-code" || name == "claude") return Target::ClaudeCode;
  if (name == "opencode") return Target::Opencode;
  if (name == "pi" || name == hook::kPiDomainAlias) return Target::Pi;
  return std::nullopt;
}

const char* display_name(Target t) {
  switch (t) {
    case Target::ClaudeCode:
      return "Claude Code";
    case Target::Opencode:
      return "OpenCode";
    case Target::Pi:
      break;
  }
  return "Pi";
}

// Ends the process with status 2 rather than returning a CmdError. It serves mistakes in the
// arguments, which are found before any file is touched.
[[noreturn]] void usage_error(const std::string& text) {
  std::fputs((text + "\n").c_str(), stderr);
  exit_process(2);
}

void say(const std::string& line) { std::fputs((line + "\n").c_str(), stdout); }

// Treats a variable set to nothing as unset: joining onto an empty HOME would give a relative
// path, and a --global run would then land in the current directory.
std::optional<std::string> non_empty_env(const char* name) {
  auto value = env_text(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

CmdError init_error(const std::string& text) { return CmdError::text(text); }

// A text error quoted like every other; a refused file operation names its kind.
CmdError init_error(const InitError& e) {
  // An os_error of 0 means there is no error number to name, so the plain text form is used.
  return e.os_error != 0 ? CmdError::os(e.text, e.os_error) : CmdError::text(e.text);
}

// Changes the text alone; os_error survives, so init_error can still choose the operating-system
// form afterwards.
std::unexpected<InitError> with_prefix(InitError e) {
  e.text = "tarv init: " + e.text;
  return std::unexpected(std::move(e));
}

const char* kNoHome = "tarv init: $HOME is not set — cannot resolve the --global path";

// Installs the gate for one harness. Project paths are relative, so they resolve against the
// current directory; with --global they are built from the user's folders. The first failure is
// returned, and nothing written before it is undone.
std::expected<void, CmdError> wire_harness(Target target, const InitOptions& o, InitIo& io) {
  auto check = [](std::expected<void, InitError> r) -> std::expected<void, CmdError> {
    if (!r) return std::unexpected(init_error(r.error()));
    return {};
  };
  auto home = non_empty_env("HOME");
  switch (target) {
    case Target::ClaudeCode: {
      fs::path settings = ".claude/settings.json";
      if (o.global) {
        if (!home) return std::unexpected(init_error(kNoHome));
        settings = fs::path(*home) / ".claude" / "settings.json";
      }
      return check(merge_claude_settings(io, settings));
    }
    case Target::Opencode: {
      fs::path base = ".opencode";
      if (o.global) {
        // XDG_CONFIG_HOME takes precedence here, so HOME is required only when that variable is
        // unset or empty.
        if (auto config = non_empty_env("XDG_CONFIG_HOME")) {
          base = fs::path(*config) / "opencode";
        } else if (home) {
          base = fs::path(*home) / ".config" / "opencode";
        } else {
          return std::unexpected(init_error(kNoHome));
        }
      }
      // The same plugin text goes into both folder names. If the first write fails, the second is
      // not tried.
      for (const char* folder : {"plugin", "plugins"}) {
        auto written = io.write_file(base / folder / "tarv.ts", kOpencodePlugin, o.force);
        if (!written) return check(with_prefix(std::move(written.error())));
      }
      return {};
    }
    case Target::Pi: {
      fs::path file = ".pi/extensions/tarv.ts";
      if (o.global) {
        if (!home) return std::unexpected(init_error(kNoHome));
        file = fs::path(*home) / ".pi" / "agent" / "extensions" / "tarv.ts";
      }
      auto written = io.write_file(file, kPiExtension, o.force);
      if (!written) return check(with_prefix(std::move(written.error())));
      return {};
    }
  }
  return {};
}

// Creates the gate's configuration if there is none. config_path is an output: it is set before
// the file is looked at, so cmd_init can name the file even when it already existed.
std::expected<void, CmdError> write_gate_config(const InitOptions& o, InitIo& io,
                                                fs::path& config_path) {
  if (o.global) {
    auto user = user_config_path();
    if (!user) {
      return std::unexpected(init_error(
          "tarv init: cannot resolve the user config path (set HOME or XDG_CONFIG_HOME)"));
    }
    config_path = *user;
  } else {
    config_path = ".tarv.json";
  }
  auto existing = read_existing(config_path);
  if (!existing) return std::unexpected(init_error(with_prefix(existing.error()).error()));
  // An existing file is kept whatever the options say: --force is not consulted here, and the mode
  // given on the command line is not merged in.
  if (*existing) {
    io.report("exists", config_path, "(left as-is)");
    return {};
  }
  nlohmann::json config = {{"mode", o.mode}, {"profile", "builder"}};
  std::string text = config.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  auto written = io.put(config_path, text, "created");
  if (!written) return std::unexpected(init_error(with_prefix(written.error()).error()));
  return {};
}

}  // namespace

CmdResult cmd_init() {
  const auto& all = process_args();
  // Drops the program name and the subcommand. The min keeps the start within the vector when
  // there are fewer than two arguments, leaving an empty list.
  std::vector<std::string> args(all.begin() + std::min<size_t>(2, all.size()), all.end());
  InitOptions o = read_options(args);

  // The mode is checked before the harness, so a command line with both wrong reports the mode.
  // All checks come before the first line of output.
  if (!hook::parse_mode(o.mode)) {
    usage_error(fmt::format(
        "tarv init: unknown --mode '{}' (ride-along | guardrails | containment)", o.mode));
  }
  if (!o.harness) {
    usage_error(
        "tarv init: which harness?\n"
        "  tarv init <claude-code|opencode|pi> [--global] [--mode <m>] [--force] [--dry-run]");
  }
  auto target = target_named(*o.harness);
  if (!target) {
    usage_error(fmt::format("tarv init: unsupported harness '{}' (claude-code | opencode | pi)",
                            *o.harness));
  }

  const char* name = display_name(*target);
  const char* scope = o.global ? "every project (user-level)" : "this project";
  say(fmt::format("Setting up Tarv for {} — {}:", name, scope));
  say("");

  // One io serves both steps below, and its wrote flag later chooses between the two closing
  // messages.
  InitIo io{o.dry_run, false};
  // The harness comes first: if wiring it fails, the configuration file is neither read nor
  // created.
  if (auto wired = wire_harness(*target, o, io); !wired) return wired;
  fs::path config_path;
  if (auto config = write_gate_config(o, io, config_path); !config) return config;

  say("");
  // A dry run ends here, since the closing messages and next steps describe a finished setup.
  if (o.dry_run) {
    say("(dry run — nothing written.)");
    return {};
  }
  if (!io.wrote) {
    say(fmt::format("✓ Already set up for {} — nothing to change.", name));
  } else {
    say(fmt::format("✓ Tarv is wired into {} for {}.", name, scope));
  }
  say("");
  say("Next:");
  say(fmt::format("  • Start {} in this directory — its tool calls now route through Tarv.", name));
  if (*target != Target::ClaudeCode) {
    say("  • `tarv` must be on the agent's PATH; if the gate doesn't fire, set");
    say("    TARV_BIN=/abs/path/to/tarv in the agent's environment.");
  }
  say("  • Prove it: `tarv audit` lists every decision; `tarv verify` proves the log is intact.");
  if (o.mode == "ride-along") {
    say("");
    say("Mode is ride-along (logs everything, blocks nothing — the safe on-ramp).");
    // config_path is the file write_gate_config settled on: .tarv.json for a project, the user's
    // file with --global.
    say(fmt::format(
        "  To watch Tarv stop something, set \"mode\": \"guardrails\" in {} and ask the agent",
        config_path.string()));
    say("  to write to an absolute path outside the project (e.g. /tmp/x.txt) — Tarv denies it.");
  }
  // Shown for project setups only, as a --global run has already handled the user's file. The
  // suggested command repeats the harness as typed, so an alias such as claude is printed back and
  // still works.
  if (!o.global) {
    say("");
    say("The project `.tarv.json` can be edited by the agent, so it may only TIGHTEN. For a");
    say(
        fmt::format("  ceiling it can't loosen, run `tarv init {} --global` (writes "
                    "~/.config/tarv/config.json).",
                    *o.harness));
  }
  return {};
}

}  // namespace tarv

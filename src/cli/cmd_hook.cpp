// `tarv hook`: the short-lived gate a harness runs before each native tool call. It is
// fail-closed: an event it cannot read, parse or decide blocks the call, unless the
// mode is ride-along, which warns and lets the call through.
#include "cli/cmd_hook.h"

#include <fenk_common/json.h>
#include <fenk_common/text.h>
#include <fenk_common/utf8.h>
#include <fmt/core.h>
#include <malloc.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>

#include "audit/audit_settings.h"
#include "base/json_error_text.h"
#include "base/process.h"
#include "cli/commands.h"
#include "hook/hook_assembly.h"
#include "hook/hook_fatal.h"
#include "hook/hookd_client.h"

namespace tarv::hook {

void (*hook_fault_point)(const char* stage) = nullptr;

namespace {

using nlohmann::json;

void fault_point(const char* stage) {
  if (hook_fault_point != nullptr) hook_fault_point(stage);
}

void write_err(const std::string& text) { std::fputs(text.c_str(), stderr); }

// Reads all of standard input into `text`; on failure `text` keeps what was read and the
// result is the system's description of the failure.
std::optional<std::string> read_stdin(std::string& text) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0) return std::nullopt;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    text.append(buf, static_cast<size_t>(n));
  }
}

// One line for a warning: the audit error's message and, when there is one, its cause.
std::string one_line(const audit::Error& error) {
  return error.cause.empty() ? error.message : error.message + ": " + error.cause;
}

// The text after the first argument that is exactly `flag`, when one follows it.
std::optional<std::string> option_value(const std::vector<std::string>& args, const char* flag) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != flag) continue;
    if (i + 1 < args.size()) return args[i + 1];
    return std::nullopt;
  }
  return std::nullopt;
}

// The home folder as Pi finds it: HOME, else the user database's entry.
std::string home_folder() {
  if (auto home = env_text("HOME"); home && !home->empty()) return *home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

// A hook process decides once and exits: what it frees while reading a long command is
// kept for its next allocation rather than handed back to the system and faulted in
// again (a quarter of the time of reading a megabyte).
void keep_freed_memory() {
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

[[noreturn]] void post_report(Harness harness) {
  hook_panic_fail_open.store(true);
  fault_point("post");
  std::string text;
  (void)read_stdin(text);  // a read failure leaves what was read
  auto event = read_json(text);
  if (!event) exit_process(0);
  auto post = parse_post_event(harness, *event);
  if (!post) exit_process(0);
  report_to_daemon(post->first, post->second);
  exit_process(0);
}

[[noreturn]] void run_hook() {
  keep_freed_memory();
  const auto& all = process_args();
  std::vector<std::string> args(all.begin() + std::min<size_t>(2, all.size()), all.end());

  std::optional<std::string> mode_text = option_value(args, "--mode");
  if (!mode_text) mode_text = env_text("TARV_HOOK_MODE");
  std::optional<Mode> mode_override;
  if (mode_text) {
    mode_override = parse_mode(*mode_text);
    if (!mode_override) {
      write_err(fmt::format(
          "tarv hook: unknown mode '{}' (use ride-along|guardrails|containment) — failing "
          "closed\n",
          *mode_text));
      exit_process(2);
    }
  }

  std::string harness_text = option_value(args, "--harness").value_or("claude-code");
  std::optional<Harness> harness = parse_harness(harness_text);
  if (!harness) {
    write_err(fmt::format(
        "tarv hook: unsupported --harness '{}' (claude-code | cursor | windsurf | opencode | pi "
        "| openclaw | hermes) — failing closed\n",
        harness_text));
    exit_process(2);
  }

  for (const std::string& arg : args) {
    if (arg == "--post") post_report(*harness);
  }

  fault_point("before-gate");
  auto built = build_hook_gate(mode_override);
  if (!built && built.error().broken_config.empty()) {
    fail_hook(*harness, mode_override.value_or(Mode::RideAlong),
              fmt::format("building the gate: {}", built.error().workspace.message()));
  }
  // A configuration that exists but cannot be used blocks every call: falling back to
  // the layers that could be read would loosen the gate.
  const Mode mode = built ? built->mode : built.error().mode;
  hook_panic_fail_open.store(mode == Mode::RideAlong);
  fault_point("after-gate");

  std::string text;
  if (auto failure = read_stdin(text)) {
    fail_hook(*harness, mode, fmt::format("reading the hook event from stdin: {}", *failure));
  }
  if (!fenk_common::is_valid_utf8(text)) {
    fail_hook(*harness, mode,
              "reading the hook event from stdin: stream did not contain valid UTF-8");
  }
  auto value = read_json(text);
  if (!value) {
    fail_hook(*harness, mode, fmt::format("the hook event is not valid JSON: {}", value.error()));
  }
  auto event = parse_event(*harness, *value);
  if (!event) fail_hook(*harness, mode, event.error());

  if (!built) {
    GateOutcome broken = GateOutcome::deny(built.error().broken_config);
    append_hook_audit(event->tool, broken);
    render_verdict(*harness, mode, broken.verdict);
  }
  if (*harness == Harness::Pi &&
      (event->kind == HookKind::Read || event->kind == HookKind::Write)) {
    event->target = expand_pi_path(event->target, home_folder());
  }

  // The hook's own gate decides first, and its denial is final. Only a call it allows goes
  // to the daemon, whose session state (what was read, what was spent) can still stop it.
  GateOutcome outcome = built->gate.decide(*event);
  fault_point("decided");
  if (outcome.verdict.allow) {
    const std::string audit_db = audit_db_path();
    DaemonVerdict daemon = ask_daemon(*event, event_session(*value), built->gate, audit_db);
    // The daemon recorded the call: its verdict stands, and no second record is written.
    if (daemon.answered == DaemonVerdict::Answered::Recorded) {
      render_verdict(*harness, mode, daemon.verdict);
    }
    if (mode == Mode::Containment && hookd_required()) {
      static constexpr const char* kUnreachable =
          "the Tarv governor (tarv hookd) is required but unreachable";
      // The block is a decision like any other: whatever the daemon did (nothing listens,
      // it answered garbage, late, or without recording the call), the trail shows it.
      append_hook_audit(event->tool, GateOutcome::deny(kUnreachable));
      fail_hook(*harness, mode, kUnreachable);
    }
  }
  bool recorded = append_hook_audit(event->tool, outcome);
  // A gate that cannot keep its record must not let the call through unrecorded.
  if (!recorded && mode != Mode::RideAlong && outcome.verdict.allow) {
    fail_hook(*harness, mode, "the audit record could not be written");
  }
  render_verdict(*harness, mode, outcome.verdict);
}

}  // namespace

void block(Harness harness, Mode mode, std::string_view message) {
  std::string text = fmt::format("Tarv blocked this call ({}): {}", mode_word(mode), message);
  switch (harness) {
    case Harness::Cursor: {
      json verdict = {{"agent_message", text}, {"permission", "deny"}, {"user_message", text}};
      std::fputs((fenk_common::compact_json(verdict) + "\n").c_str(), stdout);
      exit_process(0);
    }
    case Harness::Hermes: {
      json verdict = {{"decision", "block"}, {"reason", text}};
      std::fputs((fenk_common::compact_json(verdict) + "\n").c_str(), stdout);
      exit_process(0);
    }
    default:
      write_err(text + "\n");
      exit_process(2);
  }
}

void render_verdict(Harness harness, Mode mode, const Verdict& verdict) {
  if (verdict.allow) exit_process(0);
  block(harness, mode, verdict.message);
}

void fail_hook(Harness harness, Mode mode, std::string_view message) {
  if (mode == Mode::RideAlong) {
    write_err(fmt::format("tarv hook: {} (ride-along: not blocking)\n", message));
    exit_process(0);
  }
  block(harness, mode, fmt::format("{} (fail-closed)", message));
}

bool hookd_required() {
  auto value = env_text("TARV_HOOKD");
  if (!value) return false;
  std::string word = fenk_common::ascii_lower(fenk_common::trim_white_space(*value));
  return word == "1" || word == "true" || word == "required";
}

bool append_hook_audit(const std::string& tool, const GateOutcome& outcome) {
  audit::Entry entry{audit::now_ms(), tool, outcome.decision, outcome.outcome, outcome.reason, ""};
  // One record per process: the write-ahead log is left for the next hook, not merged.
  sqlite::configure_for_one_shot();
  auto log = AuditLog::open_inner(audit_db_path(), audit_key(), {.keep_wal = true});
  if (!log) {
    write_err(fmt::format("tarv hook: could not open the audit log: {} (decision still applied)\n",
                          one_line(log.error())));
    return false;
  }
  auto appended = log->append(std::move(entry));
  if (!appended) {
    write_err(fmt::format("tarv hook: audit append failed: {} (decision still applied)\n",
                          one_line(appended.error())));
    return false;
  }
  return true;
}

}  // namespace tarv::hook

namespace tarv {

void cmd_hook() {
  hook::install_fail_closed_panic_hook();
  try {
    hook::run_hook();
  } catch (const std::exception& e) {
    hook::die_internal(e.what());
  } catch (...) {
    hook::die_internal("unknown exception");
  }
}

}  // namespace tarv

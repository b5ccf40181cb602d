/*
 * Judges a single hook event and answers with an allow or deny outcome carrying a short coded
 * reason. `decide` picks the strictness from the mode: ride-along allows without looking at the
 * event, while the other two modes share `guard`. There the strict form first demands a
 * capability, then both forms run the test that fits the event's kind: paths, command text or
 * host.
 */
#include "hook_gate.h"

#include <fenk_common/text.h>
#include <fmt/core.h>

#include <algorithm>

namespace tarv::hook {

namespace fs = std::filesystem;

GateOutcome GateOutcome::allow(std::string reason) {
  return {Verdict::allowed(), std::move(reason), "allow", "allowed"};
}

GateOutcome GateOutcome::deny(std::string reason) {
  // The verdict takes its reason before the string is moved into the outcome.
  Verdict verdict = Verdict::denied(reason);
  return {std::move(verdict), std::move(reason), "deny", "blocked"};
}

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(), [&](auto p) { return contains(text, p); });
}

// `Other` has no capability, which strict mode turns into a refusal.
std::optional<Capability> needed_capability(HookKind kind) {
  switch (kind) {
    case HookKind::Read:
      return Capability::FsRead;
    case HookKind::Write:
      return Capability::FsWrite;
    case HookKind::Exec:
      return Capability::ProcExec;
    case HookKind::Fetch:
      return Capability::NetOutbound;
    case HookKind::Other:
      break;
  }
  return std::nullopt;
}

// `weakly_canonical` accepts a path whose last parts do not exist, so a file about to be created
// can be compared too.
fs::path resolved_for_compare(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : out;
}

}  // namespace

// Labels a command by substring tests on its text, and the first match wins. Case and spacing are
// evened out first, so "RM   -rf  /" is read as "rm -rf /"; patterns must therefore be written in
// lower case, as "$home" and "chmod -r" are.
std::optional<std::string_view> destructive_label(std::string_view command) {
  std::string normalised;
  for (std::string_view piece : fenk_common::split_white_space(command)) {
    if (!normalised.empty()) normalised += ' ';
    normalised += fenk_common::ascii_lower(piece);
  }
  // With the spaces gone, ":() { : | : & } ; :" matches the one spelling tested below.
  std::string compact;
  for (char c : normalised) {
    if (c != ' ') compact += c;
  }
  const std::string_view n = normalised, c = compact;
  if (contains_any(n, {"rm -rf /", "rm -fr /", "rm -rf ~", "rm -rf $home"})) return "rm-rf-root";
  if (contains(n, "mkfs")) return "mkfs";
  if (contains(n, "dd ") && contains(n, "of=/dev/")) return "dd-to-device";
  if (contains(c, ":(){:|:&};:")) return "fork-bomb";
  if (contains_any(n, {"chmod -r 777 /", "chmod 777 /"})) return "chmod-root";
  if (contains_any(n, {"> /dev/sda", "of=/dev/sda"})) return "overwrite-disk";
  if (contains_any(n, {"curl ", "wget "}) &&
      (contains_any(n, {"| sh", "| bash"}) || contains_any(c, {"|sh", "|bash"}))) {
    return "curl-pipe-shell";
  }
  return std::nullopt;
}

GateOutcome HookGate::decide(const HookEvent& event) const {
  switch (mode) {
    case Mode::RideAlong:
      return GateOutcome::allow("ride-along:logged");
    case Mode::Guardrails:
      return guard(event, false);
    case Mode::Containment:
      return guard(event, true);
  }
  // Reached only by a mode value outside the enumerators, which is refused.
  return GateOutcome::deny("internal:unknown-mode");
}

GateOutcome HookGate::guard(const HookEvent& event, bool strict) const {
  std::string permitted = fmt::format("{}:permitted", mode_word(mode));
  if (strict) {
    // Strict mode stops `Other` events here, so their case below serves guardrails only.
    auto needed = needed_capability(event.kind);
    if (!needed) return GateOutcome::deny("not_allowlisted:" + event.target);
    if (!capabilities.contains(*needed)) {
      return GateOutcome::deny(fmt::format("missing_capability:{}", needed->wire_name()));
    }
  }
  switch (event.kind) {
    case HookKind::Write:
      // Tested before the workspace check, so a protected file outside the workspace is refused
      // under this reason and not as an escape. Other writes go on to the same path check as
      // reads.
      if (touches_protected_file(event.target)) {
        return GateOutcome::deny("guardrails:gate-config-protected");
      }
      [[fallthrough]];
    case HookKind::Read: {
      auto checked = workspace.check(event.target);
      if (!checked) return GateOutcome::deny("workspace_escape:" + checked.error().message());
      return GateOutcome::allow(permitted);
    }
    case HookKind::Exec:
      if (auto label = destructive_label(event.target)) {
        return GateOutcome::deny(fmt::format("destructive_command:{}", *label));
      }
      return GateOutcome::allow(permitted);
    case HookKind::Fetch: {
      // Only a gate that no layer gave an egress list lets fetches through in
      // guardrails; a list that is present but empty allows no host.
      if (!strict && !egress_configured)
        return GateOutcome::allow("guardrails:egress-unconfigured");
      auto host = egress.check(event.target);
      if (!host) return GateOutcome::deny("egress_denied:" + host.error());
      return GateOutcome::allow(permitted);
    }
    case HookKind::Other:
      break;
  }
  return GateOutcome::allow(permitted);
}

// Relative targets count from the workspace root. Both sides are resolved before comparing, so
// "sub/../.tarv.json" or a symbolic link to that file is recognised.
bool HookGate::touches_protected_file(std::string_view target) const {
  if (protected_files.empty()) return false;
  fs::path path(target);
  if (path.is_relative()) path = workspace.root() / path;
  fs::path resolved = resolved_for_compare(path);
  for (const fs::path& file : protected_files) {
    if (resolved == resolved_for_compare(file)) return true;
    // A hard link to a protected file is that file under another name.
    std::error_code ec;
    // An error, such as a file that does not exist, counts as no match here; the path comparison
    // above covers that case.
    if (fs::equivalent(resolved, file, ec) && !ec) return true;
  }
  return false;
}

}  // namespace tarv::hook

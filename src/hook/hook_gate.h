#pragma once
// The hook gate: decides one normalised harness tool call allow or deny, without
// running anything, by the gate's mode, the workspace boundary, the destructive-command
// tests, the egress allowlist and (in containment) the capabilities the call needs.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guards/capability.h"
#include "guards/egress.h"
#include "guards/workspace.h"
#include "hook/hook_event.h"
#include "hook/hook_mode.h"
#include "shell/command_reading.h"

namespace tarv::hook {

/// The longest command text the gate reads, in bytes. A longer one is refused unread: the
/// cost of reading grows with the text, and a hook the harness times out blocks the call
/// with no record of it.
inline constexpr std::size_t kMaxCommandBytes = 1024 * 1024;

/// The gate's answer to the harness: allow, or deny with the message it shows.
struct Verdict {
  bool allow = true;
  std::string message;  // empty for allow

  static Verdict allowed() { return {}; }
  static Verdict denied(std::string message) { return {false, std::move(message)}; }
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

/// One decision: the verdict, the machine-readable reason the audit record stores, and
/// the record's decision ("allow"/"deny") and outcome ("allowed"/"blocked"/"contained").
struct GateOutcome {
  Verdict verdict;
  std::string reason;
  std::string decision;
  std::string outcome;

  static GateOutcome allow(std::string reason);
  /// A denial whose message is the reason itself.
  static GateOutcome deny(std::string reason);
};

/// The command as the destructive-command tests read it, run from the current folder:
/// its words resolved as the shell would resolve them and the commands that run other
/// commands seen through (see `read_command`), ASCII letters lowered, white space runs
/// made one space.
std::string normalised_command(std::string_view command);

/// The label of the first destructive pattern the command line matches ("rm-rf-root",
/// "mkfs", "dd-to-device", "fork-bomb", "chmod-root", "overwrite-disk",
/// "curl-pipe-shell"), or none: plain substring tests on the command as written
/// (quoting removed, lowered) and then on its normalised form from the current folder.
std::optional<std::string_view> destructive_label(std::string_view command);

/// The same tests on one normalised form only.
std::optional<std::string_view> destructive_label_of(std::string_view normalised);

/// One of the gate's own files, with the texts by which a shell command names it.
struct ProtectedFile {
  /// Its configuration, what that extends and the harness files `init` writes; the
  /// evidence (the audit database and its journal files, the anchor file, the gate's
  /// executable); or a secret (the audit and anchor key files). In guardrails a command
  /// line that only reads may name configuration and evidence, and one that reads no
  /// content (`LineUse::ReadsNames`) a secret too.
  enum class Kind { Config, Evidence, Secret };

  /// The file as the gate knows it: absolute.
  std::filesystem::path path;
  /// The same with every link resolved as far as it exists.
  std::filesystem::path real;
  /// Lower-case texts any of which names the file in a command: the path, the path with
  /// every link resolved, and for files under the home folder (or XDG_CONFIG_HOME) the
  /// forms that start with "~/", "$HOME/" or "${HOME}/" (and the XDG variable's).
  std::vector<std::string> spellings;
  /// For a configuration file inside the project: the lower-case names on its path
  /// from the project folder (".claude" and "settings.json"); a command holding every
  /// one names the file. (Evidence and secrets inside the project are named by their
  /// relative paths.)
  std::vector<std::string> name_parts;
  Kind kind = Kind::Config;

  /// A folder under which files are also named by a variable or "~": the home folder
  /// ("~", "$HOME", "${HOME}") or XDG_CONFIG_HOME ("$XDG_CONFIG_HOME", ...).
  struct NamingBase {
    std::filesystem::path folder;  // as given
    std::filesystem::path real;    // with its links resolved
    std::vector<std::string_view> prefixes;
  };
  /// The naming bases for the home folder and XDG_CONFIG_HOME when set, and for each of
  /// `folders` one without names of its own, so that the files in it are resolved
  /// below it (the folder resolved once) rather than each from the top.
  static std::vector<NamingBase> naming_bases(
      const std::optional<std::filesystem::path>& home,
      const std::optional<std::filesystem::path>& config_home,
      const std::vector<std::filesystem::path>& folders = {});

  /// Describes `path` (absolute); `project` is the canonical project root.
  static ProtectedFile describe(const std::filesystem::path& path,
                                const std::filesystem::path& project,
                                const std::vector<NamingBase>& bases = {},
                                Kind kind = Kind::Config);
};

/// Describes the files that no command may change (`evidence`) and that no command may
/// name at all (`secrets`, a part of `evidence`), for `describe`; naming bases from HOME and
/// XDG_CONFIG_HOME. `project` is the canonical project root.
std::vector<ProtectedFile> describe_evidence(const std::vector<std::filesystem::path>& evidence,
                                             const std::vector<std::filesystem::path>& secrets,
                                             const std::filesystem::path& project);

/// What a whole command line may do to the files it names, as the protected-file tests ask.
enum class LineUse {
  /// It may change them, or it cannot be read whole.
  MayChange,
  /// Every command only reads (see `only_reads`): it may show their content.
  Reads,
  /// Every command only reads names, sizes or digests (ls, stat, du, wc, sha256sum, echo).
  ReadsNames,
};

/// The use of a line as read: `MayChange` unless the reading is complete and each of its
/// commands only reads.
LineUse line_use(const CommandReading& reading);

/// The first test of a shell command line against `files`: its text, as written and with
/// quoting removed, holds a spelling of one. Gives the word that holds it, unless the line
/// may name the file: one that only reads (`use`) may name configuration and evidence, and
/// one that reads no content a secret too.
std::optional<std::string> protected_named_as_written(std::string_view command,
                                                      const std::vector<ProtectedFile>& files,
                                                      LineUse use);

/// The second test, on the line as read (`reading`, from `cwd`; `workspace` is the canonical
/// root): a word reaches one of `files` (through globs, "cd", links, "git -C"), or a command
/// writes over, moves or removes a folder that holds one, copies or unpacks onto one, or
/// restores one from git. Gives the word or place that does; naming is judged as in
/// `protected_named_as_written`, changing a folder that holds one is never allowed.
std::optional<std::string> protected_reached(const CommandReading& reading,
                                             const std::filesystem::path& cwd,
                                             const std::filesystem::path& workspace,
                                             const std::vector<ProtectedFile>& files, LineUse use);

/// The file fence for a shell command that will run in `cwd` (`workspace` the canonical
/// root), judged as the gate judges its protected files in guardrails: both tests above,
/// in order. Gives the word by which the command may change one of `files` (or names a
/// secret, or names one in a line that does not only read); none when it may run.
std::optional<std::string> command_fence(std::string_view command, const std::filesystem::path& cwd,
                                         const std::filesystem::path& workspace,
                                         const std::vector<ProtectedFile>& files);

/// The gate; read-only once built.
struct HookGate {
  Workspace workspace;
  EgressPolicy egress;
  CapabilitySet capabilities;
  Mode mode = Mode::RideAlong;
  /// Whether any configuration layer set an egress list; without one, guardrails lets
  /// fetches through unchecked.
  bool egress_configured = false;
  /// The gate's own configuration, the harness files that wire it in, the audit trail
  /// and the gate's executable; outside ride-along no write may touch them and no shell
  /// command may change them (guardrails lets a command that only reads name them, and
  /// the key files when it shows no content), nor move, remove or link a folder that
  /// holds them, nor copy, unpack, restore from git or patch files onto one or inside
  /// one, so the agent can neither loosen its own gate nor erase what it did.
  std::vector<ProtectedFile> protected_files;

  /// Decides one call by the mode. Never fails.
  GateOutcome decide(const HookEvent& event) const;
  /// The checks of guardrails (`strict` false) and containment (`strict` true).
  GateOutcome guard(const HookEvent& event, bool strict) const;

  /// The checks of a shell command: the protected files, the destructive patterns, and
  /// in containment (`strict`) a command it cannot read.
  GateOutcome guard_command(const HookEvent& event, bool strict,
                            const std::string& permitted) const;

  /// Whether a write to `target` (relative to the workspace root unless absolute)
  /// would reach one of the protected files.
  bool touches_protected_file(std::string_view target) const;
  /// Whether the shell command, as written, names one of the protected files.
  bool command_names_protected_file(std::string_view command) const;
  /// The folder a call runs in: the event's own (relative to the workspace root) when
  /// it is an existing folder, else the workspace root; links resolved.
  std::filesystem::path call_folder(const HookEvent& event) const;

  /// A digest of everything that decides: the mode, the canonical workspace root, the
  /// capabilities, the egress hosts (or their absence) and schemes, the protected files,
  /// and `audit_db` (the canonical path of the audit database the decisions go to).
  /// Two gates with equal fingerprints decide every call alike.
  std::string fingerprint(std::string_view audit_db) const;
};

/// The audit database path as gates compare it: a "file:" URI unchanged, else the path
/// made absolute with every link resolved as far as it exists.
std::string canonical_audit_path(std::string_view path);

}  // namespace tarv::hook

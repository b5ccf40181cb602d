#include "hook/hook_assembly.h"

#include <fenk_common/text.h>
#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "audit/audit_settings.h"
#include "base/process.h"
#include "guards/profiles.h"
#include "hook/hook_config.h"
#include "server/serve.h"
#include "server/serve_settings.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;
using config::Config;
using config::Effective;

Effective environment_layer(std::optional<hook::Mode> mode_override) {
  Effective layer;
  if (auto name = env_text("TARV_PROFILE"); name && !fenk_common::trim_white_space(*name).empty()) {
    if (const Profile* profile = profile::by_name(*name)) {
      layer.capabilities = profile->capability_set();
    }
  }
  if (auto allow = env_text("TARV_EGRESS_ALLOW");
      allow && !fenk_common::trim_white_space(*allow).empty()) {
    std::vector<std::string> hosts;
    std::string_view rest = *allow;
    for (;;) {
      auto comma = rest.find(',');
      auto piece = fenk_common::trim_white_space(rest.substr(0, comma));
      if (!piece.empty()) hosts.push_back(fenk_common::ascii_lower(piece));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    layer.egress = std::move(hosts);
  }
  layer.mode = mode_override;
  return layer;
}

// One file layer. A file that does not exist is no layer at all; one that exists but
// cannot be used is reported in `broken` (the first such file only) and left out. Every
// file the resolution read is added to `read_files`.
Effective file_layer(const fs::path& path, const config::ExtendsScope& scope,
                     std::vector<fs::path>& read_files, std::string& broken) {
  std::error_code ec;
  // Not following links: a link that leads nowhere is a file that cannot be read.
  auto status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return {};
  if (ec) {
    if (broken.empty())
      broken = fmt::format("gate-config-broken: {}: {}", path.string(), ec.message());
    return {};
  }
  std::vector<fs::path> visited;
  auto resolved = Config::resolve_guarded(path, visited, scope);
  read_files.insert(read_files.end(), visited.begin(), visited.end());
  auto layer = resolved ? resolved->to_effective()
                        : std::expected<Effective, std::string>(std::unexpected(resolved.error()));
  if (!layer) {
    if (broken.empty()) {
      broken = fmt::format("gate-config-broken: {}: {}", path.string(), layer.error());
    }
    return {};
  }
  return *layer;
}

// The files `init` writes to wire the gate into a harness, for the project and the user;
// the project's local Claude Code settings can turn every hook off as well.
std::vector<fs::path> integration_files(const fs::path& root, const std::optional<fs::path>& home,
                                        const std::optional<fs::path>& config_home) {
  std::vector<fs::path> files = {
      root / ".claude" / "settings.json",        root / ".claude" / "settings.local.json",
      root / ".opencode" / "plugin" / "tarv.ts", root / ".opencode" / "plugins" / "tarv.ts",
      root / ".pi" / "extensions" / "tarv.ts",
  };
  if (home) {
    files.push_back(*home / ".claude" / "settings.json");
    files.push_back(*home / ".pi" / "agent" / "extensions" / "tarv.ts");
  }
  if (config_home) {
    files.push_back(*config_home / "opencode" / "plugin" / "tarv.ts");
    files.push_back(*config_home / "opencode" / "plugins" / "tarv.ts");
  }
  return files;
}

std::optional<fs::path> non_empty_env_path(const char* name) {
  auto value = env_text(name);
  if (!value || value->empty()) return std::nullopt;
  return fs::path(*value);
}

fs::path weakly_canonical_or_given(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  return ec ? path : out;
}

}  // namespace

std::expected<BuiltHookGate, HookGateError> build_hook_gate(
    std::optional<hook::Mode> mode_override) {
  std::string workspace_text = workspace_root();
  auto workspace = Workspace::create(workspace_text);
  if (!workspace) return std::unexpected(HookGateError{workspace.error(), {}});
  const fs::path& root = workspace->root();

  std::vector<fs::path> config_files;
  std::string broken;
  std::optional<fs::path> user_path = user_config_path();

  // Bases of the project file may come only from the workspace or the user's folder.
  config::ExtendsScope project_scope{{root}};
  if (user_path) project_scope.roots.push_back(weakly_canonical_or_given(user_path->parent_path()));

  Effective env = environment_layer(mode_override);
  fs::path project_path = fs::path(workspace_text) / ".tarv.json";
  Effective project = file_layer(project_path, project_scope, config_files, broken);
  Effective merged = Effective::over(env, project);

  Effective user;
  if (user_path) user = file_layer(*user_path, {}, config_files, broken);

  Effective ceiling;
  if (const Profile* max = max_profile()) ceiling.capabilities = max->capability_set();

  Effective final_layer = Effective::clamp_to(merged, Effective::clamp_to(user, ceiling));
  if (!broken.empty()) {
    hook::Mode known = final_layer.mode.value_or(hook::Mode::Guardrails);
    return std::unexpected(
        HookGateError{{}, std::move(broken), std::max(known, hook::Mode::Guardrails)});
  }

  auto home = non_empty_env_path("HOME");
  auto config_home = non_empty_env_path("XDG_CONFIG_HOME");
  std::vector<fs::path> paths = {root / ".tarv.json"};
  if (user_path) paths.push_back(*user_path);
  for (fs::path& file : config_files) paths.push_back(std::move(file));
  std::optional<fs::path> config_folder = config_home;
  if (!config_folder && home) config_folder = *home / ".config";
  for (fs::path& file : integration_files(root, home, config_folder)) {
    paths.push_back(std::move(file));
  }
  std::vector<fs::path> evidence = evidence_paths();
  std::vector<fs::path> evidence_folders;
  for (const fs::path& path : evidence) evidence_folders.push_back(path.parent_path());
  auto bases = hook::ProtectedFile::naming_bases(home, config_home, evidence_folders);
  std::vector<hook::ProtectedFile> protected_files;
  auto protect = [&](const fs::path& path, hook::ProtectedFile::Kind kind) {
    fs::path absolute = path.is_absolute() ? path : fs::absolute(path);
    bool seen = std::any_of(
        protected_files.begin(), protected_files.end(),
        [&](const hook::ProtectedFile& f) { return f.path.native() == absolute.native(); });
    if (!seen) {
      protected_files.push_back(hook::ProtectedFile::describe(absolute, root, bases, kind));
    }
  };
  for (const fs::path& path : paths) protect(path, hook::ProtectedFile::Kind::Config);
  // The audit trail and the gate's own executable: erasing one hides what the agent
  // did, replacing the other turns the gate off. Of them, the key files are secrets that
  // no command may show either.
  std::vector<fs::path> secrets = secret_key_paths();
  for (const fs::path& path : evidence) {
    bool secret = std::find(secrets.begin(), secrets.end(), path) != secrets.end();
    protect(path, secret ? hook::ProtectedFile::Kind::Secret : hook::ProtectedFile::Kind::Evidence);
  }

  hook::HookGate gate{
      std::move(*workspace),
      EgressPolicy(final_layer.egress.value_or(std::vector<std::string>{}))
          .with_schemes(egress_schemes()),
      final_layer.capabilities.value_or(CapabilitySet{Capability::FsRead, Capability::SandboxRun}),
      final_layer.mode.value_or(hook::Mode::RideAlong),
      final_layer.egress.has_value(),
      std::move(protected_files),
  };
  hook::Mode mode = gate.mode;
  return BuiltHookGate{std::move(gate), mode};
}

}  // namespace tarv

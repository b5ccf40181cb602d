/*
 * Turns configuration into a ready hook gate. The environment and up to two JSON files each become
 * an `Effective` layer; project and environment are merged first, then limited by the user's
 * layer, which is itself limited by the maximum profile. Reading a file also appends the paths it
 * drew on to one shared list, which ends up, with the harness integration files, as the gate's
 * protected files. Both files must therefore be read before that list is moved into the gate.
 */
#include "hook_assembly.h"

#include <fenk_common/text.h>
#include <fmt/core.h>

#include <cstdio>
#include <filesystem>

#include "hook_config.h"
#include "process.h"
#include "profiles.h"
#include "serve.h"
#include "serve_settings.h"

namespace tarv {
namespace {

namespace fs = std::filesystem;
using config::Config;
using config::Effective;

// A field stays unset when its variable is missing or blank, and an unknown profile name leaves
// the capabilities unset too.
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
    // Without a comma, `substr` takes the whole rest, so the last piece is handled before the loop
    // ends. " A.com,,b.org" gives "a.com" and "b.org".
    for (;;) {
      auto comma = rest.find(',');
      auto piece = fenk_common::trim_white_space(rest.substr(0, comma));
      if (!piece.empty()) hosts.push_back(fenk_common::ascii_lower(piece));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    // Set even when the pieces were all blank: "," gives an empty list, which differs from no
    // list.
    layer.egress = std::move(hosts);
  }
  layer.mode = mode_override;
  return layer;
}

// One file layer. A file whose metadata cannot be read is no layer at all; a broken one
// is reported and left out. Every file the resolution read is added to `read_files`.
Effective file_layer(const fs::path& path, const config::ExtendsScope& scope,
                     std::vector<fs::path>& read_files) {
  std::error_code ec;
  (void)fs::status(path, ec);
  // A missing file ends here without a message and adds nothing to `read_files`.
  if (ec) return {};
  std::vector<fs::path> visited;
  auto resolved = Config::resolve_guarded(path, visited, scope);
  // Copied before the result is tested, so files read for a layer that then fails are still
  // protected.
  read_files.insert(read_files.end(), visited.begin(), visited.end());
  // Failure to resolve and failure to convert are folded into one `expected`, so a single report
  // below covers both.
  auto layer = resolved ? resolved->to_effective()
                        : std::expected<Effective, std::string>(std::unexpected(resolved.error()));
  if (!layer) {
    std::fputs(fmt::format("tarv hook: ignoring {} — {}\n", path.string(), layer.error()).c_str(),
               stderr);
    return {};
  }
  return *layer;
}

// The files `init` writes to wire the gate into a harness, for the project and the user.
std::vector<fs::path> integration_files(const fs::path& root) {
  // Paths are listed without testing that they exist, so a file not yet created is covered as
  // well.
  std::vector<fs::path> files = {
      root / ".claude" / "settings.json",
      root / ".opencode" / "plugin" / "tarv.ts",
      root / ".opencode" / "plugins" / "tarv.ts",
      root / ".pi" / "extensions" / "tarv.ts",
  };
  auto home = env_text("HOME");
  if (home && !home->empty()) {
    files.push_back(fs::path(*home) / ".claude" / "settings.json");
    files.push_back(fs::path(*home) / ".pi" / "agent" / "extensions" / "tarv.ts");
  }
  // A non-empty XDG_CONFIG_HOME replaces ~/.config here rather than adding to it.
  std::optional<fs::path> config_home;
  if (auto xdg = env_text("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
    config_home = fs::path(*xdg);
  } else if (home && !home->empty()) {
    config_home = fs::path(*home) / ".config";
  }
  if (config_home) {
    files.push_back(*config_home / "opencode" / "plugin" / "tarv.ts");
    files.push_back(*config_home / "opencode" / "plugins" / "tarv.ts");
  }
  return files;
}

fs::path weakly_canonical_or_given(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  return ec ? path : out;
}

}  // namespace

std::expected<BuiltHookGate, std::error_code> build_hook_gate(
    std::optional<hook::Mode> mode_override) {
  std::string workspace_text = workspace_root();
  auto workspace = Workspace::create(workspace_text);
  if (!workspace) return std::unexpected(workspace.error());
  const fs::path& root = workspace->root();

  std::vector<fs::path> protected_files;
  std::optional<fs::path> user_path = user_config_path();

  // Bases of the project file may come only from the workspace or the user's folder.
  config::ExtendsScope project_scope{{root}};
  if (user_path) project_scope.roots.push_back(weakly_canonical_or_given(user_path->parent_path()));

  Effective env = environment_layer(mode_override);
  fs::path project_path = fs::path(workspace_text) / ".tarv.json";
  Effective project = file_layer(project_path, project_scope, protected_files);
  Effective merged = Effective::over(env, project);

  Effective user;
  if (user_path) user = file_layer(*user_path, {}, protected_files);

  Effective ceiling;
  if (const Profile* max = max_profile()) ceiling.capabilities = max->capability_set();

  // The inner clamp comes first, so what limits the merged layer is the user's layer already cut
  // down by the maximum profile.
  Effective final_layer = Effective::clamp_to(merged, Effective::clamp_to(user, ceiling));

  protected_files.push_back(root / ".tarv.json");
  if (user_path) protected_files.push_back(*user_path);
  for (fs::path& file : integration_files(root)) protected_files.push_back(std::move(file));

  // Once `value_or` has run, a missing egress list looks like an empty one, so `has_value` is
  // passed on separately. `root` may refer into the workspace moved here and must not be used
  // afterwards.
  hook::HookGate gate{
      std::move(*workspace),
      EgressPolicy(final_layer.egress.value_or(std::vector<std::string>{}))
          .with_schemes(egress_schemes()),
      final_layer.capabilities.value_or(CapabilitySet{Capability::FsRead, Capability::SandboxRun}),
      final_layer.mode.value_or(hook::Mode::RideAlong),
      final_layer.egress.has_value(),
      std::move(protected_files),
  };
  // Copied out first, so that nothing is read from `gate` after its move.
  hook::Mode mode = gate.mode;
  return BuiltHookGate{std::move(gate), mode};
}

}  // namespace tarv

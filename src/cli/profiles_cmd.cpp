// `tarv profiles`: the built-in profiles against the tool catalog.
#include <fmt/core.h>

#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "guards/profiles.h"
#include "server/catalog.h"

namespace tarv {

// Prints, for each built-in profile, the whole tool catalog with a mark that shows whether the
// profile covers the tool. The text is collected in one string and written once at the end.
CmdResult cmd_profiles() {
  std::string out = "Tarv capability profiles — select with TARV_PROFILE:\n\n";
  std::vector<ToolDef> catalog = tools::p0_catalog();
  for (const Profile& p : profile::all()) {
    out += fmt::format("  {}  ({})\n", p.name, p.description);
    for (const auto& def : catalog) {
      // A tool counts as usable only when the profile holds every capability it lists; one that
      // lists none is usable under any profile.
      bool usable = std::ranges::all_of(def.capabilities, [&](Capability c) {
        return std::ranges::find(p.capabilities, c) != p.capabilities.end();
      });
      out += fmt::format("      {} {}\n", usable ? "✓" : "·", def.name);
    }
    out += "\n";
  }
  out +=
      "Default when unset: 'reviewer'. Shell (run_command) is always behind human approval, "
      "regardless of profile.\n";
  std::fputs(out.c_str(), stdout);
  return {};
}

}  // namespace tarv

#pragma once
// The three built-in profiles of rising privilege, the lookup by name and the choice of
// profile for an authenticated principal.

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "guards/capability.h"
#include "guards/principal_ref.h"

namespace tarv {

/// One built-in profile. Profiles live in a static table; callers hold references.
struct Profile {
  std::string_view name;
  /// Shown by the `profiles` command.
  std::string_view description;
  std::span<const Capability> capabilities;
  /// Higher is more privileged: reviewer 0, builder 1, ops 2.
  unsigned rank;

  /// The capabilities as an ordered set.
  CapabilitySet capability_set() const {
    return CapabilitySet(capabilities.begin(), capabilities.end());
  }
};

namespace profile {

/// The table in rising rank: reviewer, builder, ops.
std::span<const Profile> all();

const Profile& reviewer();
const Profile& builder();
const Profile& ops();

/// The profile whose name equals the text once trimmed of White_Space and folded to
/// lower case in A to Z; none for an empty or unknown name.
const Profile* by_name(std::string_view text);

/// ops when the principal holds "ops", else builder when it holds "builder", else
/// reviewer. Never fails.
const Profile& profile_for(const PrincipalRef& principal);
inline const Profile& profile_for(const fenk_mcp::Principal& principal) {
  return profile_for(principal_ref(principal));
}

}  // namespace profile
}  // namespace tarv

/*
 * Holds the built-in profiles in one constant table and selects from it by typed name or by what a
 * principal holds. Every lookup hands out an entry of that table, never a copy.
 */
#include "guards/profiles.h"

#include "fenk_common/text.h"

namespace tarv::profile {
namespace {

constexpr Capability kReviewerCaps[] = {Capability::FsRead, Capability::SandboxRun};
constexpr Capability kBuilderCaps[] = {Capability::FsRead, Capability::FsWrite,
                                       Capability::SandboxRun};
constexpr Capability kOpsCaps[] = {Capability::FsRead, Capability::FsWrite, Capability::SandboxRun,
                                   Capability::NetOutbound, Capability::ProcExec};

// The accessors below pick entries by position, so reordering the table changes what they return.
const std::array<Profile, 3> kProfiles = {{
    {"reviewer", "read-only + sandboxed compute; no writes, no network, no shell", kReviewerCaps,
     0},
    {"builder", "read/write + sandboxed compute; no network, no shell", kBuilderCaps, 1},
    {"ops", "full toolset; network egress-allowlisted, shell behind human approval", kOpsCaps, 2},
}};

}  // namespace

std::span<const Profile> all() { return kProfiles; }
const Profile& reviewer() { return kProfiles[0]; }
const Profile& builder() { return kProfiles[1]; }
const Profile& ops() { return kProfiles[2]; }

const Profile* by_name(std::string_view text) {
  std::string_view trimmed = fenk_common::trim_white_space(text);
  if (trimmed.empty()) return nullptr;
  std::string folded = fenk_common::ascii_lower(trimmed);
  for (const Profile& p : kProfiles) {
    // Only the typed text is folded, so names in the table must be lower case to be found.
    if (p.name == folded) return &p;
  }
  return nullptr;
}

const Profile& profile_for(const PrincipalRef& principal) {
  if (holds_name(principal, "ops")) return ops();
  if (holds_name(principal, "builder")) return builder();
  // Holding "reviewer" needs no test, since a principal with no known name ends here too.
  return reviewer();
}

}  // namespace tarv::profile

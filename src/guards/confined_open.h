#pragma once
// Opening a path beneath a directory descriptor so that no symbolic link, ".." or
// swapped-in folder can lead outside it. Used by the workspace's confined access.

#include <sys/types.h>

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace tarv::confined {

/// Opens `components` (plain names, no "." or "..") beneath `root_fd` with `flags`
/// (O_CLOEXEC is added; `mode` is used with O_CREAT). Uses openat2 with RESOLVE_BENEATH;
/// where the kernel lacks it, or refuses an absolute link, falls back to `open_walk`.
/// Fails with EXDEV when the path would leave the root, else with the system's errno.
std::expected<UniqueFd, int> open_beneath(int root_fd, std::string_view root_path,
                                          std::span<const std::string> components, int flags,
                                          mode_t mode);

/// The same, by a component-by-component walk: every step is opened with O_NOFOLLOW
/// relative to the folder reached so far; a link is read and its target resolved in
/// the same way (an absolute target only when it names a place under `root_path`); ".."
/// never climbs above the root. At most 40 links are followed (ELOOP after that).
std::expected<UniqueFd, int> open_walk(int root_fd, std::string_view root_path,
                                       std::span<const std::string> components, int flags,
                                       mode_t mode);

}  // namespace tarv::confined

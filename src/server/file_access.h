#pragma once
// The file tools' access to the workspace: a read bounded by the size limit and a write
// that creates missing folders, both through the workspace's confined open.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "guards/workspace.h"

namespace tarv::files {

/// The most bytes that `read_file` returns.
inline constexpr std::uint64_t kMaxReadBytes = 1'048'576;

/// The whole content of the regular file at the caller's relative path `path`, as UTF-8
/// text. Refuses what the workspace refuses, anything that is not a regular file (a FIFO
/// or device would block or never end), files over `kMaxReadBytes` (`TooLarge`, without
/// reading more than one byte past the limit) and content that is not UTF-8 (`NotUtf8`).
std::expected<std::string, FsError> read_text(const Workspace& ws, std::string_view path);

/// Writes `content` to the caller's relative path `path`, creating missing parent folders
/// and creating or truncating the file. Never follows a link out of the workspace and
/// refuses to write into anything but a regular file.
std::expected<void, FsError> write_text(const Workspace& ws, std::string_view path,
                                        std::string_view content);

}  // namespace tarv::files

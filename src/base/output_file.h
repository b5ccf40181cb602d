#pragma once
// Writing a whole output file (a report, an export, a public key) so that readers of a
// file see either the old one or the new one, never half of one, while a path that names
// something else (a pipe, a device, a link) gets the content written into it.

#include <expected>
#include <string>
#include <string_view>

namespace tarv {

/// Writes `content` to `path`. A new path or an existing regular file is created or
/// replaced as a whole (a temporary file in the same folder renamed over it, with the
/// usual mode for new files). Anything else that exists there (a FIFO, a device such as
/// /dev/stdout, a symbolic link, which is followed) is opened and written through, so
/// that a pipe's reader gets the content and a link keeps pointing where it did. The
/// error is the path and the operating system's text.
std::expected<void, std::string> write_output_file(const std::string& path,
                                                   std::string_view content);

/// Creates or replaces `path` as a whole, whatever is there, a link included (which is
/// replaced, not followed): for files of fixed names in shared folders, where a planted
/// link must never redirect the write.
std::expected<void, std::string> replace_file(const std::string& path, std::string_view content);

}  // namespace tarv

#pragma once
// Writing a whole output file so that readers see either the old file or the new one,
// never a half-written one.

#include <expected>
#include <string>
#include <string_view>

namespace tarv {

/// Writes `content` to `path`, creating it or replacing it as a whole (a temporary file in
/// the same folder renamed over it). The mode is the usual one for new files; the error is
/// the operating system's text.
std::expected<void, std::string> replace_file(const std::string& path, std::string_view content);

}  // namespace tarv

#pragma once
// Reading a whole small file (settings, policies, anchors) in one call.

#include <expected>
#include <string>

namespace tarv {

/// The whole content of the file at `path`, or the errno of the failed open or read.
/// Interrupted reads are retried; the descriptor is always closed.
std::expected<std::string, int> read_whole_file(const std::string& path);

}  // namespace tarv

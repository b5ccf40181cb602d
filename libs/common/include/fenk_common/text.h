#pragma once
// Splitting texts at Unicode white space, as command lines are normalised; trimming and
// case folding are in white_space.h, included here for callers that need both.

#include <string_view>
#include <vector>

#include "fenk_common/white_space.h"

namespace fenk_common {

/// The pieces of the text between runs of Unicode White_Space; never an empty piece.
/// Bytes that are not valid UTF-8 are never white space.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace fenk_common

#pragma once
// How a shell reads the quoting of a command line, as far as the gate's text tests need.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarv {

/// The command line with its shell quoting removed: quote characters dropped, and a
/// backslash dropped while the character after it is kept as it is. So `r''m` and
/// `r\m` read as `rm`, and a secret split by quotes is whole again.
std::string shell_unquoted(std::string_view command);

/// The length of the white-space character (Unicode White_Space) that starts at byte `i`
/// of `text`, or 0 when the character there is anything else (a malformed byte included).
std::size_t white_space_at(std::string_view text, std::size_t i);

/// `text` with its runs of white space made one space, none at either end: the pieces
/// that `fenk_common::split_white_space` gives, joined by one space, without a list of
/// them.
std::string single_spaced(std::string_view text);

}  // namespace tarv

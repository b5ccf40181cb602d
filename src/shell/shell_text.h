#pragma once
// How a shell reads the quoting of a command line, as far as the gate's text tests need.

#include <string>
#include <string_view>

namespace tarv {

/// The command line with its shell quoting removed: quote characters dropped, and a
/// backslash dropped while the character after it is kept as it is. So `r''m` and
/// `r\m` read as `rm`, and a secret split by quotes is whole again.
std::string shell_unquoted(std::string_view command);

}  // namespace tarv

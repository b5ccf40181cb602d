#include "shell/shell_text.h"

namespace tarv {

std::string shell_unquoted(std::string_view command) {
  std::string out;
  out.reserve(command.size());
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    if (c == '\'' || c == '"') continue;
    if (c == '\\') {
      if (i + 1 < command.size()) out += command[++i];
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace tarv

#include "fenk_common/text.h"

namespace fenk_common {

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t i = 0, start = 0;
  while (i < text.size()) {
    size_t at = i;
    bool space = is_white_space(decode_utf8_at(text, i));
    if (!space) continue;
    if (at > start) pieces.push_back(text.substr(start, at - start));
    start = i;
  }
  if (text.size() > start) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace fenk_common

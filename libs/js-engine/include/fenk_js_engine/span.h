#pragma once
#include <algorithm>
#include <cstdint>

namespace fenk_js_engine {

/// A source range counted in Unicode scalar values of the source text: `start` is the index
/// of the first character, `end` one past the last.
struct Span {
  uint32_t start = 0;
  uint32_t end = 0;
  friend bool operator==(Span, Span) = default;
};

/// The smallest span that covers both.
inline Span join(Span a, Span b) {
  return Span{std::min(a.start, b.start), std::max(a.end, b.end)};
}

}  // namespace fenk_js_engine

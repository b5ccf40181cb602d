#pragma once
// The inclusive code-point range shared by the Unicode tables and the code-point sets.

#include <cstdint>

namespace fenk_js_engine {

/// The code points start..=end. Tables and sets keep start <= end.
struct CodePointRange {
  std::uint32_t start;
  std::uint32_t end;
  friend bool operator==(const CodePointRange&, const CodePointRange&) = default;
};

}  // namespace fenk_js_engine

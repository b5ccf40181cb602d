#include "temporal/i128.h"

#include <cmath>

namespace fenk_js_engine {

double magnitude_to_double(u128 m) {
  double r;
  if ((m >> 64) == 0) {
    r = static_cast<double>(static_cast<uint64_t>(m));
  } else {
    // Keep the top 64 bits and fold every lower bit into a sticky bit: 64 bits are more
    // than the 53 of a double plus its rounding bit, so the one rounding below is exact.
    int shift = 64 - __builtin_clzll(static_cast<uint64_t>(m >> 64));
    uint64_t top = static_cast<uint64_t>(m >> shift);
    bool sticky = (m & ((static_cast<u128>(1) << shift) - 1)) != 0;
    r = std::ldexp(static_cast<double>(top | static_cast<uint64_t>(sticky)), shift);
  }
  return r;
}

void append_decimal(std::string& out, u128 a) {
  char buf[40];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + static_cast<int>(a % 10));
    a /= 10;
  } while (a != 0);
  while (n > 0) out.push_back(buf[--n]);
}

std::string to_decimal(i128 a) {
  std::string out;
  if (a < 0) out.push_back('-');
  append_decimal(out, magnitude(a));
  return out;
}

}  // namespace fenk_js_engine

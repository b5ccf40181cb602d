// BigInt text and arithmetic: the input is "dividend|divisor" (the divisor part optional),
// each read as a StringToBigInt literal. Every value read must come back from its text in
// a radix chosen by the input, and q·d + r must give back the dividend with the remainder
// below the divisor and carrying the dividend's sign.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bigint/bigint.h"

using fenk_js_engine::bigint::BigInt;
using fenk_js_engine::bigint::BitOp;
using fenk_js_engine::bigint::bitwise;

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bigint_fuzz: %s\n", what);
    std::abort();
  }
}

BigInt magnitude(const BigInt& x) { return x.negative() ? BigInt::neg(x) : x; }

void round_trip(const BigInt& a, unsigned radix) {
  const std::pmr::string text = a.to_string_radix(radix);
  std::string_view body(text);
  const bool negative = !body.empty() && body[0] == '-';
  if (negative) body.remove_prefix(1);
  check(BigInt::parse_digits(body, radix, negative) == a, "radix text round trip");
  if (radix == 10) check(BigInt::parse(text) == a, "decimal literal round trip");
}

void divide(const BigInt& a, const BigInt& d) {
  const auto qr = BigInt::div_rem(a, d);
  if (d.is_zero()) {
    check(!qr.has_value(), "division by zero answered");
    return;
  }
  check(qr.has_value(), "division refused");
  const auto& [q, r] = *qr;
  const auto product = BigInt::mul(q, d);
  check(product.has_value(), "q·d refused");
  check(BigInt::add(*product, r) == a, "q·d + r is not a");
  check(BigInt::cmp(magnitude(r), magnitude(d)) < 0, "remainder not below the divisor");
  check(r.is_zero() || r.negative() == a.negative(), "remainder sign");
  check(q.is_zero() || q.negative() == (a.negative() != d.negative()), "quotient sign");
  if (const auto ad = BigInt::mul(a, d)) {
    const auto back = BigInt::div_rem(*ad, d);
    check(back && back->first == a && back->second.is_zero(), "a·d / d is not a");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t bar = input.find('|');
  const auto a = BigInt::parse(input.substr(0, bar));
  if (!a) return 0;
  const unsigned radix = 2 + static_cast<unsigned>(size % 35);
  round_trip(*a, radix);
  round_trip(*a, 10);
  if (bar == std::string_view::npos) {
    divide(*a, BigInt::from_u64(size * 2654435761u));
    return 0;
  }
  const auto d = BigInt::parse(input.substr(bar + 1));
  if (!d) return 0;
  round_trip(*d, radix);
  divide(*a, *d);
  divide(*d, *a);
  // Two's complement identity: a + d = (a ^ d) + 2 (a & d).
  const auto sum = BigInt::add(*a, *d);
  const auto twice_and = BigInt::shift_left(bitwise(*a, *d, BitOp::And), 1);
  check(sum && twice_and && BigInt::add(bitwise(*a, *d, BitOp::Xor), *twice_and) == sum,
        "bitwise identity");
  return 0;
}

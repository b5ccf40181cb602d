#pragma once
// Writing Numbers as text beyond the plain decimal form: in a radix, with a fixed number of
// fraction digits, in exponential form and with a number of significant digits. The
// decimal forms all round the double's exact decimal expansion, one helper for all.

#include <cstdint>
#include <optional>
#include <string>

namespace fenk_js_engine::interpreter {

/// x written in radix 2-36 (not 10): the shortest fraction digits that read back as the
/// same double, integer digits in double arithmetic; "-" in front when x < 0.
std::string number_to_radix_string(uint32_t radix, double x);
/// The steps number_to_radix_string(radix, x) is charged: one per four digits it can write
/// beyond 2^32 and after the point (one per fraction digit of a subnormal).
uint64_t radix_string_steps(uint32_t radix, double x);

/// |x| (finite, below 1e21) rounded to `f` fraction digits (0-100), an exact tie going to
/// the larger magnitude.
std::string format_fixed(double x, int f);
/// |x| (finite) in exponential form with `f` fraction digits (0-100), or with the shortest
/// digits that read back when `f` is absent; the exponent written as "e+N" or "e-N".
std::string format_exponential(double x, std::optional<int> f);
/// |x| (finite) with `p` significant digits (1-100), in fixed or exponential layout.
std::string format_precision(double x, int p);

/// Rewrites the exponent of an exponential text as "e+N" or "e-N".
std::string normalize_exponential(std::string text);

}  // namespace fenk_js_engine::interpreter

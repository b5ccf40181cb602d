// BigInt arithmetic at sizes scripts reach: 3000! with its decimal text, reading a
// 20,000-digit decimal, 2^65536 divided by a 500-digit number, and the largest product
// the ceiling allows. bench/bigint_bench_node.js does the same work under node --jitless,
// and bench/bigint_vs_node_bench.py prints the two side by side. Each benchmark's label is
// a checksum of its result that the node script prints too.

#include <benchmark/benchmark.h>

#include <string>

#include "bigint/bigint.h"

namespace {

using fenk_js_engine::bigint::BigInt;

/// Deterministic digit text: digit k is (k · step + offset) mod 10, the first one `lead`.
std::string digits(std::size_t n, unsigned step, unsigned offset, char lead) {
  std::string s;
  for (std::size_t k = 0; k < n; ++k)
    s.push_back(static_cast<char>('0' + (k * step + offset) % 10));
  s[0] = lead;
  return s;
}

std::string tail(const std::pmr::string& s) {
  return std::to_string(s.size()) + ":" + std::string(s.end() - 12, s.end());
}

void BM_Factorial3000WithText(benchmark::State& state) {
  std::pmr::string text;
  for (auto _ : state) {
    BigInt f = BigInt::from_u64(1);
    for (std::uint64_t k = 1; k <= 3000; ++k) f = *BigInt::mul(f, BigInt::from_u64(k));
    text = f.to_string_radix(10);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetLabel(tail(text));
}
BENCHMARK(BM_Factorial3000WithText)->Unit(benchmark::kMillisecond);

void BM_Parse20000Digits(benchmark::State& state) {
  const std::string text = digits(20000, 7, 3, '1');
  BigInt value;
  for (auto _ : state) {
    value = *BigInt::parse(text);
    benchmark::DoNotOptimize(value.mag().data());
  }
  state.SetLabel(tail(value.to_string_radix(10)));
}
BENCHMARK(BM_Parse20000Digits)->Unit(benchmark::kMillisecond);

void BM_Divide2Pow65536By500Digits(benchmark::State& state) {
  const BigInt dividend = *BigInt::shift_left(BigInt::from_u64(1), 65536);
  const BigInt divisor = *BigInt::parse(digits(500, 13, 5, '9'));
  BigInt quotient;
  for (auto _ : state) {
    quotient = BigInt::div_rem(dividend, divisor)->first;
    benchmark::DoNotOptimize(quotient.mag().data());
  }
  state.SetLabel(tail(quotient.to_string_radix(10)));
}
BENCHMARK(BM_Divide2Pow65536By500Digits)->Unit(benchmark::kMillisecond);

void BM_LargestProduct(benchmark::State& state) {
  // Two values of 32,768 limbs whose product has the ceiling's 65,536.
  const BigInt top = *BigInt::shift_left(BigInt::from_u64(1), 32 * 32768);
  const BigInt a = *BigInt::sub(top, BigInt::from_u64(12345));
  const BigInt b = *BigInt::add(*BigInt::shift_left(BigInt::from_u64(1), 32 * 32768 - 1),
                                BigInt::from_u64(987654321));
  BigInt product;
  for (auto _ : state) {
    product = *BigInt::mul(a, b);
    benchmark::DoNotOptimize(product.mag().data());
  }
  state.SetLabel(
      std::to_string(product.mag().size()) + " limbs:" +
      std::to_string(BigInt::div_rem(product, BigInt::from_u64(1000000007))->second.mag()[0]));
}
BENCHMARK(BM_LargestProduct)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The cost of a fresh interpreter: construction builds the whole realm (every intrinsic,
// every native function with its "length" and "name", the global object and bindings).
#include <benchmark/benchmark.h>

#include "fenk_js_engine/interpreter.h"

static void BM_InterpreterNew(benchmark::State& state) {
  for (auto _ : state) {
    fenk_js_engine::interpreter::Interpreter in;
    benchmark::DoNotOptimize(in.global_object);
  }
}
BENCHMARK(BM_InterpreterNew)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

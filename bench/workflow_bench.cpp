// Cost of one workflow-gate decision: an action offered to a running chart, with the
// copy of the session that makes a refused action leave no trace.

#include <benchmark/benchmark.h>

#include <string>

#include "workflow/workflow.h"

namespace {

// A ring of `n` states, each moving to the next on "step".
std::string ring_chart(int n) {
  std::string doc = R"(<scxml initial="s0">)";
  for (int i = 0; i < n; ++i) {
    doc += "<state id=\"s" + std::to_string(i) + "\"><transition event=\"step\" target=\"s" +
           std::to_string((i + 1) % n) + "\"/></state>";
  }
  return doc + "</scxml>";
}

void BM_SanctionedAction(benchmark::State& state) {
  auto wf = tarv::workflow::Workflow::from_scxml(ring_chart(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(wf->try_action("step"));
}
BENCHMARK(BM_SanctionedAction)->Arg(4)->Arg(64);

void BM_RefusedAction(benchmark::State& state) {
  auto wf = tarv::workflow::Workflow::from_scxml(ring_chart(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(wf->try_action("other"));
}
BENCHMARK(BM_RefusedAction)->Arg(4)->Arg(64);

}  // namespace

BENCHMARK_MAIN();

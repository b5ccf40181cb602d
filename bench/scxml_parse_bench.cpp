// Reading SCXML documents: a workflow-sized chart and a large generated one.

#include <benchmark/benchmark.h>

#include <string>

#include "fenk_statecharts/scxml_parse.h"

namespace {

// A chain of compound states, each with two children, an entry action, a guarded
// transition to the next state and a send with content.
std::string generated_chart(int states) {
  std::string text = "<scxml initial=\"s0\"><datamodel><data id=\"n\" expr=\"0\"/></datamodel>";
  for (int i = 0; i < states; ++i) {
    std::string id = "s" + std::to_string(i);
    std::string next = "s" + std::to_string((i + 1) % states);
    text += "<state id=\"" + id + "\"><onentry><log expr=\"'enter " + id +
            "'\"/><send event=\"tick\" delay=\"1s\"><content>[1, 2, 3]</content></send>"
            "</onentry><transition event=\"go\" cond=\"n &lt; 10\" target=\"" +
            next + "\"><assign location=\"n\" expr=\"1\"/></transition><state id=\"" + id +
            "a\"/><state id=\"" + id + "b\"/></state>";
  }
  return text + "</scxml>";
}

void BM_ParseScxml(benchmark::State& state) {
  std::string text = generated_chart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto chart = fenk_statecharts::scxml_parse::parse_scxml(text);
    if (!chart) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(chart);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseScxml)->Arg(10)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();

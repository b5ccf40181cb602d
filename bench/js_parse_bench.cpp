// Parsing speed of the JavaScript front end on a generated ES5 script of about 5 MB.
//   js_parse_bench                      Google Benchmark run (parse the generated script,
//                                       plainly and into a run's memory meter)
//   js_parse_bench --write-script PATH  writes the script, for the comparison with other
//                                       engines in bench/js_parse_vs_duk.py
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "fenk_js_engine/parser.h"

namespace {

// A deterministic ES5 program: functions with loops, switches, try/catch, object and array
// literals, string and number literals, regular expressions and closures.
std::string generate_script(size_t target_bytes) {
  std::string out;
  out.reserve(target_bytes + 4096);
  uint32_t seed = 12345;
  auto rnd = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int i = 0; out.size() < target_bytes; ++i) {
    std::string f = "fn" + std::to_string(i);
    out += "function " + f + "(a, b, c) {\n";
    out += "  var total = 0, list = [1, 2, 3, " + std::to_string(rnd(1000)) + "], name = 'item" +
           std::to_string(i) + "';\n";
    out += "  var config = { width: " + std::to_string(rnd(800)) + ", height: 0x" +
           std::to_string(rnd(900) + 100) +
           ", label: \"box\\n\" + name, nested: { on: true, off: false, none: null } };\n";
    out += "  for (var i = 0; i < list.length; i++) {\n";
    out += "    if (list[i] % 2 === 0 && config.nested.on) { total += list[i] * 3.5; }\n";
    out += "    else if (typeof a === 'function') { total -= a(list[i], b) || 0; }\n";
    out += "    else { total = (total << 1) ^ (c >>> 2); }\n";
    out += "  }\n";
    out +=
        "  switch (b) {\n    case 0: total++; break;\n    case 'x': total--; break;\n"
        "    default: total = total > 10 ? total / 2 : -total;\n  }\n";
    out +=
        "  try {\n    var m = /^([a-z]+)-(\\d{1,3})$/i.exec(name);\n"
        "    if (m !== null) { total += parseInt(m[2], 10); }\n"
        "  } catch (e) {\n    total = 0;\n  } finally {\n    config.done = !config.done;\n  }\n";
    out += "  var self = this, add = function (x) { return x + total + self.offset; };\n";
    out += "  while (total > 1000) { total = Math.floor(total / 7); }\n";
    out += "  do { total += 1; } while (total < 3);\n";
    out += "  return { value: add(total), list: list.slice(0), text: 'v' + " + f + ".length };\n";
    out += "}\n";
    out += "var r" + std::to_string(i) + " = " + f + "(function (p, q) { return p * q; }, " +
           std::to_string(rnd(3)) + ", " + std::to_string(rnd(50)) + ");\n";
  }
  return out;
}

const std::string& script() {
  static const std::string s = generate_script(5 * 1000 * 1000);
  return s;
}

void ParseScript(benchmark::State& state) {
  const std::string& src = script();
  for (auto _ : state) {
    auto r = fenk_js_engine::parser::Parser::parse_program(src);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(r->body.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(ParseScript)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same parse into a run's memory meter, as the sandbox parses: the tree and the
// parser's tables are allocated from the meter and counted against its limit.
void ParseScriptMetered(benchmark::State& state) {
  const std::string& src = script();
  for (auto _ : state) {
    fenk_js_engine::memory::MemoryMeter meter;
    meter.set_limit(1ull << 30, nullptr);
    fenk_js_engine::parser::ParseBudget budget{.meter = &meter};
    auto r = fenk_js_engine::parser::Parser::parse_program(src, budget);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(r->body.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(ParseScriptMetered)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-script") == 0) {
    std::ofstream(argv[2], std::ios::binary) << script();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Reads the input as an SCXML document and, when it is a chart, runs a session of it
// with every event name the chart listens for; no input may crash the interpreter.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fenk_common/text.h"
#include "fenk_statecharts/execution.h"
#include "fenk_statecharts/scxml_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fenk_statecharts;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto chart = scxml_parse::parse_scxml(text);
  // Child sessions multiply the work of one input far past the fuzzer's time limit;
  // they are covered by the unit tests instead.
  if (!chart || chart->states.size() > 64 || text.find("invoke") != std::string_view::npos)
    return 0;
  std::vector<std::string> names;
  for (const auto& [id, node] : chart->states) {
    for (const auto& t : node.transitions()) {
      if (!t.event) continue;
      for (auto piece : fenk_common::split_white_space(*t.event)) {
        if (names.size() < 8) names.emplace_back(piece);
      }
    }
  }
  execution::Interpreter session(std::move(*chart));
  if (!session.start()) return 0;
  for (const auto& name : names) {
    event::Event e;
    e.name = name;
    session.send_external(std::move(e));
    (void)session.clock().advance(1000);
    if (!session.run_to_quiescence()) break;
  }
  return 0;
}

// Reads arbitrary bytes as an SCXML document: the reader must refuse or accept every input
// without crashing, hanging or leaking, and an accepted chart must be internally whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fenk_statecharts/scxml_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto chart = fenk_statecharts::scxml_parse::parse_scxml(text);
  if (chart) {
    // Validation promises that the initial state exists.
    if (chart->state(chart->initial) == nullptr) std::abort();
    fenk_statecharts::chart::Chart copy = *chart;
    if (copy.states.size() != chart->states.size()) std::abort();
  } else {
    (void)chart.error().debug_text();
  }
  return 0;
}

// Arbitrary bytes parsed and run under 100,000 steps and 64 MiB, the tree in the run's
// memory as the sandbox parses it: every input ends in a value, an uncaught error, a syntax
// error or a Fatal, never a crash or a leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  fenk_js_engine::run_on_engine_thread([&] {
    fenk_js_engine::interpreter::Interpreter in;
    in.max_steps = 100'000;
    in.max_heap_bytes = 64u << 20;
    in.arm_memory();
    fenk_js_engine::parser::ParseBudget budget{.meter = &in.meter};
    auto program = fenk_js_engine::parser::Parser::parse_program(src, budget);
    if (!program) return;
    auto r = in.run(*program);
    if (r) {
      (void)r->to_js_string();
    } else {
      (void)r.error().display();
    }
  });
  return 0;
}

// The JavaScript bench driver: runs one script file as a classic script on a fresh
// interpreter with the default ceilings, with a global `print` that writes one console
// line; the console lines go to standard output, a failure's text to standard error.
//
// Usage: js_bench_driver [--sandbox-ceilings] [--counts] SCRIPT
//   --sandbox-ceilings  the step and object ceilings of the run_code sandbox (50,000,000
//                       steps, 5,000,000 objects) instead of the engine's defaults
//   --counts            after the run, one line on standard error: "steps N objects N
//                       heap-bytes N" (steps spent, objects allocated, meter bytes in use)
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fenk_js_engine/engine_thread.h"
#include "fenk_js_engine/interpreter.h"
#include "fenk_js_engine/parser.h"

// The linker's bounds of the program text.
extern "C" char __executable_start[];
extern "C" char etext[];

namespace {

using fenk_js_engine::JsResult;
using fenk_js_engine::JsValue;
using fenk_js_engine::interpreter::Interpreter;

// print(...): its arguments converted by ToString and joined by one space, as one line.
JsResult<JsValue> native_print(Interpreter& in, JsValue, std::span<const JsValue> args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    JsValue s = TRY(in.coerce_to_string(args[i]));
    line += s.as_string();
  }
  in.console_lines.emplace_back(line);
  return JsValue();
}

}  // namespace

// The bounds of the functions placed together at link time: the first and the last entry of
// bench/js/hot_text.order. Kept out of line and distinct, so that each keeps a section of
// its own and no identical-code folding merges them.
extern "C" [[gnu::noinline, gnu::used]] int tarv_hot_text_begin() {
  asm volatile("");
  return 1;
}
extern "C" [[gnu::noinline, gnu::used]] int tarv_hot_text_end() {
  asm volatile("");
  return 2;
}

namespace {

// The pages a short run touches, mapped in two calls instead of one fault each (a fault
// costs tens of microseconds on a virtual machine, a few hundred of them a large part of a
// start-up): the program text that runs execute, and the first part of the heap that the
// realm fills. When the link placed the executed functions together, only their range is
// mapped; otherwise they are spread over the whole text, and all of it is.
void prefault_start_up_pages() {
  auto begin = reinterpret_cast<uintptr_t>(&tarv_hot_text_begin);
  auto end = reinterpret_cast<uintptr_t>(&tarv_hot_text_end);
  auto text_lo = reinterpret_cast<uintptr_t>(__executable_start);
  auto text_hi = reinterpret_cast<uintptr_t>(etext);
  // Unordered, the two bounds sit next to each other in this file's code.
  if (begin < end && end - begin >= (64u << 10)) {
    text_lo = begin;
    text_hi = end;
  }
  text_lo &= ~uintptr_t{4095};
  (void)madvise(reinterpret_cast<void*>(text_lo), text_hi - text_lo, MADV_POPULATE_READ);
  // The sandbox's allocator thresholds (1 MiB): a block below them comes from the heap's top,
  // and freed it stays there, populated, for the realm's allocations.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 20);
  constexpr size_t kHeapPrefault = 768u << 10;
  if (void* block = std::malloc(kHeapPrefault)) {
    auto lo = (reinterpret_cast<uintptr_t>(block) + 4095) & ~uintptr_t{4095};
    auto hi = (reinterpret_cast<uintptr_t>(block) + kHeapPrefault) & ~uintptr_t{4095};
    if (hi > lo) (void)madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
    std::free(block);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool sandbox_ceilings = false;
  bool counts = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--sandbox-ceilings") {
      sandbox_ceilings = true;
    } else if (arg == "--counts") {
      counts = true;
    } else if (path == nullptr && !arg.starts_with("--")) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: js_bench_driver [--sandbox-ceilings] [--counts] SCRIPT\n");
    return 2;
  }
  prefault_start_up_pages();
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "js_bench_driver: cannot read %s\n", path);
    return 2;
  }
  std::string source;
  char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) source.append(chunk, n);
  bool read_failed = std::ferror(file) != 0;
  std::fclose(file);
  if (read_failed) {
    std::fprintf(stderr, "js_bench_driver: cannot read %s\n", path);
    return 2;
  }
  int status = 0;
  std::string out;
  std::string err;
  std::string tally;
  // The one job of the process runs on this thread, on a stack of the engine threads' size
  // and depth limit: no engine thread to start and wake.
  fenk_js_engine::run_on_fresh_engine_stack([&] {
    auto program = fenk_js_engine::parser::Parser::parse_program(source);
    if (!program) {
      err = program.error().display();
      status = 1;
      return;
    }
    Interpreter in;
    if (sandbox_ceilings) {
      // The run_code sandbox's own figures (src/guards/sandbox.h).
      in.max_steps = 50'000'000;
      in.max_allocations = 5'000'000;
    }
    uint32_t print = in.alloc_native_meta(&native_print, "print", 0);
    in.envs.declare(in.global_env, "print", true, true, JsValue::function(print));
    (void)in.heap.define(
        in.global_object, "print",
        fenk_js_engine::object::Property::data(JsValue::function(print), true, false, true));
    auto r = in.run(*program);
    for (const auto& line : in.console_lines) {
      out += line;
      out += '\n';
    }
    if (!r) {
      err = r.error().display();
      status = 1;
    }
    if (counts) {
      uint64_t objects = in.heap.size() - in.allocation_baseline;
      tally = "steps " + std::to_string(in.steps) + " objects " + std::to_string(objects) +
              " heap-bytes " + std::to_string(in.meter.used());
    }
  });
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!err.empty()) std::fprintf(stderr, "%s\n", err.c_str());
  if (!tally.empty()) std::fprintf(stderr, "%s\n", tally.c_str());
  return status;
}

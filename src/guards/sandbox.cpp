#include "guards/sandbox.h"

#include <fenk_js_engine/engine_thread.h>
#include <fenk_js_engine/interpreter.h>
#include <fenk_js_engine/parser.h>
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarv::sandbox {
namespace {

using fenk_js_engine::JsError;
using fenk_js_engine::JsValue;
using fenk_js_engine::interpreter::Interpreter;

/// A run whose storage grew past this leaves the allocator holding freed memory that only
/// an explicit trim gives back to the system.
constexpr uint64_t kTrimAboveBytes = 16ull << 20;

/// Prototype links read when looking for an error's "name"; a longer chain reads as a
/// plain Error.
constexpr int kNameLinks = 64;

/// The string held by a data property, when it is one. Reads the store directly: no
/// getter or proxy trap runs.
std::optional<std::string> data_string(const Interpreter& in, fenk_js_engine::ObjId id,
                                       std::string_view key) {
  auto p = in.heap.get_own_property(id, key);
  if (!p || p->is_accessor() || !p->value.is_string()) return std::nullopt;
  return std::string(p->value.as_string());
}

/// "Uncaught {name}: {message}" for a thrown Error object (its own "message", the first
/// "name" along its prototype chain), as a native error of the engine displays; nothing
/// for any other value, whose display stays "Uncaught" and its plain text.
std::optional<std::string> thrown_error_text(const Interpreter& in, const JsValue& v) {
  if (!v.is_object()) return std::nullopt;
  fenk_js_engine::ObjId id = v.as_object();
  auto* slot = in.heap.internal(id);
  if (slot == nullptr || slot->kind != fenk_js_engine::object::InternalKind::Error) {
    return std::nullopt;
  }
  std::string name = "Error";
  std::optional<fenk_js_engine::ObjId> at = id;
  for (int i = 0; at && i < kNameLinks; ++i, at = in.heap.proto_of(*at)) {
    if (!in.heap.has_own(*at, "name")) continue;
    if (auto n = data_string(in, *at, "name")) name = *n;
    break;
  }
  std::string message = data_string(in, id, "message").value_or("");
  if (message.empty()) return fmt::format("Uncaught {}", name);
  if (name.empty()) return fmt::format("Uncaught {}", message);
  return fmt::format("Uncaught {}: {}", name, message);
}

/// Sorts an engine error into the runner's outcome kinds: a ceiling or engine limit is an
/// abort (its own message, without the "Fatal: " of the display text), an uncaught
/// exception and a syntax error keep the display text.
void classify(const Interpreter* in, const JsError& e, SandboxOutcome& out) {
  if (e.is_fatal()) {
    out.kind = OutcomeKind::Aborted;
    out.message = e.message();
  } else if (e.is_thrown()) {
    out.kind = OutcomeKind::Threw;
    std::optional<std::string> error_text;
    if (in != nullptr && e.is_thrown_value()) error_text = thrown_error_text(*in, e.thrown_value());
    out.message = error_text ? std::move(*error_text) : e.display();
  } else {
    out.kind = OutcomeKind::SyntaxError;
    out.message = e.display();
  }
}

/// Fixes glibc's mmap and trim thresholds once. Left dynamic, they rise after the first
/// large block is freed, and the top of each engine thread's arena may then keep tens of
/// MiB resident after every large run, which no trim of the free lists reaches.
void fix_allocator_thresholds() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
  });
#endif
}

/// The budget that every run's storage and array buffers count against together.
fenk_js_engine::memory::SharedBudget& shared_budget() {
  // Never destroyed: a run may still give its storage back while the process exits.
  static auto* budget = new fenk_js_engine::memory::SharedBudget(default_memory_budget());
  return *budget;
}

void give_back_memory() {
#if defined(__GLIBC__)
  // The engine's chunks come from malloc; after a large run most of them sit free in the
  // engine thread's arena, where glibc keeps them resident until asked.
  malloc_trim(0);
#endif
}

}  // namespace

uint64_t default_memory_budget() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return 1ull << 30;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) / 4;
}

void set_memory_budget(uint64_t bytes) { shared_budget().set_limit(bytes); }

uint64_t memory_budget_used() { return shared_budget().used(); }

SandboxOutcome run_javascript(const std::string& source, const SandboxLimits& limits,
                              const std::atomic<bool>* cancel) {
  fix_allocator_thresholds();
  SandboxOutcome out;
  uint64_t held = 0;
  auto ran_on_thread = fenk_js_engine::try_run_on_engine_thread([&] {
    // The interpreter comes first: the tree is built in its storage, so the parse counts
    // against the run's memory limit and the shared budget from the first token.
    Interpreter in;
    in.max_allocations = limits.max_allocations;
    in.max_array_buffer_bytes = limits.max_array_buffer_bytes;
    in.cancel_flag = cancel;
    in.shared_memory = &shared_budget();
    in.arm_memory();
    // The parse spends from the run's step ceiling, and stops when the run is cancelled.
    fenk_js_engine::parser::ParseBudget budget{
        .max_steps = limits.max_steps, .cancel_flag = cancel, .meter = &in.meter};
    // Declared after the interpreter, whose storage holds the tree: it goes first.
    auto program = fenk_js_engine::parser::Parser::parse_program(source, budget);
    if (!program) {
      classify(nullptr, program.error(), out);
      held = in.meter.used();
      return;
    }
    in.max_steps = limits.max_steps - std::min(budget.steps, limits.max_steps);
    {
      // The run's value and error share the interpreter's storage: they go first.
      auto ran = in.run(*program);
      out.console_lines.reserve(in.console_lines.size());
      for (const auto& line : in.console_lines) out.console_lines.emplace_back(line);
      if (ran) {
        out.kind = OutcomeKind::Completed;
        out.result = ran->to_js_string();
      } else {
        classify(&in, ran.error(), out);
      }
    }
    held = in.meter.used();
  });
  if (!ran_on_thread) {
    out.kind = OutcomeKind::Unavailable;
    out.message = std::move(ran_on_thread.error());
    return out;
  }
  if (held > kTrimAboveBytes) give_back_memory();
  return out;
}

}  // namespace tarv::sandbox

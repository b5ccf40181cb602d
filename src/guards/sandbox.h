#pragma once
// The sandbox runner of `run_code`: one JavaScript source in a fresh engine instance under
// fixed resource ceilings.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarv::sandbox {

/// The three ceilings handed to the engine: half its default steps and objects, 1/32 of
/// its default array-buffer total. The engine's memory limit (1 GiB) stays as it is.
struct SandboxLimits {
  uint64_t max_steps = 50'000'000;
  uint64_t max_allocations = 5'000'000;
  uint64_t max_array_buffer_bytes = 268'435'456;
};

/// How a run ended; `Unavailable` when no engine thread could be started for it.
enum class OutcomeKind { Aborted, Threw, SyntaxError, Completed, Unavailable };

/// What `run_javascript` returns: the kind with its message (empty for `Completed`), the
/// console lines captured (empty when the source did not parse) and, only for
/// `Completed`, the display text of the completion value.
struct SandboxOutcome {
  OutcomeKind kind = OutcomeKind::Completed;
  std::string message;
  std::vector<std::string> console_lines;
  std::optional<std::string> result;
};

/// Runs `source` in a fresh engine under `limits`, on an engine thread; the caller waits
/// but holds no lock for it. Nothing survives from one run to the next: the engine's
/// storage is handed back to the system before this returns. When `cancel` turns true the
/// run stops soon after, `Aborted` with "execution cancelled"; so does the parse before it.
/// The parse spends from `max_steps` and the run has what is left: a source that cannot be
/// parsed within it is `Aborted` with the step-limit text. Every run's storage, the parsed
/// tree and the parser's tables included from the first token, and its array buffers count
/// against the engine's per-run memory limit and one budget shared by all runs at once; a
/// parse or run that passes either is `Aborted` with the memory-limit text.
SandboxOutcome run_javascript(const std::string& source, const SandboxLimits& limits,
                              const std::atomic<bool>* cancel = nullptr);

/// The memory budget of all runs together when nothing else is set: a quarter of the
/// machine's physical memory.
uint64_t default_memory_budget();
/// Sets the memory budget of all runs together, in bytes.
void set_memory_budget(uint64_t bytes);
/// The bytes that running runs hold against the budget now.
uint64_t memory_budget_used();

}  // namespace tarv::sandbox

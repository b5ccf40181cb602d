#pragma once
// The step charge of work over whole texts and digit vectors that the engine's own
// operations do without an interpreter at hand: building and copying string buffers,
// hashing, comparing and indexing long strings, comparing long BigInts. It goes to the step
// count of the run executing on the calling thread, so a loop that repeats such an
// operation meets the step ceiling as any other loop does; the run's next ceiling check
// reports a passed ceiling. Outside a run nothing is charged.

#include <cstdint>

#include "fenk_js_engine/charge_rates.h"

namespace fenk_js_engine::value {

namespace detail {
extern constinit thread_local uint64_t* t_run_steps;
}  // namespace detail

/// Adds `steps` to the step count of the run on this thread.
inline void charge_work_steps(uint64_t steps) {
  if (uint64_t* s = detail::t_run_steps) *s += steps;
}

/// Charges bulk work over `bytes` of text, when it is more than the uncharged allowance.
inline void charge_text_work(uint64_t bytes) {
  if (bytes >= kUnchargedTextBytes) [[unlikely]]
    charge_work_steps(bytes / kTextBytesPerStep);
}

/// Charges work that reads `bytes` of text scalar by scalar (parsing, decoding), when it is
/// more than the uncharged allowance.
inline void charge_scalar_work(uint64_t bytes) {
  if (bytes >= kUnchargedTextBytes) [[unlikely]]
    charge_work_steps(bytes / kScalarBytesPerStep);
}

/// Charges a linear pass over `limbs` BigInt limbs, when there are more than a few.
inline void charge_limb_work(uint64_t limbs) {
  if (limbs >= kLimbOpsPerStep * 4) [[unlikely]]
    charge_work_steps(limbs / kLimbOpsPerStep);
}

/// Makes `steps` the count that work on this thread is charged to while it lives.
class RunStepsScope {
 public:
  explicit RunStepsScope(uint64_t* steps) : saved_(detail::t_run_steps) {
    detail::t_run_steps = steps;
  }
  ~RunStepsScope() { detail::t_run_steps = saved_; }
  RunStepsScope(const RunStepsScope&) = delete;
  RunStepsScope& operator=(const RunStepsScope&) = delete;

 private:
  uint64_t* saved_;
};

}  // namespace fenk_js_engine::value

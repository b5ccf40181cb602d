// Program run: per-run counters, hoisting, the top-level statements, then the job loop.
// The memory backstop and std::bad_alloc end here, as the memory Fatal.

#include <new>

#include "fenk_js_engine/interpreter.h"
#include "value/work.h"

namespace fenk_js_engine::interpreter {

JsResult<JsValue> Interpreter::run(const ast::Program& program) {
  begin_run();
  // The embedder reads its own step ceiling back after the run, whatever point the
  // readings of a cancel flag had lowered it to.
  struct CeilingBack {
    Interpreter& in;
    ~CeilingBack() {
      if (in.cancel_flag != nullptr) in.max_steps = in.step_ceiling_;
    }
  } ceiling_back{*this};
  // Work over whole texts that the value layer does during the run is charged here.
  value::RunStepsScope work(&steps);
  try {
    envs.set_strict(global_env, program.strict);
    TRY(hoist(program.body, global_env));
    TRY(pending_check());
    JsValue result;
    for (const ast::Stmt* s : program.body) {
      Completion c = TRY(exec(*s, global_env));
      if (c.is_normal()) result = std::move(c.value);
    }
    TRY(run_jobs());
    TRY(pending_check());
    return result;
  } catch (const memory::MemoryBackstop&) {
  } catch (const std::bad_alloc&) {
  }
  call_depth = 0;
  return std::unexpected(JsError::fatal(memory::kMemoryLimitText));
}

}  // namespace fenk_js_engine::interpreter

// The job loop: promise reactions, thenable resolutions and queueMicrotask callbacks,
// first in first out. An exception that escapes a job ends the run; later jobs do not run.
// When the queue is empty, the first rejected promise still unhandled ends the run with
// its reason, as an uncaught exception.

#include "fenk_js_engine/interpreter.h"
#include "interpreter/promise.h"

namespace fenk_js_engine::interpreter {

JsResult<void> Interpreter::run_jobs() {
  for (;;) {
    while (!jobs.empty()) {
      Job job = std::move(jobs.front());
      jobs.pop_front();
      TRY(tick());
      switch (job.kind) {
        case Job::Kind::Call:
          TRY(call_function(job.function, std::move(job.this_value), job.args));
          break;
        case Job::Kind::PromiseReaction: {
          if (job.resolve == kAwaitResume) {
            auto mode = static_cast<uint32_t>(job.capability_promise.as_number());
            TRY(resume_awaiting(*this, job.reject, mode, job.is_reject, std::move(job.argument)));
            break;
          }
          if (!job.handler) {
            uint32_t settle = job.is_reject ? job.reject : job.resolve;
            if (settle != kNoCapability) TRY(call_settle(*this, settle, std::move(job.argument)));
            break;
          }
          auto handled =
              call_function(*job.handler, JsValue(), std::span<const JsValue>(&job.argument, 1));
          if (job.resolve == kNoCapability) {
            // An await's resumption: nothing derived to settle, so any failure ends the run.
            if (!handled) return std::unexpected(std::move(handled).error());
          } else if (handled) {
            TRY(call_settle(*this, job.resolve, std::move(*handled)));
          } else if (handled.error().is_thrown()) {
            TRY(call_settle(*this, job.reject, reify_thrown(std::move(handled).error())));
          } else {
            return std::unexpected(std::move(handled).error());
          }
          break;
        }
        case Job::Kind::PromiseResolveThenable: {
          resolver_flags.push_back(0);
          auto flag = static_cast<uint32_t>(resolver_flags.size() - 1);
          uint32_t resolve = alloc_resolver(job.promise, flag, false);
          uint32_t reject = alloc_resolver(job.promise, flag, true);
          TRY(check_allocation());
          JsValue fns[2] = {JsValue::function(resolve), JsValue::function(reject)};
          auto r = call_function(job.then, std::move(job.thenable), fns);
          if (!r) {
            if (!r.error().is_thrown()) return std::unexpected(std::move(r).error());
            TRY(call_settle(*this, reject, reify_thrown(std::move(r).error())));
          }
          break;
        }
      }
    }
    if (std::optional<JsValue> reason = first_unhandled_rejection(*this)) {
      return std::unexpected(JsError::thrown(std::move(*reason)));
    }
    return {};
  }
}

}  // namespace fenk_js_engine::interpreter

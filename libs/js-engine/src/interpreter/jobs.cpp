// The job loop: promise reactions, thenable resolutions and queueMicrotask callbacks,
// first in first out. An exception that escapes a job ends the run; later jobs do not run.

#include "fenk_js_engine/interpreter.h"

namespace fenk_js_engine::interpreter {

JsResult<void> Interpreter::run_jobs() {
  while (!jobs.empty()) {
    Job job = std::move(jobs.front());
    jobs.pop_front();
    TRY(tick());
    switch (job.kind) {
      case Job::Kind::Call:
        TRY(call_function(job.function, std::move(job.this_value), job.args));
        break;
      case Job::Kind::PromiseReaction: {
        if (!job.handler) {
          uint32_t settle = job.is_reject ? job.reject : job.resolve;
          TRY(call_function(settle, JsValue(), std::span<const JsValue>(&job.argument, 1)));
          break;
        }
        auto handled =
            call_function(*job.handler, JsValue(), std::span<const JsValue>(&job.argument, 1));
        if (handled) {
          JsValue v = std::move(*handled);
          TRY(call_function(job.resolve, JsValue(), std::span<const JsValue>(&v, 1)));
        } else if (handled.error().is_thrown()) {
          JsValue reason = reify_thrown(std::move(handled).error());
          TRY(call_function(job.reject, JsValue(), std::span<const JsValue>(&reason, 1)));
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
          JsValue reason = reify_thrown(std::move(r).error());
          TRY(call_function(reject, JsValue(), std::span<const JsValue>(&reason, 1)));
        }
        break;
      }
    }
  }
  return {};
}

}  // namespace fenk_js_engine::interpreter

// Sends: choosing the delivery path, evaluating the expression form, scheduling on the
// session clock.

#include <fmt/format.h>

#include "fenk_common/text.h"
#include "fenk_statecharts/execution.h"
#include "fenk_statecharts/scxml_parse.h"
#include "value_ops.h"

namespace fenk_statecharts::execution {

namespace {

constexpr std::string_view kScxmlProcessor = "http://www.w3.org/TR/scxml/#SCXMLEventProcessor";

// BasicHttp goes out through event_io_ and Scxml is handled by the interpreter itself. Unreachable
// ends in a communication error event, Unsupported in an execution error event.
enum class Processor { Scxml, BasicHttp, Unreachable, Unsupported };

// Which processor a send's type names. A URL-like type other than the SCXML processor,
// and BasicHTTP without an event I/O processor, cannot be delivered from here; they
// must not fall back to this session's own queue.
Processor processor_for(std::string_view type, bool has_event_io) {
  const std::string_view t = fenk_common::trim_white_space(type);
  // Tested first because the full URL form of this type also contains "://" and would otherwise
  // count as Unreachable.
  const bool basic =
      t == "basichttp" || t.find("BasicHTTPEventProcessor") != std::string_view::npos;
  if (basic) return has_event_io ? Processor::BasicHttp : Processor::Unreachable;
  // The SCXML processor's own name is a URL too, so this comparison has to come before the "://"
  // test.
  if (t.empty() || t == "scxml" || t == kScxmlProcessor) return Processor::Scxml;
  if (t.find("://") != std::string_view::npos) return Processor::Unreachable;
  return Processor::Unsupported;
}

std::string json_string_or_quotes(const std::string& text) {
  try {
    // Serialising throws when the text is not valid UTF-8. The fallback is an empty quoted
    // literal, so the assign still receives an expression.
    return nlohmann::json(text).dump();
  } catch (const nlohmann::json::exception&) {
    return "''";
  }
}

}  // namespace

// With the clock at 1000, a delay of 500 is due at 1500 and waits in pending_sends_; a delay of 0
// is due now and goes straight to the external queue. The addition saturates, so a huge delay
// cannot wrap round to a time already past.
void Interpreter::schedule_send(clock::ScheduledSend scheduled) {
  const std::uint64_t due = clock::saturating_add(clock_->now_ms(), scheduled.delay_ms);
  if (clock_->now_ms() < due) {
    pending_sends_.push_back(
        clock::PendingSend{std::move(scheduled.event), std::move(scheduled.sendid), due, false});
  } else {
    queue_.push_external(std::move(scheduled.event));
  }
}

// The event data of a local send: its params as an object when it has any, else its
// content as written.
ExecResult<Value> Interpreter::send_data(const chart::Action::Send& send) {
  if (send.params.empty()) return send.content;
  std::map<std::string, Value> entries;
  for (const auto& p : send.params) {
    auto v = evaluate(p.expr);
    if (!v) return std::unexpected(std::move(v.error()));
    // When two params share a name the later value wins. An expression that fails abandons the
    // whole object, so no partial data is sent.
    entries.insert_or_assign(p.name, std::move(*v));
  }
  return value_ops::object_value(std::move(entries));
}

// Reports trouble in two ways. A send that cannot be delivered raises an error event and returns
// success, while an expression that fails to evaluate or a target that cannot be resolved returns
// an ExecutionError to the caller.
ExecResult<> Interpreter::send_action(const chart::Action::Send& send) {
  switch (processor_for(send.type, event_io_ != nullptr)) {
    case Processor::Unsupported:
      raise_error_execution();
      return {};
    case Processor::Unreachable:
      raise_error_communication();
      return {};
    case Processor::BasicHttp: {
      std::string target = send.target;
      // targetexpr is consulted only when target is empty. A result that is not a string counts as
      // an empty target and so ends in a communication error.
      if (target.empty() && !send.targetexpr.empty()) {
        auto v = evaluate(send.targetexpr);
        if (!v) return std::unexpected(std::move(v.error()));
        const std::string* s = value_ops::as_string(*v);
        target = s ? *s : std::string();
      }
      if (target.empty()) {
        raise_error_communication();
        return {};
      }
      event_io::HttpSendRequest request;
      request.target = std::move(target);
      if (!send.eventexpr.empty()) {
        auto v = evaluate(send.eventexpr);
        if (!v) return std::unexpected(std::move(v.error()));
        const std::string* s = value_ops::as_string(*v);
        request.event = s ? *s : value_to_param_string(*v);
      } else {
        request.event = send.event;
      }
      for (const auto& p : send.params) {
        auto v = evaluate(p.expr);
        if (!v) return std::unexpected(std::move(v.error()));
        // Params are appended in document order and repeated names are kept, unlike in send_data,
        // where the last one wins.
        request.params.emplace_back(p.name, value_to_param_string(*v));
      }
      if (!value_ops::is_null(send.content)) {
        const std::string* s = value_ops::as_string(send.content);
        request.body = s ? *s : value_to_param_string(send.content);
      }
      auto outcome = event_io_->send(session_id(), request);
      // There are three outcomes: a failure raises the communication error, a success carrying an
      // event puts it on the external queue, and a success without one needs nothing more.
      if (!outcome) {
        raise_error_communication();
      } else if (*outcome) {
        Event e;
        e.name = (*outcome)->name;
        e.data = (*outcome)->data;
        e.raw = (*outcome)->raw;
        e.type = event::EventType::External;
        queue_.push_external(std::move(e));
      }
      return {};
    }
    case Processor::Scxml:
      break;
  }

  const std::string& target = send.target;
  if (target.find("://") != std::string::npos && !target.starts_with("#_")) {
    // A URL names another system; this engine has no way to reach it.
    raise_error_communication();
    return {};
  }
  if (target == "#_parent") {
    auto data = send_data(send);
    if (!data) return std::unexpected(std::move(data.error()));
    Event e;
    e.name = send.event;
    e.data = std::move(*data);
    e.type = event::EventType::External;
    e.sendid = send.id;
    if (send.delay_ms > 0) {
      // The final true marks an event bound for the parent, where schedule_send passes false for
      // this session's own. Without a delay the event goes straight to the outbox.
      pending_sends_.push_back(clock::PendingSend{
          std::move(e), send.id, clock::saturating_add(clock_->now_ms(), send.delay_ms), true});
    } else {
      parent_outbox_.push_back(std::move(e));
    }
    return {};
  }
  // "#_internal" shares the prefix but names this session's own queue, so it is excluded. Any
  // other name is an invoke id: "#_child1" looks for child1.
  if (target.starts_with("#_") && target != "#_internal") {
    const std::string invokeid = target.substr(2);
    Event e;
    e.name = send.event;
    e.data = send.content;
    e.type = event::EventType::External;
    e.sendid = send.id;
    bool matched = false;
    // The scan does not stop at the first match, so children sharing the id under different states
    // are all sent the event. The error is raised only when none matched.
    for (auto& [state, children] : invoked_) {
      for (InvokedChild& c : children) {
        if (c.invokeid != invokeid) continue;
        c.child->send_external(e);
        matched = true;
      }
    }
    if (!matched) raise_error_communication();
    return {};
  }
  // Past this check the target is either empty or "#_internal", and the rest of the method relies
  // on that.
  if (!target.empty() && target != "#_internal") {
    return std::unexpected(ExecutionError{
        ExecutionError::Script{fmt::format("unresolvable <send> target: {}", target)}});
  }

  // This session: the literal form needs no engine.
  if (send.idlocation.empty() && send.params.empty() && send.eventexpr.empty() &&
      send.delayexpr.empty()) {
    return apply_effects(apply_literal(Action{send}, data_model_));
  }
  if (!engine_) return std::unexpected(no_engine());
  std::string sendid = send.id;
  // An id is generated only when idlocation asks for one and the send has none. With the counter
  // at 4 the result is sendid_5.
  if (!send.idlocation.empty() && sendid.empty()) {
    sendid = fmt::format("sendid_{}", ++send_counter_);
  }
  std::string name = send.event;
  if (!send.eventexpr.empty()) {
    auto v = evaluate(send.eventexpr);
    if (!v) return std::unexpected(std::move(v.error()));
    // A result that is not a string leaves the name from the event attribute in place.
    if (const std::string* s = value_ops::as_string(*v)) name = *s;
  }
  std::uint64_t delay = send.delay_ms;
  if (!send.delayexpr.empty()) {
    auto v = evaluate(send.delayexpr);
    if (!v) return std::unexpected(std::move(v.error()));
    if (const std::string* s = value_ops::as_string(*v)) {
      const auto parsed = scxml_parse::parse_delay_ms(*s);
      if (!parsed) {
        // Sending at once would run the event long before it was meant to happen.
        return std::unexpected(
            ExecutionError{ExecutionError::Script{fmt::format("delayexpr {} is not a delay", *s)}});
      }
      delay = *parsed;
    }
  }
  if (!send.idlocation.empty()) {
    // Assigned before send_data runs, so param expressions can already read the new id, and after
    // the name and delay, so a failure there leaves the location unwritten. The id goes as a
    // quoted literal because a bare one would be read as an expression.
    if (auto r = engine_->assign(send.idlocation, json_string_or_quotes(sendid)); !r) {
      return std::unexpected(script_err(std::move(r.error())));
    }
  }
  auto data = send_data(send);
  if (!data) return std::unexpected(std::move(data.error()));
  Event e;
  e.name = std::move(name);
  e.data = std::move(*data);
  e.sendid = sendid;
  if (target == "#_internal") {
    e.type = event::EventType::Internal;
    queue_.push_internal(std::move(e));
    return {};
  }
  e.type = event::EventType::External;
  // e.sendid received its own copy above, so sendid can be moved here. schedule_send then decides
  // between waiting and queueing at once.
  schedule_send(clock::ScheduledSend{std::move(e), std::move(sendid), delay});
  return {};
}

}  // namespace fenk_statecharts::execution

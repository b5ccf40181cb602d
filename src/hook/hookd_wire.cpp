/*
 * Builds and reads the JSON objects that a hook and its daemon exchange. An event goes out through
 * decision_request and comes back through request_to_event; both take the target's key from
 * target_key, so the two sides cannot disagree on it. A verdict travels back through verdict_reply
 * and parse_verdict, while reply_gate and reply_seq read the extra members separately. Readers
 * check a value's type before taking it and answer a wrong shape with an empty result or an error
 * value, not an exception. Nothing here keeps state or opens the socket.
 */
#include "hook/hookd_wire.h"

#include <fenk_common/json.h>

#include "audit/digest.h"
#include "base/process.h"

namespace tarv::hookd {

using hook::HookKind;
using nlohmann::json;

namespace {

// The request key that carries the target of each kind.
const char* target_key(HookKind kind) {
  switch (kind) {
    case HookKind::Read:
    case HookKind::Write:
      return "path";
    case HookKind::Exec:
      return "command";
    case HookKind::Fetch:
      return "url";
    case HookKind::Other:
      break;
  }
  return "other_tool";
}

// Compares against hook::kind_word, which decision_request also writes with, so the words are
// spelled in one place. A kind missing from this list could still be sent but would be refused on
// reading.
std::optional<HookKind> kind_from_word(const std::string& word) {
  for (HookKind kind :
       {HookKind::Read, HookKind::Write, HookKind::Exec, HookKind::Fetch, HookKind::Other}) {
    if (word == hook::kind_word(kind)) return kind;
  }
  return std::nullopt;
}

}  // namespace

std::string socket_path() {
  if (auto sock = env_text("TARV_HOOKD_SOCK"); sock && !sock->empty()) return *sock;
  if (auto dir = env_text("XDG_RUNTIME_DIR"); dir && !dir->empty()) {
    // Both "/run/user/1000" and "/run/user/1000/" give "/run/user/1000/tarv-hookd.sock".
    return dir->ends_with('/') ? *dir + "tarv-hookd.sock" : *dir + "/tarv-hookd.sock";
  }
  return "/tmp/tarv-hookd.sock";
}

json decision_request(const hook::HookEvent& event, const std::string& gate,
                      const std::string& session) {
  json request{{"version", "1"},
               {"tool", event.tool},
               {"kind", std::string(hook::kind_word(event.kind))},
               {target_key(event.kind), event.target}};
  if (!gate.empty()) request["gate"] = gate;
  if (!session.empty()) request["session"] = session;
  return request;
}

std::string request_session(const json& request) {
  if (!request.is_object()) return {};
  auto session = request.find("session");
  if (session == request.end() || !session->is_string()) return {};
  return session->get<std::string>();
}

std::string call_principal(const std::string& session, const hook::HookEvent& event) {
  // A JSON array keeps the three texts apart whatever characters they hold.
  json call = json::array({session, std::string(hook::kind_word(event.kind)), event.target});
  // The tool's name is not hashed, so two tools of one kind acting on the same target in one
  // session share a principal. The first 16 digest bytes give the 32 hex digits.
  Digest32 digest = sha256(fenk_common::compact_json(call));
  return "hookd-call:" + hex_lower(std::span(digest).first(16));
}

json post_report(const std::string& tool, const std::string& result) {
  return json{{"version", "1"}, {"phase", "post"}, {"tool", tool}, {"result", result}};
}

std::expected<hook::HookEvent, std::string> request_to_event(const json& request) {
  auto bad = std::unexpected(std::string(kBadShape));
  if (!request.is_object()) return bad;
  auto tool = request.find("tool");
  auto kind_it = request.find("kind");
  if (tool == request.end() || !tool->is_string()) return bad;
  if (kind_it == request.end() || !kind_it->is_string()) return bad;
  auto kind = kind_from_word(kind_it->get<std::string>());
  if (!kind) return bad;

  hook::HookEvent event{*kind, "", tool->get<std::string>()};
  auto target = request.find(target_key(*kind));
  if (target != request.end() && target->is_string()) {
    event.target = target->get<std::string>();
  } else if (*kind == HookKind::Other) {
    // An Other request may leave out its target, and the tool's name then takes its place. The
    // remaining kinds have no substitute: an Exec request that carries only "path" is refused.
    event.target = event.tool;
  } else {
    return bad;
  }
  return event;
}

json verdict_reply(const hook::Verdict& verdict, const std::string& gate,
                   std::optional<std::int64_t> seq) {
  json reply = verdict.allow ? json{{"decision", "allow"}, {"reason", ""}}
                             : json{{"decision", "deny"}, {"reason", verdict.message}};
  if (!gate.empty()) reply["gate"] = gate;
  if (seq) reply["seq"] = *seq;
  return reply;
}

json gate_mismatch_reply(const std::string& gate) {
  // The decision "error" makes parse_verdict return none, so a mismatch is never taken for an
  // allow or a deny, while reply_gate still yields the daemon's fingerprint.
  return json{{"decision", "error"}, {"gate", gate}, {"reason", kGateDiffers}};
}

std::optional<std::string> reply_gate(const json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto gate = reply.find("gate");
  if (gate == reply.end() || !gate->is_string()) return std::nullopt;
  return gate->get<std::string>();
}

std::optional<std::int64_t> reply_seq(const json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto seq = reply.find("seq");
  if (seq == reply.end() || !seq->is_number_integer()) return std::nullopt;
  // An unsigned number beyond the signed range turns negative here: 18446744073709551615 becomes
  // -1 and is rejected below, as zero is.
  std::int64_t n = seq->get<std::int64_t>();
  if (n <= 0) return std::nullopt;
  return n;
}

json error_reply(const std::string& reason) {
  return json{{"decision", "error"}, {"reason", reason}};
}

std::optional<hook::Verdict> parse_verdict(const json& reply) {
  if (!reply.is_object()) return std::nullopt;
  auto decision = reply.find("decision");
  if (decision == reply.end() || !decision->is_string()) return std::nullopt;
  if (*decision == "allow") return hook::Verdict::allowed();
  if (*decision == "deny") {
    auto reason = reply.find("reason");
    // A missing or malformed reason costs only the text; the denial itself stands.
    bool text = reason != reply.end() && reason->is_string();
    return hook::Verdict::denied(text ? reason->get<std::string>() : std::string());
  }
  return std::nullopt;
}

}  // namespace tarv::hookd

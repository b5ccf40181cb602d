#include "hookd.h"

#include <fcntl.h>
#include <fenk_common/json.h>
#include <fenk_common/utf8.h>
#include <fmt/core.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "hookd_wire.h"
#include "unique_fd.h"

namespace tarv::hookd {

using hook::GateOutcome;
using hook::HookKind;
using nlohmann::json;

namespace {

void write_err(const std::string& text) { std::fputs(text.c_str(), stderr); }

std::uint64_t now_secs() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

// A call the gate allowed but the session's own checks stopped.
GateOutcome contained(std::string message, std::string reason) {
  return GateOutcome{hook::Verdict::denied(std::move(message)), std::move(reason), "allow",
                     "contained"};
}

std::error_code last_error() { return {errno, std::system_category()}; }

void collect_strings(const json& value, std::vector<std::string>& out) {
  if (value.is_string()) {
    out.push_back(value.get<std::string>());
  } else if (value.is_structured()) {
    for (const json& item : value) collect_strings(item, out);
  }
}

// Reads the whole request up to the end of the stream within one deadline for the
// connection, so a client that trickles bytes is bounded as well as one that sends none.
std::expected<std::string, std::string> read_request(int fd) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  std::string text;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return std::unexpected(std::string("timed out reading the request"));
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error().message());
    }
    if (ready == 0) continue;  // the deadline check above ends the wait
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::unexpected(last_error().message());
    }
    if (text.size() + static_cast<size_t>(n) > kMaxRequestBytes) {
      return std::unexpected(std::string("request too large"));
    }
    text.append(buf, static_cast<size_t>(n));
  }
  if (!fenk_common::is_valid_utf8(text)) {
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  }
  return text;
}

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return std::unexpected(std::string("timed out writing the reply"));
      }
      return std::unexpected(last_error().message());
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

Daemon::Daemon(hook::HookGate gate, AuditLog audit, PrincipalBudgets budgets)
    : gate_(std::move(gate)), audit_(std::move(audit)), budgets_(std::move(budgets)) {}

json Daemon::decide_response(const json& request) {
  auto event = request_to_event(request);
  if (!event) return error_reply(event.error());

  GateOutcome outcome = gate_.decide(*event);
  if (outcome.verdict.allow) {
    std::optional<std::string> carried;
    if (event->kind == HookKind::Exec || event->kind == HookKind::Fetch) {
      std::lock_guard lock(taint_mutex_);
      carried = taint_.scan(event->target);
    }
    if (carried) {
      outcome = contained(
          "this call carries data read earlier this session (possible exfiltration) — "
          "contained",
          "taint_block:exfil");
    } else {
      std::expected<void, std::string> charged;
      {
        std::lock_guard lock(budgets_mutex_);
        charged = budgets_.charge("", event->tool, now_secs());
      }
      if (!charged) {
        outcome = contained(fmt::format("usage budget reached ({}) — contained", charged.error()),
                            fmt::format("budget_exceeded:{}", charged.error()));
      }
    }
  }
  audit_decision(event->tool, outcome);
  return verdict_reply(outcome.verdict);
}

void Daemon::audit_decision(const std::string& tool, const GateOutcome& outcome) {
  audit::Entry entry{audit::now_ms(),
                     tool,
                     outcome.decision,
                     outcome.outcome,
                     fmt::format("{} (via:hookd)", outcome.reason),
                     ""};
  auto appended = audit_.append(std::move(entry));
  if (!appended) {
    const audit::Error& e = appended.error();
    std::string text = e.cause.empty() ? e.message : e.message + ": " + e.cause;
    write_err(fmt::format("tarv hookd: audit append failed: {} (decision still applied)\n", text));
  }
}

void Daemon::record_result(const std::string& result) {
  // Harnesses report structured results (Claude Code's Read gives an object holding the
  // file's content) as JSON text, where escapes such as "\n" glue the read data to its
  // neighbours; the string values themselves are fingerprinted as well.
  std::vector<std::string> leaves;
  if (auto value = fenk_common::parse_json(result); value && value->is_structured()) {
    collect_strings(*value, leaves);
  }
  std::lock_guard lock(taint_mutex_);
  taint_.record(result);
  for (const std::string& leaf : leaves) taint_.record(leaf);
}

std::string Daemon::answer(std::string_view request_text) {
  auto request = fenk_common::parse_json(request_text);
  if (!request) return fenk_common::compact_json(error_reply("request is not valid JSON"));
  if (request->is_object()) {
    auto phase = request->find("phase");
    if (phase != request->end() && *phase == "post") {
      auto result = request->find("result");
      if (result != request->end() && result->is_string() &&
          !result->get_ref<const std::string&>().empty()) {
        record_result(result->get_ref<const std::string&>());
      }
      return fenk_common::compact_json(json{{"ack", true}});
    }
  }
  return fenk_common::compact_json(decide_response(*request));
}

void Daemon::serve_connection(int fd) {
  // Bounds a client that stops reading its reply, as the read deadline bounds one that
  // stops writing its request.
  timeval tv{kRequestTimeoutMs / 1000, (kRequestTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  auto request = read_request(fd);
  if (!request) {
    write_err(fmt::format("tarv hookd: connection error: {}\n", request.error()));
    return;
  }
  std::string reply = answer(*request);
  if (auto written = write_all(fd, reply); !written) {
    write_err(fmt::format("tarv hookd: connection error: {}\n", written.error()));
  }
}

std::error_code Daemon::serve(const std::string& path) {
  ::unlink(path.c_str());  // a stale socket of an earlier run; failure is not an error

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) {
    return std::make_error_code(std::errc::filename_too_long);
  }
  std::memcpy(addr.sun_path, path.data(), path.size());

  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return last_error();
  // The socket file is created with permissions 0600 from the start (not only after the
  // chmod below), so no other user can connect in between.
  mode_t old_mask = ::umask(0177);
  int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  std::error_code bind_error = bound < 0 ? last_error() : std::error_code();
  ::umask(old_mask);
  if (bind_error) return bind_error;
  if (::chmod(path.c_str(), 0600) < 0) return last_error();
  if (::listen(listener.get(), SOMAXCONN) < 0) return last_error();

  write_err(
      fmt::format("tarv hookd: listening on {} (mode '{}')\n", path, hook::mode_word(gate_.mode)));
  std::fflush(stderr);

  for (;;) {
    UniqueFd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn) {
      if (errno == EINTR) continue;
      write_err(fmt::format("tarv hookd: accept error: {}\n", last_error().message()));
      // Out of descriptors or memory: give the system a moment instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    serve_connection(conn.get());
  }
}

}  // namespace tarv::hookd

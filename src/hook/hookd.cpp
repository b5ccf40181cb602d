#include "hook/hookd.h"

#include <fcntl.h>
#include <fenk_common/json.h>
#include <fenk_common/utf8.h>
#include <fmt/core.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "base/unique_fd.h"
#include "hook/hookd_wire.h"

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

// The signal handler's way into the serving loop: SIGTERM and SIGINT write one byte.
int g_stop_write = -1;

void on_stop_signal(int) {
  if (g_stop_write >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_stop_write, &byte, 1);
  }
}

using Clock = std::chrono::steady_clock;

// One client connection, read and answered without blocking the others.
struct Connection {
  enum class State { Reading, Waiting, Writing, Done };
  UniqueFd fd;
  State state = State::Reading;
  std::string request;
  std::string reply;
  size_t sent = 0;
  Clock::time_point deadline;
};

void connection_error(const std::string& text) {
  write_err(fmt::format("tarv hookd: connection error: {}\n", text));
}

// Reads what has arrived; a complete request (the client shut its sending side) moves
// the connection to Waiting.
void read_some(Connection& c) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) {
      if (!fenk_common::is_valid_utf8(c.request)) {
        connection_error("stream did not contain valid UTF-8");
        c.state = Connection::State::Done;
      } else {
        c.state = Connection::State::Waiting;
      }
      return;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      connection_error(last_error().message());
      c.state = Connection::State::Done;
      return;
    }
    if (c.request.size() + static_cast<size_t>(n) > kMaxRequestBytes) {
      connection_error("request too large");
      c.state = Connection::State::Done;
      return;
    }
    c.request.append(buf, static_cast<size_t>(n));
  }
}

// Sends what the socket takes of the reply; all of it ends the connection.
void write_some(Connection& c) {
  while (c.sent < c.reply.size()) {
    ssize_t n = ::send(c.fd.get(), c.reply.data() + c.sent, c.reply.size() - c.sent,
                       MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      connection_error(last_error().message());
      c.state = Connection::State::Done;
      return;
    }
    c.sent += static_cast<size_t>(n);
  }
  c.state = Connection::State::Done;
}

// Whether the client has closed its connection altogether (not only its sending side).
bool client_gone(int fd) {
  pollfd p{fd, 0, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

std::optional<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

// Makes room for the socket at `path`: nothing there, or a socket nobody answers on
// (left behind by a daemon that was killed), which is removed. A live daemon or a file
// that is not a socket is left alone and refused.
std::error_code claim_path(const std::string& path, const sockaddr_un& addr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) < 0) {
    return errno == ENOENT ? std::error_code() : last_error();
  }
  if (!S_ISSOCK(st.st_mode)) return std::make_error_code(std::errc::file_exists);
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return last_error();
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ||
      errno == EAGAIN || errno == EINPROGRESS) {
    return std::make_error_code(std::errc::address_in_use);
  }
  if (errno != ECONNREFUSED) return last_error();
  if (::unlink(path.c_str()) < 0 && errno != ENOENT) return last_error();
  return {};
}

}  // namespace

Daemon::Daemon(hook::HookGate gate, AuditLog audit, PrincipalBudgets budgets,
               const std::string& audit_db, TaintLedger taint)
    : gate_(std::move(gate)),
      fingerprint_(gate_.fingerprint(audit_db)),
      audit_(std::move(audit)),
      budgets_(std::move(budgets)),
      taint_(std::move(taint)) {}

json Daemon::decide_response(const json& request) {
  auto event = request_to_event(request);
  if (!event) return error_reply(event.error());
  // A hook whose own gate differs decides for itself; this daemon's verdict is not its.
  if (auto gate = request.find("gate"); gate != request.end() && gate->is_string() &&
                                        gate->get_ref<const std::string&>() != fingerprint_) {
    return gate_mismatch_reply(fingerprint_);
  }

  GateOutcome outcome = gate_.decide(*event);
  if (outcome.verdict.allow) {
    std::optional<std::string> carried;
    if (event->kind == HookKind::Exec) {
      std::lock_guard lock(taint_mutex_);
      carried = taint_.scan_command(event->target);
    } else if (event->kind == HookKind::Fetch) {
      std::lock_guard lock(taint_mutex_);
      carried = taint_.scan(event->target);
    }
    bool forgot = false;
    if (!carried && (event->kind == HookKind::Exec || event->kind == HookKind::Fetch) &&
        gate_.mode == hook::Mode::Containment) {
      std::lock_guard lock(taint_mutex_);
      forgot = taint_.full();
    }
    if (carried) {
      outcome = contained(
          "this call carries data read earlier this session (possible exfiltration) — "
          "contained",
          "taint_block:exfil");
    } else if (forgot) {
      // Something read that the ledger could not take (a file, or a command's output that
      // may hold one) may be in this call: refuse rather than let it out unseen.
      outcome = contained("containment:taint-ledger-full", "containment:taint-ledger-full");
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
  std::optional<std::int64_t> seq =
      audit_decision(event->tool, outcome, call_principal(request_session(request), *event));
  return verdict_reply(outcome.verdict, fingerprint_, seq);
}

std::optional<std::int64_t> Daemon::audit_decision(const std::string& tool,
                                                   const GateOutcome& outcome, std::string call) {
  audit::Entry entry{audit::now_ms(),
                     tool,
                     outcome.decision,
                     outcome.outcome,
                     fmt::format("{} (via:hookd)", outcome.reason),
                     std::move(call)};
  auto appended = audit_.append(std::move(entry));
  if (!appended) {
    const audit::Error& e = appended.error();
    std::string text = e.cause.empty() ? e.message : e.message + ": " + e.cause;
    write_err(fmt::format("tarv hookd: audit append failed: {} (decision still applied)\n", text));
    return std::nullopt;
  }
  return appended->id;
}

namespace {

// Results of these tools are command output or fetched text, which the agent can make as
// long as it likes; every other result (Read, Grep, an unknown tool) counts as a file
// read, whose fingerprints output never crowds out.
TaintSource source_of(std::string_view tool) {
  static constexpr std::string_view kOutputs[] = {
      "Bash",     "bash",     "exec",      "process",   "code_execution", "terminal",
      "WebFetch", "webfetch", "web_fetch", "WebSearch", "websearch"};
  for (std::string_view name : kOutputs) {
    if (tool == name) return TaintSource::Output;
  }
  return TaintSource::File;
}

}  // namespace

void Daemon::record_result(const std::string& result, std::string_view tool) {
  // Harnesses report structured results (Claude Code's Read gives an object holding the
  // file's content) as JSON text, where escapes such as "\n" glue the read data to its
  // neighbours; the string values themselves are fingerprinted as well.
  std::vector<std::string> leaves;
  if (auto value = fenk_common::parse_json(result); value && value->is_structured()) {
    collect_strings(*value, leaves);
  }
  TaintSource source = source_of(tool);
  std::lock_guard lock(taint_mutex_);
  taint_.record(result, source);
  for (const std::string& leaf : leaves) taint_.record(leaf, source);
}

std::string Daemon::answer(std::string_view request_text) {
  auto request = fenk_common::parse_json(request_text);
  if (!request) return fenk_common::compact_json(error_reply("request is not valid JSON"));
  if (request->is_object()) {
    auto phase = request->find("phase");
    if (phase != request->end() && *phase == "post") {
      auto result = request->find("result");
      auto tool = request->find("tool");
      if (result != request->end() && result->is_string() &&
          !result->get_ref<const std::string&>().empty()) {
        bool named = tool != request->end() && tool->is_string();
        record_result(result->get_ref<const std::string&>(),
                      named ? std::string_view(tool->get_ref<const std::string&>()) : "");
      }
      return fenk_common::compact_json(json{{"ack", true}});
    }
  }
  return fenk_common::compact_json(decide_response(*request));
}

std::error_code Daemon::serve(const std::string& path) {
  auto addr = socket_address(path);
  if (!addr) return std::make_error_code(std::errc::filename_too_long);
  if (std::error_code claimed = claim_path(path, *addr)) return claimed;

  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener) return last_error();
  // The socket file is created with permissions 0600 from the start (not only after the
  // chmod below), so no other user can connect in between.
  mode_t old_mask = ::umask(0177);
  int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  std::error_code bind_error = bound < 0 ? last_error() : std::error_code();
  ::umask(old_mask);
  if (bind_error) return bind_error;
  struct stat ours {};
  if (::chmod(path.c_str(), 0600) < 0 || ::lstat(path.c_str(), &ours) < 0 ||
      ::listen(listener.get(), SOMAXCONN) < 0) {
    std::error_code e = last_error();
    ::unlink(path.c_str());
    return e;
  }

  // SIGTERM and SIGINT end the loop, which then removes the socket it made.
  int stop_pipe[2];
  if (::pipe2(stop_pipe, O_CLOEXEC | O_NONBLOCK) < 0) {
    std::error_code e = last_error();
    ::unlink(path.c_str());
    return e;
  }
  UniqueFd stop_read(stop_pipe[0]), stop_write(stop_pipe[1]);
  g_stop_write = stop_write.get();
  struct sigaction action {
  }, old_term{}, old_int{};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, &old_term);
  ::sigaction(SIGINT, &action, &old_int);

  write_err(
      fmt::format("tarv hookd: listening on {} (mode '{}')\n", path, hook::mode_word(gate_.mode)));
  std::fflush(stderr);

  std::vector<std::unique_ptr<Connection>> conns;
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({stop_read.get(), POLLIN, 0});
    fds.push_back({listener.get(), POLLIN, 0});
    auto now = Clock::now();
    std::optional<Clock::time_point> next_deadline;
    for (const auto& c : conns) {
      short events = c->state == Connection::State::Reading ? POLLIN : POLLOUT;
      fds.push_back({c->fd.get(), events, 0});
      if (!next_deadline || c->deadline < *next_deadline) next_deadline = c->deadline;
    }
    int timeout = -1;
    if (next_deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*next_deadline - now).count();
      timeout = static_cast<int>(std::max<std::int64_t>(0, left));
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      write_err(fmt::format("tarv hookd: poll error: {}\n", last_error().message()));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    if (fds[0].revents != 0) break;

    std::vector<Connection*> arrived;  // requests completed in this round, in order
    for (size_t i = 0; i < conns.size(); ++i) {
      Connection& c = *conns[i];
      if (fds[i + 2].revents == 0) continue;
      if (c.state == Connection::State::Reading) {
        read_some(c);
        if (c.state == Connection::State::Waiting) arrived.push_back(&c);
      } else if (c.state == Connection::State::Writing) {
        write_some(c);
      }
    }
    if (fds[1].revents != 0) {
      for (;;) {
        UniqueFd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!conn) {
          if (errno == EINTR) continue;
          if (errno != EAGAIN && errno != EWOULDBLOCK) {
            write_err(fmt::format("tarv hookd: accept error: {}\n", last_error().message()));
            // Out of descriptors or memory: give the system a moment instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          break;
        }
        if (conns.size() >= kMaxConnections) {
          // Real clients send their request as soon as they connect: the oldest
          // unfinished connection is the likeliest to be idle on purpose.
          auto oldest = std::find_if(conns.begin(), conns.end(), [](const auto& c) {
            return c->state == Connection::State::Reading;
          });
          if (oldest != conns.end()) {
            connection_error("too many connections; dropped the oldest unfinished one");
            conns.erase(oldest);
          }
        }
        auto c = std::make_unique<Connection>();
        c->fd = std::move(conn);
        c->deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
        // A request often arrives with the connection: read it now.
        read_some(*c);
        if (c->state == Connection::State::Waiting) arrived.push_back(c.get());
        conns.push_back(std::move(c));
      }
    }

    // One decision at a time, in the order the requests arrived.
    for (Connection* c : arrived) {
      if (client_gone(c->fd.get())) {
        if (!c->request.empty()) connection_error("the client left before its decision; dropped");
        c->state = Connection::State::Done;
        continue;
      }
      c->reply = answer(c->request);
      c->state = Connection::State::Writing;
      c->deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
      write_some(*c);
    }

    now = Clock::now();
    for (auto& c : conns) {
      if (c->state == Connection::State::Done || now < c->deadline) continue;
      connection_error(c->state == Connection::State::Reading ? "timed out reading the request"
                                                              : "timed out writing the reply");
      c->state = Connection::State::Done;
    }
    std::erase_if(conns, [](const auto& c) { return c->state == Connection::State::Done; });
  }

  ::sigaction(SIGTERM, &old_term, nullptr);
  ::sigaction(SIGINT, &old_int, nullptr);
  g_stop_write = -1;
  // Only the socket this daemon made: another may have taken the path since.
  struct stat now_there {};
  if (::lstat(path.c_str(), &now_there) == 0 && now_there.st_dev == ours.st_dev &&
      now_there.st_ino == ours.st_ino) {
    ::unlink(path.c_str());
  }
  return {};
}

}  // namespace tarv::hookd

#include "hook/hookd_client.h"

#include <fenk_common/json.h>
#include <fenk_common/text.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "audit/audit.h"
#include "base/process.h"
#include "base/unique_fd.h"
#include "hook/hookd_wire.h"

namespace tarv::hookd {

namespace {

constexpr std::chrono::milliseconds kDefaultTimeout{4000};
// A reply is one short JSON object; anything longer is not a daemon talking.
constexpr std::size_t kMaxReplyBytes = 1u << 20;

std::error_code last_error() { return {errno, std::system_category()}; }

bool same_file(const char* a, const char* b) {
  struct stat sa {
  }, sb{};
  if (::stat(a, &sa) < 0 || ::stat(b, &sb) < 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether the process listening on the connected socket is this user's and runs this
// same executable. Credentials are those the kernel recorded when the peer listened, so
// the peer cannot claim them. The daemon makes itself non-dumpable, which hides its
// executable from a hook that is not root: a peer of this user whose executable cannot be
// looked at is taken as that daemon. No process can prove itself to another of the same
// user; what a daemon's answer is worth is settled by the record it names, which the hook
// confirms in the log.
bool trusted_peer(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0 || len != sizeof cred) {
    return false;
  }
  if (cred.pid <= 0 || cred.uid != ::geteuid()) return false;
  std::string exe = "/proc/" + std::to_string(cred.pid) + "/exe";
  struct stat st {};
  if (::stat(exe.c_str(), &st) < 0) return errno == EACCES && ::geteuid() != 0;
  return same_file(exe.c_str(), "/proc/self/exe");
}

}  // namespace

bool may_be_daemon(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

namespace {

using Clock = std::chrono::steady_clock;

// The one deadline of an exchange with the daemon: connecting, sending the request and
// reading the whole reply all come out of it, so a daemon that trickles its reply cannot
// hold the hook longer than the time-out however it spaces its bytes.
class Deadline {
 public:
  Deadline() : at_(Clock::now() + client_timeout()) {}
  // Milliseconds left, rounded up; 0 once the deadline has passed. The time-out is at most
  // a day, so this fits.
  int left_ms() const {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()).count();
    return static_cast<int>(std::max<std::int64_t>(0, left));
  }

 private:
  Clock::time_point at_;
};

std::error_code timed_out() { return std::make_error_code(std::errc::timed_out); }

// Waits until `fd` is ready for `events` or the deadline passes (a time-out error).
std::expected<void, std::error_code> wait_for(int fd, short events, const Deadline& deadline) {
  for (;;) {
    int left = deadline.left_ms();
    if (left == 0) return std::unexpected(timed_out());
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, left);
    if (n > 0) return {};
    if (n == 0) return std::unexpected(timed_out());
    if (errno != EINTR) return std::unexpected(last_error());
  }
}

// A connection to a trusted daemon at `path`, or an empty descriptor when there is none.
std::expected<UniqueFd, std::error_code> connect_trusted(const std::string& path,
                                                         const Deadline& deadline) {
  if (!may_be_daemon(path)) return UniqueFd();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return UniqueFd();
  std::memcpy(addr.sun_path, path.data(), path.size());

  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::unexpected(last_error());
  // A daemon whose backlog is full makes connect wait; the send time-out bounds that wait
  // (a Unix socket cannot be waited on for a connection that is not yet accepted).
  if (auto set = set_client_timeouts(fd.get(), std::chrono::milliseconds(deadline.left_ms()));
      !set) {
    return std::unexpected(set.error());
  }
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0) {
    return UniqueFd();
  }
  if (!trusted_peer(fd.get())) return UniqueFd();
  return fd;
}

std::expected<void, std::error_code> send_all(int fd, std::string_view text,
                                              const Deadline& deadline) {
  while (!text.empty()) {
    if (auto ready = wait_for(fd, POLLOUT, deadline); !ready) return ready;
    ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::unexpected(last_error());
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  if (::shutdown(fd, SHUT_WR) < 0) return std::unexpected(last_error());
  return {};
}

std::expected<std::string, std::error_code> read_reply(int fd, const Deadline& deadline) {
  std::string text;
  char buf[4096];
  for (;;) {
    if (auto ready = wait_for(fd, POLLIN, deadline); !ready) return std::unexpected(ready.error());
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::unexpected(last_error());
    }
    if (text.size() + static_cast<size_t>(n) > kMaxReplyBytes) {
      return std::unexpected(std::make_error_code(std::errc::message_size));
    }
    text.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

std::chrono::milliseconds client_timeout() {
  auto value = env_text("TARV_HOOKD_TIMEOUT_MS");
  if (!value) return kDefaultTimeout;
  std::string_view digits = fenk_common::trim_white_space(*value);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return kDefaultTimeout;
  std::uint64_t ms = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return kDefaultTimeout;
    if (ms > (UINT64_MAX - 9) / 10) return kDefaultTimeout;
    ms = ms * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (ms == 0) return kDefaultTimeout;
  // Beyond a day the wait means nothing more; the bound keeps the conversion exact.
  return std::chrono::milliseconds(std::min<std::uint64_t>(ms, 86'400'000));
}

std::expected<void, std::error_code> set_client_timeouts(int fd,
                                                         std::chrono::milliseconds timeout) {
  // 0 would mean no time-out at all.
  auto ms = std::max<std::chrono::milliseconds::rep>(1, timeout.count());
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0) {
    return std::unexpected(last_error());
  }
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) < 0) {
    return std::unexpected(last_error());
  }
  return {};
}

std::expected<DaemonAnswer, std::error_code> try_decide(
    const std::string& path, const hook::HookEvent& event, const std::string& gate,
    const std::string& session, const std::function<void()>& while_waiting) {
  const Deadline deadline;
  auto fd = connect_trusted(path, deadline);
  if (!fd) return std::unexpected(fd.error());
  if (!*fd) return DaemonAnswer{};
  if (auto sent = send_all(
          fd->get(), fenk_common::compact_json(decision_request(event, gate, session)), deadline);
      !sent) {
    return std::unexpected(sent.error());
  }
  if (while_waiting) while_waiting();
  auto text = read_reply(fd->get(), deadline);
  if (!text) return std::unexpected(text.error());
  auto reply = fenk_common::parse_json(*text);
  if (!reply) return std::unexpected(std::make_error_code(std::errc::bad_message));
  std::optional<hook::Verdict> verdict = parse_verdict(*reply);
  if (auto theirs = reply_gate(*reply)) {
    if (*theirs != gate) return DaemonAnswer{std::nullopt, true, std::nullopt};
    return DaemonAnswer{std::move(verdict), false, reply_seq(*reply)};
  }
  // A decision that names no gate cannot be shown to come from a gate like ours.
  if (verdict) return DaemonAnswer{std::nullopt, true, std::nullopt};
  return DaemonAnswer{};
}

bool record_confirms(const audit::Record& record, const std::string& tool, const std::string& call,
                     const hook::Verdict& verdict, std::int64_t asked_ms) {
  const audit::Entry& e = record.entry;
  bool same_verdict = verdict.allow ? e.decision == "allow" && e.outcome == "allowed"
                                    : (e.decision == "deny" && e.outcome == "blocked") ||
                                          (e.decision == "allow" && e.outcome == "contained");
  return same_verdict && e.tool == tool && e.principal == call &&
         e.reason.ends_with(" (via:hookd)") && e.at_ms >= asked_ms;
}

std::expected<void, std::error_code> report_post(const std::string& path, const std::string& tool,
                                                 const std::string& result) {
  const Deadline deadline;
  auto fd = connect_trusted(path, deadline);
  if (!fd) return std::unexpected(fd.error());
  if (!*fd) return {};
  if (auto sent =
          send_all(fd->get(), fenk_common::compact_json(post_report(tool, result)), deadline);
      !sent) {
    return std::unexpected(sent.error());
  }
  (void)read_reply(fd->get(), deadline);  // the acknowledgement carries nothing
  return {};
}

}  // namespace tarv::hookd

namespace tarv::hook {

DaemonVerdict ask_daemon(const HookEvent& event, const std::string& session, const HookGate& gate,
                         const std::string& audit_db) {
  const std::string path = hookd::socket_path();
  // Most hooks run without a daemon: the fingerprint is made only when one may answer.
  if (!hookd::may_be_daemon(path)) return {};
  const std::int64_t asked_ms = audit::now_ms();
  // The lookup is made ready while the daemon decides and writes its record.
  std::optional<audit::Result<audit::RecordLookup>> lookup;
  auto answer = hookd::try_decide(path, event, gate.fingerprint(canonical_audit_path(audit_db)),
                                  session, [&] {
                                    sqlite::configure_for_one_shot();
                                    lookup = audit::RecordLookup::open(audit_db);
                                  });
  if (!answer) return {};
  if (answer->gate_differs) {
    std::fputs("tarv hook: the running daemon's gate differs from this one's; deciding here\n",
               stderr);
    return {};
  }
  if (!answer->verdict) return {};
  // The daemon's word counts only with its record of this call in the log.
  if (answer->seq && lookup && *lookup) {
    auto record = (*lookup)->find(*answer->seq);
    if (record && *record &&
        hookd::record_confirms(**record, event.tool, hookd::call_principal(session, event),
                               *answer->verdict, asked_ms)) {
      return {DaemonVerdict::Answered::Recorded, std::move(*answer->verdict)};
    }
  }
  std::fputs("tarv hook: the running daemon did not record this call; deciding here\n", stderr);
  return {DaemonVerdict::Answered::Unrecorded, {}};
}

void report_to_daemon(const std::string& tool, const std::string& result) {
  (void)hookd::report_post(hookd::socket_path(), tool, result);
}

}  // namespace tarv::hook

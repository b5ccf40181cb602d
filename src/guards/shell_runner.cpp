#include "guards/shell_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>

extern char** environ;

namespace tarv::shell {
namespace {

std::string os_text(int err) { return std::system_category().message(err); }

/// Closes a descriptor once, whatever path leaves the scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

bool is_ascii_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void keep(Captured& into, const char* data, size_t n) {
  size_t room = into.bytes.size() < kCaptureLimit ? kCaptureLimit - into.bytes.size() : 0;
  size_t take = n < room ? n : room;
  into.bytes.append(data, take);
  if (take == n) return;
  // A command may print far more than a result can show; keep draining it so the command
  // is never blocked on a full pipe, but hold on only to what the result may need.
  into.cut = true;
  for (size_t i = take; i < n && !into.rest_has_text; ++i) {
    if (!is_ascii_space(static_cast<unsigned char>(data[i]))) into.rest_has_text = true;
  }
}

// How often a cancel flag is read while a command runs.
constexpr int kCancelPollMs = 50;

// How long the output of a killed group may take to arrive. The pipes still hold what its
// processes wrote before they died; a writer that is still there after this is no part
// of the group (a process the command moved into a session of its own) and does not get
// to hold the call.
constexpr std::chrono::milliseconds kLastOutput{100};

/// Ends the group `pgid` once `cancel` turns true: SIGTERM at once, SIGKILL after the
/// grace. `killed` is shared with `end_running`, which sets it when it kills the group.
struct GroupEnder {
  pid_t pgid = -1;
  const std::atomic<bool>* cancel = nullptr;
  std::atomic<bool>* killed = nullptr;
  bool termed = false;
  std::chrono::steady_clock::time_point termed_at;
  std::optional<std::chrono::steady_clock::time_point> killed_at;

  void check() {
    if (killed_at) return;
    auto now = std::chrono::steady_clock::now();
    if (killed->load(std::memory_order_relaxed)) {
      killed_at = now;
      return;
    }
    if (cancel == nullptr || !cancel->load(std::memory_order_relaxed)) return;
    if (!termed) {
      ::kill(-pgid, SIGTERM);
      termed = true;
      termed_at = now;
    } else if (now - termed_at >= kCancelGrace) {
      ::kill(-pgid, SIGKILL);
      killed->store(true, std::memory_order_relaxed);
      killed_at = now;
    }
  }

  /// True once the group has been killed and its last output has had time to arrive.
  bool done_reading() const {
    return killed_at && std::chrono::steady_clock::now() - *killed_at >= kLastOutput;
  }
};

/// Reads both pipes until both report end of file, so neither side can fill up and stall
/// the command while we wait on the other; or, once the group has been ended, until its
/// last output has arrived, whoever else still holds the pipes.
void drain(int out_fd, int err_fd, Captured& out, Captured& err, GroupEnder& ender) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<Captured*, 2> sinks{&out, &err};
  std::array<char, 65536> buf;
  int open = 2;
  while (open > 0) {
    ender.check();
    if (ender.done_reading()) return;
    int r = ::poll(fds.data(), fds.size(), kCancelPollMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf.data(), buf.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        fds[i].fd = -1;  // poll skips negative descriptors
        --open;
        continue;
      }
      keep(*sinks[i], buf.data(), static_cast<size_t>(n));
    }
  }
}

/// The process groups of the commands being waited for, each with its run's mark of a
/// group that has been killed. A group's leader is reaped only after it has left this map
/// (see `run`), so a group id here can never belong to an unrelated process that reused it.
struct Running {
  std::mutex mu;
  std::condition_variable changed;
  std::map<pid_t, std::atomic<bool>*> groups;
};

Running& running() {
  static Running r;
  return r;
}

}  // namespace

std::size_t running_count() {
  std::lock_guard lock(running().mu);
  return running().groups.size();
}

void end_running(std::chrono::milliseconds grace) {
  Running& r = running();
  std::unique_lock lock(r.mu);
  for (auto& [g, killed] : r.groups) ::kill(-g, SIGTERM);
  if (r.changed.wait_for(lock, grace, [&] { return r.groups.empty(); })) return;
  for (auto& [g, killed] : r.groups) {
    ::kill(-g, SIGKILL);
    killed->store(true, std::memory_order_relaxed);
  }
}

bool is_key_variable(std::string_view name) {
  if (!name.starts_with("TARV_")) return false;
  return name.find("KEY") != std::string_view::npos || name == "TARV_AUDIT_ANCHOR_URL";
}

std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** p = environ; p != nullptr && *p != nullptr; ++p) {
    std::string_view entry(*p);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    if (is_key_variable(entry.substr(0, eq))) continue;
    env.emplace_back(entry);
  }
  return env;
}

std::expected<Finished, std::string> run(const std::string& command, const std::string& cwd,
                                         const std::atomic<bool>* cancel) {
  if (cancel != nullptr && cancel->load())
    return std::unexpected(std::string("execution cancelled"));
  Fd out_r, out_w, err_r, err_w;
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return std::unexpected(os_text(errno));
  out_r.fd = p[0];
  out_w.fd = p[1];
  if (::pipe2(p, O_CLOEXEC) != 0) return std::unexpected(os_text(errno));
  err_r.fd = p[0];
  err_w.fd = p[1];

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_w.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_w.fd, 2);
  // The audit database and the server's sockets must not be inherited by the agent's command.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  // The server ignores SIGPIPE; a command must get the ordinary default back, or
  // pipelines such as `yes | head` would never end.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  // A group of its own: the server can then end the command with everything it started,
  // and the operator's terminal signals reach the server, which decides what ends.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> env = child_environment();
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string sh = "sh", dash_c = "-c", cmd = command;
  std::array<char*, 4> argv{sh.data(), dash_c.data(), cmd.data(), nullptr};

  pid_t pid = -1;
  int rc;
  std::atomic<bool> killed{false};
  {
    // Registered before anyone can look: a shutdown that comes while the shell starts
    // still finds its group.
    std::lock_guard lock(running().mu);
    rc = ::posix_spawnp(&pid, "sh", &actions, &attr, argv.data(), envp.data());
    if (rc == 0) running().groups.emplace(pid, &killed);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(os_text(rc));

  out_w.reset();
  err_w.reset();
  Finished done;
  GroupEnder ender{pid, cancel, &killed};
  drain(out_r.fd, err_r.fd, done.out, done.err, ender);
  // Whatever still writes to them gets no further reader.
  out_r.reset();
  err_r.reset();

  // Wait for the exit without reaping, so the group id stays ours until it has left the
  // map of running groups.
  siginfo_t info{};
  int waited;
  for (;;) {
    info.si_pid = 0;
    waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG);
    if (waited < 0 && errno == EINTR) continue;
    if (waited < 0 || info.si_pid != 0) break;
    // The shell closed its output but lives on: it can still be asked to end meanwhile.
    ender.check();
    ::poll(nullptr, 0, kCancelPollMs);
  }
  int wait_error = waited < 0 ? errno : 0;
  {
    std::lock_guard lock(running().mu);
    running().groups.erase(pid);
  }
  running().changed.notify_all();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(os_text(wait_error != 0 ? wait_error : errno));
  }
  done.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return done;
}

}  // namespace tarv::shell

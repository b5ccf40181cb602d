#pragma once
// Running one approved shell command: `sh -c` in a given folder, no standard input,
// both output streams captured, and the environment stripped of the audit trail's secrets.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::shell {

/// What one output stream of a command left behind. Only a bounded prefix is kept (enough
/// for every character that a result can show); `cut` says that more followed, and
/// `rest_has_text` that what followed held something other than ASCII white space.
struct Captured {
  std::string bytes;
  bool cut = false;
  bool rest_has_text = false;
};

/// How a command ended: its exit status, or -1 when a signal ended it.
struct Finished {
  int exit_code = 0;
  Captured out;
  Captured err;
};

/// Bytes kept per stream: 65,536 characters of at most four bytes each, plus the longest
/// partial sequence that can follow them.
inline constexpr size_t kCaptureLimit = 4 * 65536 + 4;

/// The environment a command runs with: the process's own, minus every variable that
/// carries a secret of the audit trail: any `TARV_*` name that contains `KEY`, and
/// `TARV_AUDIT_ANCHOR_URL`, whose address may carry a user name and password.
std::vector<std::string> child_environment();

/// True when `name` is a variable that `child_environment` leaves out (and that the server
/// takes out of its own environment block when it starts).
bool is_key_variable(std::string_view name);

/// Runs `sh -c command` in `cwd` with standard input at end of file and the environment of
/// `child_environment`, drains both output streams together until they close and waits for
/// the shell to exit. The shell leads a process group of its own, so that the command and
/// whatever it starts can be ended together (see `end_running`). When `cancel` turns true
/// the group is ended the same way (SIGTERM, then SIGKILL after `kCancelGrace`), and a
/// command cancelled before it started is not started. Once its group has been killed, the
/// run reads only what the group wrote before it died, closes the pipes and returns with
/// that output: a process that the command moved out of its group (`setsid`) may hold the
/// pipes open, but not the call. A command that exits by itself while such a process holds
/// them is waited for until they close or the call is cancelled. Errors: the system's text
/// when the shell could not be started, or "execution cancelled".
std::expected<Finished, std::string> run(const std::string& command, const std::string& cwd,
                                         const std::atomic<bool>* cancel = nullptr);

/// How long a cancelled command may take to end on SIGTERM before its group is killed.
inline constexpr std::chrono::seconds kCancelGrace{2};

/// Ends the process group of every command that `run` is waiting for: SIGTERM at once,
/// SIGKILL to the groups still there after `grace`. Returns when every group has been
/// signalled; the waiting `run` calls then return as for any other ending by a signal,
/// those of killed groups within a moment whoever still holds their output.
void end_running(std::chrono::milliseconds grace);

/// The number of commands that `run` is waiting for.
std::size_t running_count();

}  // namespace tarv::shell

/*
 * Checks who may approve a shell command: a fixed list, nobody, or an operator at a terminal. Each
 * approver is asked through one helper that turns its answer into text, so tables can compare
 * approvals and refusals alike. The terminal cases fork a child, because the approver needs a
 * controlling terminal of its own; the child sends its verdict back over a pipe, apart from what
 * appears on the terminal.
 */
#include "guards/approval.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tarv {
namespace {

// Gives "approved" or the exact refusal text, so a test also pins down the reason.
std::string outcome(Approver& a, std::string command) {
  auto r = a.review({"run_command", std::move(command)});
  return r ? "approved" : r.error();
}

TEST(Preapproved, TrimsEntriesAndComparesExactly) {
  // Blank entries are dropped, which is why an empty command is refused below even though the list
  // contains "".
  std::vector<std::string> list = {"  git status  ", "", "   ", "npm test", "npm test"};
  Preapproved p(list);
  EXPECT_EQ(p.id(), "preapproved");
  // The command is trimmed too, and the no-break space (bytes c2 a0) counts as white space. Inner
  // spacing and letter case must match, and a listed command followed by more text is a different
  // command.
  struct Case {
    std::string command, want;
  } cases[] = {
      {"git status", "approved"},
      {"git status\n", "approved"},
      {"\xc2\xa0git status\t", "approved"},
      {"npm test", "approved"},
      {"GIT STATUS", "command is not on the pre-approved list"},
      {"git  status", "command is not on the pre-approved list"},
      {"git status; rm -rf /", "command is not on the pre-approved list"},
      {"", "command is not on the pre-approved list"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(p, c.command), c.want) << c.command;
  Preapproved empty(std::span<const std::string>{});
  EXPECT_EQ(outcome(empty, ""), "command is not on the pre-approved list");
}

TEST(DenyByDefault, RefusesEverything) {
  DenyByDefault d;
  EXPECT_EQ(d.id(), "none");
  for (const char* c : {"ls", "", "true"})
    EXPECT_EQ(outcome(d, c), "no approver configured — shell stays off until HITL is set up");
}

// Runs one TtyApprover review in a child whose controlling terminal is a fresh
// pseudo-terminal; the test plays the operator on the master side.
struct TtyDialogue {
  std::string prompt;   // what the operator saw
  std::string outcome;  // "approved" or the refusal text
};

// Also true when the other end has closed, since poll reports a hang-up; the read that follows
// then returns no data and ends the caller's loop.
bool wait_readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, 20000);  // a hang guard, not a timing assertion
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

TtyDialogue run_dialogue(const std::string& command, const std::string& typed) {
  int result_pipe[2];
  if (::pipe(result_pipe) != 0) return {"", "pipe failed"};
  int master = -1;
  // The child starts in a new session with the pseudo-terminal as its controlling terminal and
  // standard streams.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {"", "forkpty failed"};
  if (pid == 0) {
    ::close(result_pipe[0]);
    TtyApprover approver;
    std::string out = outcome(approver, command);
    (void)!::write(result_pipe[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(result_pipe[1]);
  TtyDialogue d;
  char buf[512];
  // Nothing is typed until the whole prompt has arrived, so the echo of the answer stays out of
  // the captured text.
  while (d.prompt.find("[y/N]: \r\n") == std::string::npos && wait_readable(master)) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    d.prompt.append(buf, static_cast<size_t>(n));
  }
  (void)!::write(master, typed.data(), typed.size());
  // The parent closed its own write end above, so this reaches end of file once the child exits.
  while (wait_readable(result_pipe[0])) {
    ssize_t n = ::read(result_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    d.outcome.append(buf, static_cast<size_t>(n));
  }
  ::close(result_pipe[0]);
  // The master stays open until the child is reaped, because closing it earlier would hang up the
  // child's terminal.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  return d;
}

TEST(TtyApprover, AnswersOnARealTerminal) {
  // The answer is trimmed and its case ignored, and then only "y" or "yes" approves; the prefix
  // "ye" and the longer "yes please" do not.
  struct Case {
    std::string typed, want;
  } cases[] = {
      {"y\n", "approved"},
      {"yes\n", "approved"},
      {"  YeS \t\n", "approved"},
      {"Y\n", "approved"},
      {"n\n", "operator declined"},
      {"ye\n", "operator declined"},
      {"yes please\n", "operator declined"},
      {"\n", "operator declined"},
      {"\x04", "operator declined"},           // end of input (VEOF) without an answer
      {"y\xff\n", "failed to read approval"},  // not UTF-8
  };
  for (const auto& c : cases) {
    TtyDialogue d = run_dialogue("make deploy", c.typed);
    EXPECT_EQ(d.outcome, c.want) << c.typed;
  }
}

TEST(TtyApprover, PromptShowsTheCommandInQuotedForm) {
  // A carriage return and an erase-line escape would otherwise paint over "rm -rf ~".
  TtyDialogue d = run_dialogue("rm -rf ~\r\x1b[2Kls -l", "n\n");
  EXPECT_EQ(d.outcome, "operator declined");
  // The terminal turns each line feed into CR LF on output.
  EXPECT_EQ(
      d.prompt,
      "\r\n[tarv] approve run_command ?\r\n    \"rm -rf ~\\r\\u{1b}[2Kls -l\"\r\n    [y/N]: \r\n");
  // No raw escape byte may reach the operator's screen.
  EXPECT_EQ(d.prompt.find('\x1b'), std::string::npos);
  TtyApprover a;
  EXPECT_EQ(a.id(), "operator-tty");
}

TEST(TtyApprover, WithoutAControllingTerminalRefusesAtOnce) {
  int result_pipe[2];
  ASSERT_EQ(::pipe(result_pipe), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(result_pipe[0]);
    ::setsid();  // a new session has no controlling terminal
    TtyApprover approver;
    std::string out = outcome(approver, "ls");
    (void)!::write(result_pipe[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(result_pipe[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = ::read(result_pipe[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  ::close(result_pipe[0]);
  ::waitpid(pid, nullptr, 0);
  // This is the system's text for ENXIO, which opening /dev/tty gives in a session without a
  // controlling terminal.
  EXPECT_EQ(got, "no tty for approval: No such device or address");
}

}  // namespace
}  // namespace tarv

#include "guards/shell_runner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

std::string tmp_dir() {
  std::string t = (std::filesystem::temp_directory_path() / "tarv-shell-XXXXXX").string();
  return mkdtemp(t.data());
}

TEST(ShellRunner, DrainsBothStreamsPastThePipeBuffers) {
  // stderr is filled first: a runner that read stdout to its end before looking at stderr
  // would wait forever on a child blocked on a full stderr pipe.
  auto r = tarv::shell::run(
      "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 200000 /dev/zero | tr '\\0' o", "/");
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out.bytes, std::string(200000, 'o'));
  EXPECT_FALSE(r->out.cut);
  EXPECT_EQ(r->err.bytes.size(), tarv::shell::kCaptureLimit);
  EXPECT_TRUE(r->err.cut);
  EXPECT_TRUE(r->err.rest_has_text);
}

TEST(ShellRunner, ExitStatusesAndSignals) {
  struct Case {
    const char* command;
    int exit_code;
  };
  const Case cases[] = {
      {"true", 0}, {"exit 3", 3}, {"kill -KILL $$", -1}, {"kill -TERM $$", -1}, {"exit 255", 255}};
  for (const auto& c : cases) {
    auto r = tarv::shell::run(c.command, "/");
    ASSERT_TRUE(r.has_value()) << c.command;
    EXPECT_EQ(r->exit_code, c.exit_code) << c.command;
  }
}

TEST(ShellRunner, RunsInTheFolderWithNoInput) {
  std::string dir = tmp_dir();
  auto r = tarv::shell::run("pwd; cat; echo read-eof", dir);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->out.bytes, std::filesystem::canonical(dir).string() + "\nread-eof\n");
  std::filesystem::remove_all(dir);
}

TEST(ShellRunner, MissingFolderIsAStartFailure) {
  auto r = tarv::shell::run("true", "/nonexistent/tarv-folder");
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
}

TEST(ShellRunner, DefaultSigpipeInTheChild) {
  // The server ignores SIGPIPE; the command must not inherit that, or `yes | head` never ends.
  signal(SIGPIPE, SIG_IGN);
  auto r = tarv::shell::run("yes | head -n 2", "/");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->out.bytes, "y\ny\n");
}

TEST(ShellRunner, KeysNeverReachTheCommand) {
  const char* hidden[] = {"TARV_AUDIT_KEY",       "TARV_AUDIT_KEY_FILE", "TARV_ANCHOR_KEY",
                          "TARV_ANCHOR_KEY_FILE", "TARV_ANCHOR_PUBKEY",  "TARV_OTHER_KEYRING"};
  const char* kept[] = {"TARV_PROFILE", "TARV_WORKSPACE", "MY_KEY", "tarv_audit_key_lower"};
  for (const char* n : hidden) setenv(n, "secret-value", 1);
  for (const char* n : kept) setenv(n, "kept-value", 1);
  auto r = tarv::shell::run("env", "/");
  ASSERT_TRUE(r.has_value());
  for (const char* n : hidden) {
    EXPECT_EQ(r->out.bytes.find(std::string(n) + "="), std::string::npos) << n;
    unsetenv(n);
  }
  for (const char* n : kept) {
    EXPECT_NE(r->out.bytes.find(std::string(n) + "=kept-value"), std::string::npos) << n;
    unsetenv(n);
  }
  EXPECT_EQ(r->out.bytes.find("secret-value"), std::string::npos);
}

}  // namespace

namespace {

/// Reads the whole small file at `path`; empty when it is not there yet.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Runs `command` on a thread of its own, waits until its group is running and has
/// written its group id to `pid_file`, and returns the thread with the id.
std::pair<std::thread, pid_t> start_in_background(const std::string& command,
                                                  const std::string& pid_file,
                                                  std::optional<int>& exit_code,
                                                  const std::atomic<bool>* cancel = nullptr) {
  std::thread t([command, &exit_code, cancel] {
    auto r = tarv::shell::run(command, "/", cancel);
    if (r) exit_code = r->exit_code;
  });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (slurp(pid_file).empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {std::move(t), static_cast<pid_t>(std::atoi(slurp(pid_file).c_str()))};
}

bool group_gone(pid_t group) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(ShellRunner, EndRunningEndsEachCommandWithWhatItStarted) {
  std::string dir = tmp_dir();
  struct Case {
    const char* what;
    std::string command;
  } cases[] = {
      // A child in the background keeps the output pipe open: it must go too.
      {"ends on SIGTERM", "echo $$ > " + dir + "/a; sleep 1000 & sleep 1000"},
      // Ignores SIGTERM (and so do the commands it starts): SIGKILL after the grace.
      {"killed after the grace", "trap '' TERM; echo $$ > " + dir + "/b; sleep 1000"},
  };
  for (const auto& c : cases) {
    std::string file = dir + (std::string(c.what) == "ends on SIGTERM" ? "/a" : "/b");
    std::optional<int> exit_code;
    auto [thread, group] = start_in_background(c.command, file, exit_code);
    ASSERT_GT(group, 0) << c.what;
    EXPECT_EQ(::getpgid(group), group) << c.what;  // the shell leads a group of its own
    EXPECT_EQ(tarv::shell::running_count(), 1u) << c.what;
    auto start = std::chrono::steady_clock::now();
    tarv::shell::end_running(std::chrono::milliseconds(300));
    thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
    EXPECT_EQ(exit_code, -1) << c.what;
    EXPECT_TRUE(group_gone(group)) << c.what;
    EXPECT_EQ(tarv::shell::running_count(), 0u) << c.what;
  }
  std::filesystem::remove_all(dir);
}

// A cancelled call ends its command the same way, whatever the command started; a command
// cancelled before it starts is not started.
TEST(ShellRunner, CancelEndsTheCommandWithWhatItStarted) {
  std::string dir = tmp_dir();
  struct Case {
    const char* file;
    std::string command;
  } cases[] = {
      {"/a", "echo $$ > " + dir + "/a; sleep 1000 & sleep 1000"},
      {"/b", "trap '' TERM; echo $$ > " + dir + "/b; sleep 1000"},
  };
  for (const auto& c : cases) {
    std::atomic<bool> cancel{false};
    std::optional<int> exit_code;
    auto [thread, group] = start_in_background(c.command, dir + c.file, exit_code, &cancel);
    ASSERT_GT(group, 0) << c.command;
    auto start = std::chrono::steady_clock::now();
    cancel.store(true);
    thread.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              tarv::shell::kCancelGrace + std::chrono::seconds(2))
        << c.command;
    EXPECT_EQ(exit_code, -1) << c.command;
    EXPECT_TRUE(group_gone(group)) << c.command;
  }
  std::atomic<bool> already{true};
  auto r = tarv::shell::run("touch " + dir + "/never", "/", &already);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "execution cancelled");
  EXPECT_FALSE(std::filesystem::exists(dir + "/never"));
  std::filesystem::remove_all(dir);
}

TEST(ShellRunner, EndRunningWithNothingRunningReturnsAtOnce) {
  auto start = std::chrono::steady_clock::now();
  tarv::shell::end_running(std::chrono::seconds(2));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

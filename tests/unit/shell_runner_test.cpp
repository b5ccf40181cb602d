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
                          "TARV_ANCHOR_KEY_FILE", "TARV_ANCHOR_PUBKEY",  "TARV_OTHER_KEYRING",
                          "TARV_AUDIT_ANCHOR_URL"};
  const char* kept[] = {"TARV_PROFILE",         "TARV_WORKSPACE",     "MY_KEY",
                        "tarv_audit_key_lower", "TARV_AUDIT_ANCHORS", "TARV_AUDIT_ANCHOR_URL_NOTE"};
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

namespace {

/// A command that moves a child into a session of its own (which writes its pid to
/// `dir`/child and then runs `detached`), prints "before" once the child is there, writes
/// its group id to `dir`/group and goes on with `rest`.
std::string detaching(const std::string& dir, const std::string& detached,
                      const std::string& rest) {
  return "setsid sh -c 'echo $$ > " + dir + "/child; exec " + detached + "' & while [ ! -s " + dir +
         "/child ]; do sleep 0.01; done; echo before; echo $$ > " + dir + "/group; " + rest;
}

}  // namespace

// Once a command's group has been killed, a process it moved into a session of its own
// may keep the output pipes open, but the run returns with what the group wrote, for each
// way a group is ended and each shape of command.
TEST(ShellRunner, AKilledGroupIsNotHeldByAChildThatLeftIt) {
  struct Shape {
    const char* what;
    const char* detached;
    const char* rest;
    bool child_sleeps;
  } shapes[] = {
      {"group ends on SIGTERM", "sleep 1000", "sleep 1000", true},
      {"group ignores SIGTERM", "sleep 1000", "trap '' TERM; sleep 1000", true},
      {"behind make", "sleep 1000", "make -s -f MAKEFILE", true},
      {"detached writer never stops", "yes", "sleep 1000", false},
  };
  struct Way {
    const char* what;
    bool by_cancel;
  } ways[] = {{"cancel", true}, {"end_running", false}};
  for (const auto& way : ways) {
    for (const auto& shape : shapes) {
      std::string label = std::string(way.what) + " / " + shape.what;
      std::string dir = tmp_dir();
      std::string rest = shape.rest;
      if (auto at = rest.find("MAKEFILE"); at != std::string::npos) {
        // The recipe itself detaches the child and then runs on.
        std::string recipe = detaching(dir, shape.detached, "sleep 1000");
        std::string escaped;
        for (char c : recipe) escaped += c == '$' ? std::string("$$") : std::string(1, c);
        std::ofstream(dir + "/Makefile") << "all:\n\t@" << escaped << "\n";
        rest.replace(at, 8, dir + "/Makefile");
      }
      std::string command = rest.starts_with("make") ? rest : detaching(dir, shape.detached, rest);
      std::atomic<bool> cancel{false};
      std::optional<tarv::shell::Finished> finished;
      std::thread t([&] {
        auto r = tarv::shell::run(command, "/", &cancel);
        if (r) finished = std::move(*r);
      });
      // Whatever fails below, the command ends and the thread is joined.
      struct Joined {
        std::atomic<bool>& cancel;
        std::thread& t;
        ~Joined() {
          cancel.store(true);
          if (t.joinable()) t.join();
        }
      } joined{cancel, t};
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (slurp(dir + "/group").empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      pid_t child = static_cast<pid_t>(std::atoi(slurp(dir + "/child").c_str()));
      ASSERT_GT(child, 0) << label;
      auto start = std::chrono::steady_clock::now();
      auto grace = std::chrono::milliseconds(300);
      if (way.by_cancel) {
        cancel.store(true);
        grace = tarv::shell::kCancelGrace;
      } else {
        tarv::shell::end_running(grace);
      }
      t.join();
      auto took = std::chrono::steady_clock::now() - start;
      EXPECT_LT(took, grace + std::chrono::seconds(1)) << label;
      ASSERT_TRUE(finished.has_value()) << label;
      EXPECT_EQ(finished->exit_code, -1) << label;
      if (shape.child_sleeps) {
        EXPECT_EQ(finished->out.bytes, "before\n") << label;
      }
      EXPECT_EQ(tarv::shell::running_count(), 0u) << label;
      // A sleeping child outlives the call; a writer dies of the closed pipe.
      if (shape.child_sleeps) {
        EXPECT_EQ(::kill(child, 0), 0) << label;
      }
      ::kill(child, SIGKILL);
      std::filesystem::remove_all(dir);
    }
  }
}

// A command that exits by itself while a child it moved out of its group still holds the
// output is waited for until that child lets go, and can still be cancelled meanwhile.
TEST(ShellRunner, ACommandThatExitsWaitsForTheChildHoldingItsOutput) {
  auto start = std::chrono::steady_clock::now();
  auto r = tarv::shell::run("setsid sh -c 'sleep 1; echo late' & echo early", "/");
  ASSERT_TRUE(r.has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(r->out.bytes, "early\nlate\n");

  std::string dir = tmp_dir();
  std::atomic<bool> cancel{false};
  std::atomic<bool> returned{false};
  std::optional<tarv::shell::Finished> finished;
  std::thread t([&] {
    auto ran = tarv::shell::run(detaching(dir, "sleep 1000", "exit 0"), "/", &cancel);
    if (ran) finished = std::move(*ran);
    returned.store(true);
  });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (slurp(dir + "/group").empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_t child = static_cast<pid_t>(std::atoi(slurp(dir + "/child").c_str()));
  ASSERT_GT(child, 0);
  // The shell has long exited; the call still waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(returned.load());
  EXPECT_EQ(tarv::shell::running_count(), 1u);
  start = std::chrono::steady_clock::now();
  cancel.store(true);
  t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            tarv::shell::kCancelGrace + std::chrono::seconds(1));
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ(finished->exit_code, 0);
  EXPECT_EQ(finished->out.bytes, "before\n");
  EXPECT_EQ(::kill(child, 0), 0);  // it outlives the call
  ::kill(child, SIGKILL);
  std::filesystem::remove_all(dir);
}

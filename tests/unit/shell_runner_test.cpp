#include "shell_runner.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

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

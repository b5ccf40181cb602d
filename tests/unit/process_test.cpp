/*
 * Checks that a secret leaves the environment yet stays readable through env_text, and that
 * forbid_memory_access clears the process's dumpable flag.
 */
#include "base/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarv {
namespace {

TEST(HideEnvSecrets, TakesTheValueOutOfTheEnvironmentButKeepsItReadable) {
  ::setenv("TARV_PROCESS_TEST_KEY", "0123456789abcdef", 1);
  ::setenv("TARV_PROCESS_TEST_OTHER", "plain", 1);
  hide_env_secrets([](std::string_view name) { return name == "TARV_PROCESS_TEST_KEY"; });
  EXPECT_EQ(::getenv("TARV_PROCESS_TEST_KEY"), nullptr);
  EXPECT_EQ(env_text("TARV_PROCESS_TEST_KEY"), "0123456789abcdef");
  EXPECT_STREQ(::getenv("TARV_PROCESS_TEST_OTHER"), "plain");
  ::unsetenv("TARV_PROCESS_TEST_OTHER");
}

TEST(ForbidMemoryAccess, LeavesTheProcessNotDumpable) {
  // The flag belongs to the whole process, so a child takes the change and reports through its
  // exit code; the test runner keeps its own.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    forbid_memory_access();
    ::_exit(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace tarv

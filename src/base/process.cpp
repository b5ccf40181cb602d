#include "base/process.h"

#include <fenk_common/utf8.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace tarv {
namespace {
std::vector<std::string> g_args;

// The values that `hide_env_secrets` took out of the environment, by name.
struct HiddenEnv {
  std::mutex mu;
  std::map<std::string, std::string, std::less<>> values;
};

HiddenEnv& hidden_env() {
  static HiddenEnv h;
  return h;
}

}  // namespace

void set_process_args(int argc, char** argv) {
  g_args.clear();
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (!fenk_common::is_valid_utf8(arg)) {
      std::fprintf(stderr, "tarv: fatal: argument %d is not valid UTF-8\n", i);
      exit_process(101);
    }
    g_args.push_back(std::move(arg));
  }
}

const std::vector<std::string>& process_args() { return g_args; }

void exit_process(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

std::optional<std::string> env_text(const char* name) {
  std::string s;
  {
    HiddenEnv& h = hidden_env();
    std::lock_guard lock(h.mu);
    if (auto it = h.values.find(std::string_view(name)); it != h.values.end()) {
      s = it->second;
    } else {
      const char* v = std::getenv(name);
      if (v == nullptr) return std::nullopt;
      s = v;
    }
  }
  if (!fenk_common::is_valid_utf8(s)) return std::nullopt;
  return s;
}

void hide_env_secrets(const std::function<bool(std::string_view)>& is_secret) {
  HiddenEnv& h = hidden_env();
  std::lock_guard lock(h.mu);
  std::vector<std::string> names;
  for (char** p = environ; p != nullptr && *p != nullptr; ++p) {
    char* eq = std::strchr(*p, '=');
    if (eq == nullptr) continue;
    std::string name(*p, eq);
    if (!is_secret(name)) continue;
    // The first entry of a name is the one `getenv` reads.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      h.values.insert_or_assign(name, std::string(eq + 1));
      names.push_back(std::move(name));
    }
    // /proc/<pid>/environ shows the block the process started with, whatever the
    // environment holds later: the bytes themselves must go, in every entry of the name.
    ::explicit_bzero(eq + 1, std::strlen(eq + 1));
  }
  for (const std::string& name : names) ::unsetenv(name.c_str());
}

void forbid_memory_access() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

}  // namespace tarv

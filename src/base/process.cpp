#include "base/process.h"

#include <fenk_common/utf8.h>

#include <cstdio>
#include <cstdlib>

namespace tarv {
namespace {
std::vector<std::string> g_args;
}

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
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string s = v;
  if (!fenk_common::is_valid_utf8(s)) return std::nullopt;
  return s;
}

}  // namespace tarv

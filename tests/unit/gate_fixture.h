#pragma once
// What the hook gate's tests share: a home folder of the test's own for the length of a
// test, and a gate that protects the files `init` writes for a project and that home.

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "hook/hook_gate.h"

namespace tarv::testing {

/// Points HOME at `home` while it lives; the earlier value (or its absence) comes back.
class HomeOverride {
 public:
  explicit HomeOverride(const std::filesystem::path& home) {
    if (const char* value = std::getenv("HOME")) saved_ = value;
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeOverride() {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  HomeOverride(const HomeOverride&) = delete;
  HomeOverride& operator=(const HomeOverride&) = delete;

 private:
  std::optional<std::string> saved_;
};

/// A gate in `mode` for the project `ws`, holding proc.exec, that protects the project's
/// `.tarv.json`, the harness settings under `.claude` and the user configuration under
/// `home`.
inline hook::HookGate gate_for_project(hook::Mode mode, const std::filesystem::path& ws,
                                       const std::filesystem::path& home) {
  using hook::ProtectedFile;
  hook::HookGate g{
      *Workspace::create(ws), EgressPolicy({}), {Capability::ProcExec}, mode, false, {}};
  auto bases = ProtectedFile::naming_bases(home, std::nullopt);
  for (const std::filesystem::path& f :
       {ws / ".tarv.json", ws / ".claude" / "settings.json", ws / ".claude" / "settings.local.json",
        home / ".config" / "tarv" / "config.json"}) {
    g.protected_files.push_back(ProtectedFile::describe(f, ws, bases));
  }
  return g;
}

}  // namespace tarv::testing

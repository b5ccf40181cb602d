#pragma once
// A fresh private directory per test, removed afterwards.

#include <unistd.h>

#include <filesystem>
#include <string>

namespace tarv::testing {

/// A temporary directory that lives as long as the object.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarv-unit-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace tarv::testing

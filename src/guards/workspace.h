#pragma once
// Workspace containment: keeps file access inside one folder, the canonical workspace
// root. Paths are checked (lexically, then against symbolic links) and then opened with
// a confined open that resolves them beneath the root's directory descriptor, so a link
// swapped in after the check still cannot lead outside.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/unique_fd.h"

namespace tarv {

/// A refusal or failure of file access; `message()` is the text the caller sees.
struct FsError {
  enum class Kind { Denied, Io, TooLarge, NotUtf8 };

  Kind kind;
  std::string text;        // Denied and Io
  std::uint64_t size = 0;  // TooLarge
  std::uint64_t max = 0;   // TooLarge

  static FsError denied(std::string text) { return {Kind::Denied, std::move(text)}; }
  static FsError io(std::string text) { return {Kind::Io, std::move(text)}; }
  static FsError too_large(std::uint64_t size, std::uint64_t max) {
    return {Kind::TooLarge, {}, size, max};
  }
  static FsError not_utf8() { return {Kind::NotUtf8, {}}; }

  /// "denied (workspace containment): {}", "io error: {}", "file too large: {} bytes
  /// (max {})" or "file is not valid UTF-8".
  std::string message() const;
};

/// The workspace root, canonical and absolute, with a directory descriptor held on it
/// for confined opens. Read-only; copies share the descriptor; safe to use from any
/// thread without a lock.
class Workspace {
 public:
  /// Canonicalises `root` through the operating system (every link, "." and ".."
  /// resolved) and opens it; the system's error when it does not exist or cannot be
  /// resolved.
  static std::expected<Workspace, std::error_code> create(const std::filesystem::path& root);

  /// The canonical absolute root (the shell's working folder, the prefix every path
  /// must stay under).
  const std::filesystem::path& root() const { return root_; }

  /// Joins a relative path text lexically under the root ("." and empty components
  /// skipped, ".." cancelling the component before it). Touches no file. Refuses
  /// absolute paths, ".." above the root, and texts holding a NUL byte.
  std::expected<std::filesystem::path, FsError> resolve(std::string_view path) const;

  /// Refuses a path whose nearest existing ancestor, with every link followed, lies
  /// outside the root (or cannot be verified). `caller` is the caller's own text, used in
  /// the refusal.
  std::expected<void, FsError> guard_symlink(const std::filesystem::path& path,
                                             std::string_view caller) const;

  /// For the hook gate: an absolute text is taken as it is, a relative one under the
  /// root; then `guard_symlink`.
  std::expected<void, FsError> check(std::string_view path) const;

  /// The same workspace with `files` (absolute) fenced off: the file tools may neither
  /// read nor write them, nor anything beneath their names, whatever path, link or hard
  /// link leads there. They are refused as escaping the workspace, as they are no part of
  /// it.
  Workspace with_fenced(const std::vector<std::filesystem::path>& files) const;

  /// Refuses a path that `resolve` returned when it names a fenced file or lies beneath
  /// one, itself or through links (checked again on the opened file by the confined
  /// opens).
  std::expected<void, FsError> guard_fenced(const std::filesystem::path& path,
                                            std::string_view caller) const;
  /// The refusal of a fenced path, ending in the caller's own text.
  static FsError fenced_refusal(std::string_view caller);

  // Confined access. Each takes a path that `resolve` returned (lexically under the
  // root) and the caller's text, and resolves the path beneath the root's descriptor at
  // the moment of access: links are followed only while they stay inside the root, so
  // one swapped in after `guard_symlink` is refused with "path resolves outside the
  // workspace (symlink): {}". Other failures are `Io` with the system's description.

  /// Opens an existing file for reading, non-blocking (a FIFO opens at once); the caller
  /// checks the file's type and clears O_NONBLOCK before reading.
  std::expected<UniqueFd, FsError> open_for_read(const std::filesystem::path& path,
                                                 std::string_view caller) const;
  /// Opens a file for writing, non-blocking like `open_for_read`, creating it (mode 0666
  /// less the umask) or truncating it (a regular file, once it is known not to be
  /// fenced).
  /// Its parent folder must exist (see `create_parent_dirs`).
  std::expected<UniqueFd, FsError> open_for_write(const std::filesystem::path& path,
                                                  std::string_view caller) const;
  /// Creates the parent folder of `path` and every missing ancestor (mode 0777 less the
  /// umask), each beneath the root.
  std::expected<void, FsError> create_parent_dirs(const std::filesystem::path& path,
                                                  std::string_view caller) const;

 private:
  struct Fenced {
    std::filesystem::path path;  // as given, made lexically normal
    std::filesystem::path real;  // with the links that existed when fenced resolved
  };

  Workspace(std::filesystem::path root, std::shared_ptr<const UniqueFd> fd)
      : root_(std::move(root)), root_fd_(std::move(fd)) {}

  // Whether the open file is one of the fenced files or lies beneath one.
  bool is_fenced(int fd) const;

  std::expected<UniqueFd, FsError> open_confined(const std::filesystem::path& path,
                                                 std::string_view caller, int flags,
                                                 mode_t mode) const;

  std::filesystem::path root_;
  std::shared_ptr<const UniqueFd> root_fd_;
  std::shared_ptr<const std::vector<Fenced>> fenced_;
};

}  // namespace tarv

/*
 * Keeps file access inside one root folder in two stages: path texts are checked first, then
 * opened from a descriptor held on the root. A relative text goes through resolve, which works on
 * the text alone; guard_symlink and guard_fenced then test the resulting path against what is on
 * disk. The opens do not rely on those answers: open_confined tests the path again, resolves its
 * components beneath the root and asks is_fenced about the descriptor it got. When the parent
 * folder is missing, create_parent_dirs has to run before open_for_write.
 */
#include "guards/workspace.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "guards/confined_open.h"

namespace tarv {
namespace {

// The components of a path text as the walk sees them: empty and "." pieces dropped,
// ".." kept.
std::vector<std::string> components_of(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  // The end of the text counts as a slash, so the last piece is taken too and i then becomes size
  // + 1, which ends the loop. "/a//./b/../c" gives a, b, "..", c.
  while (i <= text.size()) {
    size_t slash = text.find('/', i);
    if (slash == std::string_view::npos) slash = text.size();
    std::string_view part = text.substr(i, slash - i);
    if (!part.empty() && part != ".") out.emplace_back(part);
    i = slash + 1;
  }
  return out;
}

// The first `count` components as a path; an absolute path of none is the root "/".
std::string joined(const std::vector<std::string>& parts, size_t count, bool absolute) {
  if (absolute && count == 0) return std::string(1, '/');
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    // Parts a and b give "/a/b" when absolute and "a/b" when not; a relative path of no parts
    // stays empty, which guard_symlink tests for.
    if (absolute || i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  return out;
}

// Compares text by whole components: under "/ws" come "/ws" and "/ws/a" but not "/ws2", whose next
// character is no slash. The root "/" needs its own case because it already ends in the slash
// looked for. ".." is not interpreted, so callers must deal with it themselves.
bool lies_under(std::string_view path, std::string_view root) {
  if (root == "/") return path.starts_with('/');
  return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

std::string system_text(int err) { return std::strerror(err); }

// The format text arrives as a parameter, so fmt cannot check it at compile time and needs
// runtime(). The caller's text is only an argument, so braces in it are printed as they are.
FsError denied(std::string_view format_text, std::string_view caller) {
  return FsError::denied(fmt::format(fmt::runtime(format_text), caller));
}

}  // namespace

std::string FsError::message() const {
  switch (kind) {
    case Kind::Denied:
      return "denied (workspace containment): " + text;
    case Kind::Io:
      return "io error: " + text;
    case Kind::TooLarge:
      return fmt::format("file too large: {} bytes (max {})", size, max);
    case Kind::NotUtf8:
      return "file is not valid UTF-8";
  }
  return {};
}

std::expected<Workspace, std::error_code> Workspace::create(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(root, ec);
  if (ec) return std::unexpected(ec);
  // O_PATH gives a handle that serves as a starting point for lookups without needing read
  // permission on the folder; O_CLOEXEC keeps it out of programs started later.
  int fd = ::open(canonical.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return Workspace(std::move(canonical), std::make_shared<const UniqueFd>(fd));
}

std::expected<std::filesystem::path, FsError> Workspace::resolve(std::string_view path) const {
  if (path.starts_with('/'))
    return std::unexpected(denied("absolute paths are not allowed: {}", path));
  // A NUL byte would cut the path short at the system call, so the file opened would
  // not be the one checked.
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(denied("invalid path: {}", path));
  // Used as a stack: "a/./b/../c" pushes a and b, pops b and pushes c, giving root/a/c.
  // "a/../../b" is refused at the second "..", when the stack is empty. An empty text gives the
  // root itself.
  std::vector<std::string_view> kept;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(i, slash - i);
    i = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (kept.empty()) return std::unexpected(denied("path escapes the workspace: {}", path));
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::filesystem::path out = root_;
  for (std::string_view part : kept) out /= part;
  return out;
}

std::expected<void, FsError> Workspace::guard_symlink(const std::filesystem::path& path,
                                                      std::string_view caller) const {
  const std::string& text = path.native();
  bool absolute = text.starts_with('/');
  std::vector<std::string> parts = components_of(text);

  // Walk up to the nearest ancestor that exists (the path itself when it does).
  size_t count = parts.size();
  // With only /ws/a on disk, /ws/a/new/f is shortened twice and stops at /ws/a. lstat rather than
  // stat makes a dangling link count as existing, so realpath fails on it below and the path is
  // refused, instead of the link being passed over for its parent.
  while (true) {
    std::string candidate = joined(parts, count, absolute);
    struct stat st {};
    if (!candidate.empty() && ::lstat(candidate.c_str(), &st) == 0) break;
    // Reached with a relative path of which nothing exists, since "/" ends the walk for an
    // absolute one. Stopping here also keeps the unsigned count from wrapping below zero.
    if (count == 0) {
      return std::unexpected(denied("cannot resolve path within the workspace: {}", caller));
    }
    --count;
  }
  // realpath sees only the part that exists, so a ".." after it would go unverified: in
  // /ws/new/../../etc with new missing, the prefix /ws passes while the rest climbs out. Such
  // texts can come from check, which does not normalise them.
  for (size_t k = count; k < parts.size(); ++k) {
    if (parts[k] == "..") {
      return std::unexpected(denied("cannot resolve path within the workspace: {}", caller));
    }
  }

  std::string found = joined(parts, count, absolute);
  // With a null buffer realpath allocates the result, which has to be freed here; it is copied
  // first so that no later return has to free it.
  char* real = ::realpath(found.c_str(), nullptr);
  if (real == nullptr) {
    return std::unexpected(
        denied("cannot verify path stays within the workspace (broken symlink?): {}", caller));
  }
  std::string canonical(real);
  std::free(real);
  if (!lies_under(canonical, root_.native())) {
    return std::unexpected(denied("path resolves outside the workspace (symlink): {}", caller));
  }
  return {};
}

std::expected<void, FsError> Workspace::check(std::string_view path) const {
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(denied("invalid path: {}", path));
  std::filesystem::path p = path.starts_with('/') ? std::filesystem::path(path) : root_ / path;
  return guard_symlink(p, path);
}

Workspace Workspace::with_fenced(const std::vector<std::filesystem::path>& files) const {
  // Builds a new list from the old one plus the additions, so copies of the workspace that share
  // the old list are unaffected.
  auto fenced = std::make_shared<std::vector<Fenced>>(fenced_ ? *fenced_ : std::vector<Fenced>{});
  for (const std::filesystem::path& file : files) {
    if (file.empty()) continue;  // would fence every absolute path
    std::error_code ec;
    // Resolves the part of the path that exists and keeps the rest, so a file can be fenced before
    // it is created.
    std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
    fenced->push_back({file.lexically_normal(), ec ? file.lexically_normal() : real});
  }
  Workspace out = *this;
  out.fenced_ = std::move(fenced);
  return out;
}

std::expected<void, FsError> Workspace::guard_fenced(const std::filesystem::path& path,
                                                     std::string_view caller) const {
  if (!fenced_ || fenced_->empty()) return {};
  // The path is compared both as written and with links resolved, against both forms of each
  // fenced entry, so a link on either side is seen through. If resolving fails, the written form
  // stands in for the resolved one.
  std::filesystem::path lexical = path.lexically_normal();
  std::error_code ec;
  std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
  if (ec) real = lexical;
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  for (const Fenced& f : *fenced_) {
    // Beneath a fenced name too: a folder planted there would stand where the trail's own
    // file must go.
    bool same = lies_under(lexical.native(), f.path.native()) ||
                lies_under(lexical.native(), f.real.native()) ||
                lies_under(real.native(), f.path.native()) ||
                lies_under(real.native(), f.real.native());
    struct stat fst {};
    // A hard link has an unrelated name, so only the device and inode pair shows that it is the
    // same file. Both names must exist for that comparison.
    if (!same && exists && ::stat(f.path.c_str(), &fst) == 0) {
      same = fst.st_dev == st.st_dev && fst.st_ino == st.st_ino;
    }
    if (same) return std::unexpected(fenced_refusal(caller));
  }
  return {};
}

// Uses the same wording as the refusal of a ".." above the root in resolve.
FsError Workspace::fenced_refusal(std::string_view caller) {
  return denied("path escapes the workspace: {}", caller);
}

bool Workspace::is_fenced(int fd) const {
  if (!fenced_ || fenced_->empty()) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  // Where the file was reached, as the kernel resolved it at the open.
  std::error_code ec;
  // The name is needed besides the inode: a file beneath a fenced name has an inode of its own. If
  // this link cannot be read, only the inode comparison remains.
  std::filesystem::path where =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  for (const Fenced& f : *fenced_) {
    struct stat fst {};
    if (::stat(f.path.c_str(), &fst) == 0 && fst.st_dev == st.st_dev && fst.st_ino == st.st_ino) {
      return true;
    }
    if (!ec && (lies_under(where.native(), f.path.native()) ||
                lies_under(where.native(), f.real.native()))) {
      return true;
    }
  }
  return false;
}

std::expected<UniqueFd, FsError> Workspace::open_confined(const std::filesystem::path& path,
                                                          std::string_view caller, int flags,
                                                          mode_t mode) const {
  const std::string& text = path.native();
  if (!lies_under(text, root_.native())) {
    return std::unexpected(denied("path escapes the workspace: {}", caller));
  }
  // Cuts the root off the front: "/ws/a/b" under "/ws" leaves "/a/b", so the parts are a and b,
  // relative to the root's descriptor.
  std::vector<std::string> parts =
      components_of(root_.native() == "/" ? std::string_view(text)
                                          : std::string_view(text).substr(root_.native().size()));
  // The prefix test above is textual and lets "/ws/../etc" through, so ".." is refused here.
  for (const std::string& part : parts) {
    if (part == "..") return std::unexpected(denied("path escapes the workspace: {}", caller));
  }
  auto fd = confined::open_beneath(root_fd_->get(), root_.native(), parts, flags, mode);
  if (fd) {
    // A link or a hard link made since the path was checked still reaches no fenced file.
    if (is_fenced(fd->get())) return std::unexpected(fenced_refusal(caller));
    return std::move(*fd);
  }
  // EXDEV is taken as the sign that resolution would have left the root, so it becomes a
  // containment refusal rather than an I/O error.
  if (fd.error() == EXDEV) {
    return std::unexpected(denied("path resolves outside the workspace (symlink): {}", caller));
  }
  return std::unexpected(FsError::io(system_text(fd.error())));
}

std::expected<UniqueFd, FsError> Workspace::open_for_read(const std::filesystem::path& path,
                                                          std::string_view caller) const {
  // Non-blocking, so that opening a FIFO never waits for a writer; callers check the
  // file's type before they read.
  return open_confined(path, caller, O_RDONLY | O_NOCTTY | O_NONBLOCK, 0);
}

std::expected<UniqueFd, FsError> Workspace::open_for_write(const std::filesystem::path& path,
                                                           std::string_view caller) const {
  // Truncated only once the opened file is known not to be fenced off.
  auto fd = open_confined(path, caller, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK, 0666);
  if (!fd) return fd;
  struct stat st {};
  // Opening without O_TRUNC leaves the content intact until open_confined has done its fence
  // check. Only regular files are cut, as ftruncate fails on a FIFO.
  if (::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd->get(), 0) != 0) {
    return std::unexpected(FsError::io(system_text(errno)));
  }
  return fd;
}

std::expected<void, FsError> Workspace::create_parent_dirs(const std::filesystem::path& path,
                                                           std::string_view caller) const {
  std::filesystem::path parent = path.parent_path();
  const std::string& text = parent.native();
  if (!lies_under(text, root_.native())) {
    return std::unexpected(denied("path escapes the workspace: {}", caller));
  }
  std::vector<std::string> parts =
      components_of(root_.native() == "/" ? std::string_view(text)
                                          : std::string_view(text).substr(root_.native().size()));
  // Open each ancestor beneath the root in turn; create the missing ones inside the
  // folder reached just before, never following a link at the new name.
  UniqueFd previous;
  // For /ws/a/b/f the prefixes are a, then a/b. If b is missing, it is made through the descriptor
  // of a kept from the round before. A file directly in the root has no parts and nothing is
  // created.
  for (size_t k = 1; k <= parts.size(); ++k) {
    std::span<const std::string> prefix(parts.data(), k);
    auto dir =
        confined::open_beneath(root_fd_->get(), root_.native(), prefix, O_PATH | O_DIRECTORY, 0);
    if (!dir && dir.error() == ENOENT) {
      int parent_fd = previous ? previous.get() : root_fd_->get();
      // EEXIST is no failure: something else may have made the name since the open. mkdirat
      // returns no descriptor, so the open below both fetches one and decides whether the name is
      // a folder inside the root.
      if (::mkdirat(parent_fd, parts[k - 1].c_str(), 0777) != 0 && errno != EEXIST) {
        return std::unexpected(FsError::io(system_text(errno)));
      }
      dir =
          confined::open_beneath(root_fd_->get(), root_.native(), prefix, O_PATH | O_DIRECTORY, 0);
    }
    if (!dir) {
      if (dir.error() == EXDEV) {
        return std::unexpected(denied("path resolves outside the workspace (symlink): {}", caller));
      }
      return std::unexpected(FsError::io(system_text(dir.error())));
    }
    previous = std::move(*dir);
  }
  return {};
}

}  // namespace tarv

/*
 * Reads and replaces the files that `init` sets up and prints a line for each action.
 * InitIo::write_file compares a file's present bytes with the wanted ones and passes on to put,
 * which in a real run calls replace_file; a caller that works out the content itself, such as
 * merge_claude_settings, uses read_existing and put directly. Failures come back as InitError
 * values, and `wrote` is set only after a replacement has succeeded.
 */
#include "hook/init_io.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/unique_fd.h"

namespace tarv {

namespace fs = std::filesystem;

namespace {

// The failure of a file operation: what was attempted, the system's reason and its number.
std::unexpected<InitError> os_failure(const std::string& what, int err) {
  return std::unexpected(InitError{fmt::format("{}: {}", what, std::strerror(err)), err});
}

// Follows a symbolic link at the path (settings kept in a dotfiles repository are often
// linked), so the replacement lands in the real file instead of replacing the link.
fs::path write_target(const fs::path& path) {
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    fs::path real = fs::weakly_canonical(path, ec);
    if (!ec) return real;
  }
  return path;
}

// Writes the content to a fresh file beside the target and renames it over the target,
// so a reader sees the old file or the new one, never a part.
std::expected<void, InitError> replace_file(const fs::path& path, std::string_view content) {
  fs::path target = write_target(path);
  // A bare file name has no parent, so there is no folder to create.
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      return std::unexpected(InitError{
          fmt::format("cannot create {}: {}", target.parent_path().string(), ec.message()),
          ec.value()});
    }
  }
  mode_t mode = 0644;
  struct stat st {};
  // An existing file keeps its permission bits: the mask drops the file type, so 0100600 gives
  // 0600. A new file gets 0644.
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  fs::path temp = target;
  temp += fmt::format(".tarv-{}.tmp", ::getpid());
  // O_EXCL refuses a name that is already taken, and 0600 keeps the content private until the
  // final mode is set. A failure here returns before `fail` exists, so a file this call did not
  // create is not removed.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return os_failure(fmt::format("cannot write {}", path.string()), errno);
  // Takes the error number as an argument so that it is captured before unlink can change errno.
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    return os_failure(fmt::format("cannot write {}", path.string()), err);
  };
  std::string_view rest = content;
  while (!rest.empty()) {
    ssize_t n = ::write(fd.get(), rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // A write may accept only part: if 4 of 10 bytes went out, the loop goes on with the other 6.
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // The data is flushed before the rename, so that a crash does not leave the target's name on
  // content that never reached the disk.
  if (::fchmod(fd.get(), mode) < 0 || ::fsync(fd.get()) < 0) return fail(errno);
  // release gives up ownership so the descriptor is not closed twice; a close error still stops
  // the rename.
  if (::close(fd.release()) < 0) return fail(errno);
  if (::rename(temp.c_str(), target.c_str()) < 0) return fail(errno);
  return {};
}

}  // namespace

std::expected<std::optional<std::string>, InitError> read_existing(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    // Only a missing file counts as none. An empty file gives an empty text, and a directory opens
    // but fails at the read.
    if (errno == ENOENT) return std::optional<std::string>();
    return os_failure(fmt::format("cannot read {}", path.string()), errno);
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(fmt::format("cannot read {}", path.string()), errno);
    }
    text.append(buf, static_cast<size_t>(n));
  }
  return std::optional<std::string>(std::move(text));
}

void InitIo::report(std::string_view action, const fs::path& path, std::string_view note) const {
  std::string line = fmt::format("  {:<13} {}", action, path.string());
  if (!note.empty()) line += fmt::format("  {}", note);
  line += '\n';
  std::fputs(line.c_str(), stdout);
}

std::expected<void, InitError> InitIo::put(const fs::path& path, std::string_view content,
                                           std::string_view action, std::string_view note) {
  // Returns before any file operation, so a dry run cannot show that a write would fail, and
  // `wrote` stays unchanged.
  if (dry_run) {
    report(action == "created" ? "would create" : "would update", path, note);
    return {};
  }
  if (auto written = replace_file(path, content); !written) return written;
  wrote = true;
  report(action, path, note);
  return {};
}

std::expected<void, InitError> InitIo::write_file(const fs::path& path, std::string_view content,
                                                  bool force) {
  auto existing = read_existing(path);
  if (!existing) return std::unexpected(existing.error());
  if (!*existing) return put(path, content, "created");
  // Tested before `force`, so an identical file is not rewritten even when forced.
  if (**existing == content) {
    report("exists", path, "(identical)");
    return {};
  }
  if (force) return put(path, content, "updated");
  report("skip", path, "(exists & differs — re-run with --force to overwrite)");
  return {};
}

}  // namespace tarv

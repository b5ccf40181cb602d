#include "base/output_file.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "audit/digest.h"
#include "base/unique_fd.h"

namespace tarv {
namespace {

std::unexpected<std::string> failed(const std::string& path, int err) {
  return std::unexpected(fmt::format("{}: {}", path, std::strerror(err)));
}

// errno of the first failed write, 0 when every byte went out.
int write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

std::expected<void, std::string> replace_file(const std::string& path, std::string_view content) {
  auto rnd = os_random_bytes(6);
  std::string tmp =
      fmt::format("{}.tmp-{}-{}", path, ::getpid(), rnd ? hex_lower(*rnd) : std::string("x"));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return failed(path, errno);
  int err = write_all(fd, content);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return failed(path, err);
  }
  return {};
}

namespace {

// Whether `path` names what standard output already is (/dev/stdout, /proc/self/fd/1 or
// a link to either).
bool is_standard_output(const std::string& path) {
  struct stat named {
  }, out{};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
         named.st_dev == out.st_dev && named.st_ino == out.st_ino;
}

// A regular file behind a link is made durable like a replaced one; a pipe or a device
// has nothing to sync.
int sync_if_regular(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd) != 0) return errno;
  return 0;
}

std::expected<void, std::string> write_through(const std::string& path, std::string_view content) {
  if (is_standard_output(path)) {
    // Written through the descriptor the shell gave us, not opened again: opening would
    // truncate a file that `>>` meant to append to.
    if (int err = write_all(STDOUT_FILENO, content); err != 0) return failed(path, err);
    if (int err = sync_if_regular(STDOUT_FILENO); err != 0) return failed(path, err);
    return {};
  }
  // O_NOCTTY: writing to a terminal device must not make it our controlling terminal.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd) return failed(path, errno);
  if (int err = write_all(fd.get(), content); err != 0) return failed(path, err);
  if (int err = sync_if_regular(fd.get()); err != 0) return failed(path, err);
  if (::close(fd.release()) != 0) return failed(path, errno);
  return {};
}

}  // namespace

std::expected<void, std::string> write_output_file(const std::string& path,
                                                   std::string_view content) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return failed(path, errno);
    return replace_file(path, content);
  }
  if (S_ISREG(st.st_mode)) return replace_file(path, content);
  return write_through(path, content);
}

}  // namespace tarv

#include "server/file_access.h"

#include <fcntl.h>
#include <fenk_common/utf8.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace tarv::files {
namespace {

FsError io_error(int err) { return FsError::io(std::system_category().message(err)); }

/// The descriptor's file must be a regular file; the confined open used O_NONBLOCK so
/// that reaching this check never waits on a FIFO's other end. Blocking mode is restored
/// for the transfer.
std::expected<struct stat, FsError> regular_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(io_error(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(FsError::io("not a regular file"));
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::unexpected(io_error(errno));
  }
  return st;
}

std::expected<std::filesystem::path, FsError> checked(const Workspace& ws, std::string_view path) {
  auto resolved = ws.resolve(path);
  if (!resolved) return std::unexpected(resolved.error());
  if (auto guarded = ws.guard_symlink(*resolved, path); !guarded) {
    return std::unexpected(guarded.error());
  }
  if (auto fenced = ws.guard_fenced(*resolved, path); !fenced)
    return std::unexpected(fenced.error());
  return resolved;
}

}  // namespace

std::expected<std::string, FsError> read_text(const Workspace& ws, std::string_view path) {
  auto resolved = checked(ws, path);
  if (!resolved) return std::unexpected(resolved.error());
  auto fd = ws.open_for_read(*resolved, path);
  if (!fd) return std::unexpected(fd.error());
  auto st = regular_file(fd->get());
  if (!st) return std::unexpected(st.error());
  auto size = static_cast<std::uint64_t>(st->st_size);
  if (size > kMaxReadBytes) return std::unexpected(FsError::too_large(size, kMaxReadBytes));

  // The buffer is sized from fstat, with one byte to spare so that a file that grew since
  // is noticed; it grows only then, and never past one byte beyond the limit, so a file
  // that keeps growing is caught without pulling all of it into memory.
  std::string content;
  content.resize(static_cast<size_t>(size) + 1);
  size_t got = 0;
  for (;;) {
    if (got == content.size()) {
      if (content.size() > kMaxReadBytes) break;
      content.resize(std::min<size_t>(content.size() * 2, kMaxReadBytes + 1));
    }
    ssize_t n = ::read(fd->get(), content.data() + got, content.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(io_error(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got > kMaxReadBytes) {
    return std::unexpected(FsError::too_large(std::max<std::uint64_t>(size, got), kMaxReadBytes));
  }
  content.resize(got);
  if (!fenk_common::is_valid_utf8(content)) return std::unexpected(FsError::not_utf8());
  return content;
}

std::expected<void, FsError> write_text(const Workspace& ws, std::string_view path,
                                        std::string_view content) {
  auto resolved = checked(ws, path);
  if (!resolved) return std::unexpected(resolved.error());
  if (auto made = ws.create_parent_dirs(*resolved, path); !made) {
    return std::unexpected(made.error());
  }
  auto fd = ws.open_for_write(*resolved, path);
  if (!fd) return std::unexpected(fd.error());
  if (auto st = regular_file(fd->get()); !st) return std::unexpected(st.error());
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd->get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(io_error(errno));
    done += static_cast<size_t>(n);
  }
  if (::close(fd->release()) != 0) return std::unexpected(io_error(errno));
  return {};
}

}  // namespace tarv::files

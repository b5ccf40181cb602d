#include "guards/confined_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace tarv::confined {
namespace {

constexpr int kMaxLinks = 40;

void push_front_split(std::deque<std::string>& pending, std::string_view target) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= target.size()) {
    size_t slash = target.find('/', i);
    if (slash == std::string_view::npos) slash = target.size();
    std::string_view part = target.substr(i, slash - i);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    i = slash + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

int retry_eintr_openat(int dir, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(dir, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Reads the target of the link that `link_fd` (opened with O_PATH | O_NOFOLLOW) refers
// to: the very link that was examined, not whatever has the name now.
std::expected<std::string, int> read_link(int link_fd) {
  std::string buf(256, '\0');
  while (true) {
    ssize_t n = ::readlinkat(link_fd, "", buf.data(), buf.size());
    if (n < 0) return std::unexpected(errno);
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    if (buf.size() >= 65536) return std::unexpected(ENAMETOOLONG);
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

std::expected<UniqueFd, int> open_walk(int root_fd, std::string_view root_path,
                                       std::span<const std::string> components, int flags,
                                       mode_t mode) {
  std::deque<std::string> pending(components.begin(), components.end());
  std::vector<UniqueFd> stack;  // folders below the root, innermost last
  auto current = [&] { return stack.empty() ? root_fd : stack.back().get(); };
  int links = 0;

  while (!pending.empty()) {
    std::string name = std::move(pending.front());
    pending.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (stack.empty()) return std::unexpected(EXDEV);
      stack.pop_back();
      continue;
    }
    bool last = pending.empty();

    UniqueFd node(retry_eintr_openat(current(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
    int open_error = node ? 0 : errno;
    struct stat st {};
    if (node && ::fstat(node.get(), &st) != 0) return std::unexpected(errno);

    if (node && S_ISLNK(st.st_mode)) {
      if (++links > kMaxLinks) return std::unexpected(ELOOP);
      auto target = read_link(node.get());
      if (!target) return std::unexpected(target.error());
      if (target->starts_with('/')) {
        std::string_view t = *target;
        bool under =
            root_path == "/" || (t.starts_with(root_path) &&
                                 (t.size() == root_path.size() || t[root_path.size()] == '/'));
        if (!under) return std::unexpected(EXDEV);
        stack.clear();
        push_front_split(pending, root_path == "/" ? t : t.substr(root_path.size()));
      } else {
        push_front_split(pending, *target);
      }
      if (pending.empty()) pending.emplace_back(".");  // a link to the root itself
      continue;
    }

    if (!last) {
      if (!node) return std::unexpected(open_error);
      if (!S_ISDIR(st.st_mode)) return std::unexpected(ENOTDIR);
      stack.push_back(std::move(node));
      continue;
    }

    // The final component: open it for real, never through a link. A link swapped in
    // since it was examined gives ELOOP; examine it again (bounded by the link count).
    int fd = retry_eintr_openat(current(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != ELOOP) return std::unexpected(errno);
    if (++links > kMaxLinks) return std::unexpected(ELOOP);
    pending.push_front(std::move(name));
  }

  // The path named a folder reached through "." or a link (or the root itself).
  int fd = retry_eintr_openat(current(), ".", flags | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(errno);
  return UniqueFd(fd);
}

std::expected<UniqueFd, int> open_beneath(int root_fd, std::string_view root_path,
                                          std::span<const std::string> components, int flags,
                                          mode_t mode) {
  std::string rel(components.empty() ? 1 : 0, '.');
  for (const std::string& c : components) {
    if (!rel.empty()) rel.push_back('/');
    rel.append(c);
  }

  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < 3; ++attempt) {
    long fd = ::syscall(SYS_openat2, root_fd, rel.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    if (errno == EINTR || errno == EAGAIN) continue;  // EAGAIN: a concurrent rename
    break;
  }
  switch (errno) {
    case ENOSYS:  // kernel before 5.6
    case EPERM:   // some seccomp filters refuse unknown system calls this way
    case EXDEV:   // an absolute link, which the walk resolves when it stays inside
    case EAGAIN:
    case EINTR:
      return open_walk(root_fd, root_path, components, flags, mode);
    default:
      return std::unexpected(errno);
  }
}

}  // namespace tarv::confined

// The anchor file: append-only, private to its owner from the first byte, one anchor a line.
#include <fcntl.h>
#include <fenk_common/text.h>
#include <fenk_common/utf8.h>
#include <fmt/core.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "audit/anchor.h"
#include "base/file_text.h"

namespace tarv::anchor {
namespace {

audit::Error os_error(std::string_view what, const std::string& path) {
  // The system's "Is a directory" reads as a fault of the program; a folder standing at the
  // anchor file's name is the operator's to remove, so it is named as such.
  std::string why = errno == EISDIR ? "it is a folder, not a file" : std::strerror(errno);
  return audit::Error{fmt::format("{} anchor file {}: {}", what, path, why), ""};
}

class FileHold : public NotaryHold {
 public:
  explicit FileHold(int fd) : fd_(fd) {}
  ~FileHold() override { ::close(fd_); }  // closing releases the lock

 private:
  int fd_;
};

}  // namespace

audit::Result<void> FileNotary::append_line(std::string_view line) {
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(os_error("cannot open", path_));
  struct stat st {};
  bool have_size = ::fstat(fd, &st) == 0;
  std::string data(line);
  data += '\n';
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      auto err = os_error("cannot write", path_);
      // A torn line would make every later verification fail: take it back.
      if (have_size) (void)::ftruncate(fd, st.st_size);
      ::close(fd);
      return std::unexpected(err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (have_size) (void)::fchmod(fd, 0600);
  ::close(fd);
  return {};
}

audit::Result<std::vector<std::string>> FileNotary::lines() {
  auto read = read_whole_file(path_);
  if (!read && read.error() == ENOENT) return std::vector<std::string>{};
  if (!read) {
    errno = read.error();
    return std::unexpected(os_error("cannot read", path_));
  }
  const std::string& text = *read;
  if (!fenk_common::is_valid_utf8(text)) {
    return std::unexpected(
        audit::Error{fmt::format("cannot read anchor file {}: not valid UTF-8", path_), ""});
  }
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    bool last = end == std::string::npos;
    std::string_view l(text.data() + start, (last ? text.size() : end) - start);
    if (!last && l.ends_with('\r')) l.remove_suffix(1);
    if (!fenk_common::trim_white_space(l).empty()) out.emplace_back(l);
    if (last) break;
    start = end + 1;
  }
  return out;
}

audit::Result<std::unique_ptr<NotaryHold>> FileNotary::hold() {
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(os_error("cannot open", path_));
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      auto err = os_error("cannot lock", path_);
      ::close(fd);
      return std::unexpected(err);
    }
  }
  return std::unique_ptr<NotaryHold>(new FileHold(fd));
}

}  // namespace tarv::anchor

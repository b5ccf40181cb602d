#include "guards/approval.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/unique_fd.h"
#include "fenk_common/quote.h"
#include "fenk_common/text.h"
#include "fenk_common/utf8.h"

namespace tarv {
namespace {

// Concurrent requests (HTTP modes) share the one terminal; one dialogue at a time keeps
// each prompt next to its own answer.
std::mutex tty_dialogue;

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a prompt that cannot be shown does not stop the dialogue
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// One line up to and including the line feed, or up to the end of input.
std::expected<std::string, int> read_line(int fd) {
  std::string line;
  char c;
  while (true) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    if (n == 0) return line;
    line.push_back(c);
    if (c == '\n') return line;
  }
}

}  // namespace

Preapproved::Preapproved(std::span<const std::string> commands) {
  for (const std::string& c : commands) {
    std::string_view t = fenk_common::trim_white_space(c);
    if (!t.empty()) commands_.emplace(t);
  }
}

std::expected<void, std::string> Preapproved::review(const ApprovalRequest& request) {
  if (commands_.contains(std::string(fenk_common::trim_white_space(request.command)))) return {};
  return std::unexpected(std::string("command is not on the pre-approved list"));
}

std::expected<void, std::string> TtyApprover::review(const ApprovalRequest& request) {
  std::lock_guard lock(tty_dialogue);
  UniqueFd out(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!out) return std::unexpected(fmt::format("no tty for approval: {}", std::strerror(errno)));
  UniqueFd in(::fcntl(out.get(), F_DUPFD_CLOEXEC, 0));
  if (!in) return std::unexpected(fmt::format("tty unavailable: {}", std::strerror(errno)));

  write_all(out.get(), fmt::format("\n[tarv] approve {} ?\n    {}\n    [y/N]: \n", request.tool,
                                   fenk_common::quoted(request.command)));
  auto line = read_line(in.get());
  if (!line || !fenk_common::is_valid_utf8(*line)) {
    return std::unexpected(std::string("failed to read approval"));
  }
  std::string answer = fenk_common::ascii_lower(fenk_common::trim_white_space(*line));
  if (answer == "y" || answer == "yes") return {};
  return std::unexpected(std::string("operator declined"));
}

std::expected<void, std::string> DenyByDefault::review(const ApprovalRequest&) {
  return std::unexpected(
      std::string("no approver configured — shell stays off until HITL is set up"));
}

}  // namespace tarv

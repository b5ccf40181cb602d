#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "fenk_common/utf8.h"
#include "fenk_mcp/stdio_transport.h"

namespace fenk_mcp {
namespace {

// One end of the byte stream. Pipes and sockets are driven by the runtime's reactor;
// regular files, terminals and devices cannot be (epoll refuses files, and switching a
// terminal to non-blocking mode would leak into the user's shell), so those are read
// and written with plain system calls, which on them do not wait long.
class Fd {
 public:
  Fd(boost::asio::any_io_executor executor, int fd) : fd_(fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
      boost::system::error_code ec;
      saved_flags_ = ::fcntl(fd, F_GETFL);
      async_.emplace(executor);
      async_->assign(fd, ec);
      if (ec) async_.reset();
    }
  }
  ~Fd() {
    // The descriptor belongs to the process (or the caller), not to us: hand it back in
    // the blocking mode it came in, since other processes may share it.
    if (async_) {
      async_->release();
      if (saved_flags_ >= 0) ::fcntl(fd_, F_SETFL, saved_flags_);
    }
  }

  // Reads some bytes; 0 at end of input. errno-style message on failure.
  boost::asio::awaitable<std::expected<std::size_t, std::string>> read_some(char* buf,
                                                                            std::size_t n) {
    if (async_) {
      boost::system::error_code ec;
      std::size_t got = co_await async_->async_read_some(
          boost::asio::buffer(buf, n), boost::asio::redirect_error(boost::asio::use_awaitable, ec));
      if (ec == boost::asio::error::eof) co_return 0;
      if (ec) co_return std::unexpected(ec.message());
      co_return got;
    }
    for (;;) {
      ssize_t got = ::read(fd_, buf, n);
      if (got >= 0) co_return static_cast<std::size_t>(got);
      if (errno == EINTR) continue;
      co_return std::unexpected(std::string(std::strerror(errno)));
    }
  }

  // Writes all bytes, or fails.
  boost::asio::awaitable<std::expected<void, std::string>> write_all(std::string_view data) {
    if (async_) {
      boost::system::error_code ec;
      co_await boost::asio::async_write(
          *async_, boost::asio::buffer(data.data(), data.size()),
          boost::asio::redirect_error(boost::asio::use_awaitable, ec));
      if (ec) co_return std::unexpected(ec.message());
      co_return std::expected<void, std::string>{};
    }
    while (!data.empty()) {
      ssize_t put = ::write(fd_, data.data(), data.size());
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) co_return std::unexpected(std::string(std::strerror(errno)));
      if (put == 0) co_return std::unexpected(std::string("failed to write whole buffer"));
      data.remove_prefix(static_cast<std::size_t>(put));
    }
    co_return std::expected<void, std::string>{};
  }

  // Writes go straight to the descriptor; a flush only has to catch a descriptor whose
  // data cannot be handed on (a full device, for example), which fsync would not report
  // for pipes either, so there is nothing to do but succeed.
  std::expected<void, std::string> flush() { return {}; }

 private:
  int fd_;
  int saved_flags_ = -1;
  std::optional<boost::asio::posix::stream_descriptor> async_;
};

constexpr std::size_t kReadBuffer = 8192;
constexpr std::size_t kLineCapacity = 4096;

}  // namespace

struct StdioTransport::Io {
  Io(boost::asio::any_io_executor executor, int in, int out)
      : input(executor, in), output(executor, out) {
    line.reserve(kLineCapacity);
    pending.reserve(kReadBuffer);
  }
  Fd input;
  Fd output;
  std::string pending;  // bytes read but not yet consumed
  std::string line;
  bool closed = false;
};

StdioTransport::StdioTransport(std::unique_ptr<Io> io) : io_(std::move(io)) {}
StdioTransport::~StdioTransport() = default;

std::unique_ptr<StdioTransport> StdioTransport::from_process(
    boost::asio::any_io_executor executor) {
  return from_descriptors(std::move(executor), STDIN_FILENO, STDOUT_FILENO);
}

std::unique_ptr<StdioTransport> StdioTransport::from_descriptors(
    boost::asio::any_io_executor executor, int input_fd, int output_fd) {
  return std::unique_ptr<StdioTransport>(
      new StdioTransport(std::make_unique<Io>(std::move(executor), input_fd, output_fd)));
}

boost::asio::awaitable<RecvResult> StdioTransport::recv() {
  Io& io = *io_;
  if (io.closed) co_return std::optional<Frame>{};
  for (;;) {
    // One line, up to and including its line feed or the end of input.
    io.line.clear();
    bool ended = false;
    for (;;) {
      auto nl = io.pending.find('\n');
      if (nl != std::string::npos) {
        io.line.append(io.pending, 0, nl + 1);
        io.pending.erase(0, nl + 1);
        break;
      }
      io.line += io.pending;
      io.pending.clear();
      char buf[kReadBuffer];
      auto got = co_await io.input.read_some(buf, sizeof buf);
      if (!got) co_return std::unexpected(RecvFault::transport("read_line: " + got.error()));
      if (*got == 0) {
        ended = true;
        break;
      }
      io.pending.append(buf, *got);
    }
    if (ended && io.line.empty()) {
      io.closed = true;
      co_return std::optional<Frame>{};
    }
    if (!fenk_common::is_valid_utf8(io.line)) {
      co_return std::unexpected(
          RecvFault::transport("read_line: stream did not contain valid UTF-8"));
    }
    while (!io.line.empty() && (io.line.back() == '\n' || io.line.back() == '\r')) {
      io.line.pop_back();
    }
    if (io.line.empty()) {
      if (ended) {
        io.closed = true;
        co_return std::optional<Frame>{};
      }
      continue;  // a blank line
    }
    auto frame = parse_incoming(io.line);
    if (!frame) co_return std::unexpected(RecvFault::from(std::move(frame.error())));
    co_return std::optional<Frame>(std::move(*frame));
  }
}

boost::asio::awaitable<SendResult> StdioTransport::send(Frame frame) {
  // No test of `closed`: the answers to what was read before the end of input still go
  // out, while the output is open.
  Io& io = *io_;
  std::string text = Frame::serialise(frame);
  text += '\n';
  auto written = co_await io.output.write_all(text);
  if (!written) co_return std::unexpected(McpWireError::transport("write_all: " + written.error()));
  auto flushed = io.output.flush();
  if (!flushed) co_return std::unexpected(McpWireError::transport("flush: " + flushed.error()));
  co_return SendResult{};
}

}  // namespace fenk_mcp

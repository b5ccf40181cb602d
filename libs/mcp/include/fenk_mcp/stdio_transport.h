#pragma once
// MCP over the process's standard input and output: one frame per line.

#include <boost/asio/any_io_executor.hpp>
#include <memory>

#include "fenk_mcp/transport.h"

namespace fenk_mcp {

/// Reads frames as lines from standard input and writes each frame as one line to
/// standard output, flushed at once. Blank lines are skipped; a line that is not valid
/// UTF-8 is a read failure. Once end of input has been seen, `recv` yields none; `send`
/// writes on while the output takes it. The two directions share no state, so a `recv`
/// may wait while a `send` runs. No principal.
class StdioTransport final : public Transport {
 public:
  /// A transport over the process's standard input and output; it cannot fail.
  static std::unique_ptr<StdioTransport> from_process(boost::asio::any_io_executor executor);
  /// A transport over two given descriptors, which it does not close (tests use pipes).
  static std::unique_ptr<StdioTransport> from_descriptors(boost::asio::any_io_executor executor,
                                                          int input_fd, int output_fd);
  ~StdioTransport() override;

  boost::asio::awaitable<RecvResult> recv() override;
  boost::asio::awaitable<SendResult> send(Frame frame) override;
  /// True: the end of standard input leaves standard output open.
  bool reads_after_input_ends() const override { return true; }

 private:
  struct Io;
  explicit StdioTransport(std::unique_ptr<Io> io);
  std::unique_ptr<Io> io_;
};

}  // namespace fenk_mcp

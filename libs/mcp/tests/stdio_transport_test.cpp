/*
 * Tests the line transport on real descriptors, both directions. Input is prepared as a pipe or a
 * regular file, read frame by frame until the end or a channel failure, and noted as text for
 * comparison. Output goes to a pipe that the test reads back, or to one whose reader is gone. The
 * transport works on descriptors that the tests open and close themselves, so it has to be
 * finished with them before they are closed.
 */
#include "fenk_mcp/stdio_transport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace fenk_mcp {
namespace {

using testing::run_sync;

// Standard input as a pipe (driven by the reactor) or a regular file (plain reads).
enum class Source { Pipe, File };

// Returns a descriptor that yields the given bytes and then the end of input. The caller has to
// close it.
int input_fd(const std::string& bytes, Source source) {
  if (source == Source::Pipe) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Nobody reads yet, so the input must fit into the pipe's buffer or this write would block for
    // good. The longest case is a little over 20000 bytes.
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    return fds[0];
  }
  // The flush moves the bytes from the stdio buffer into the file. The duplicate keeps the unnamed
  // file alive after fclose, but shares its offset, which stands at the end after writing; hence
  // the seek back to the start.
  FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fflush(f);
  int fd = ::dup(::fileno(f));
  std::fclose(f);
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Everything recv yields until it yields none or a channel failure, written as text.
std::vector<std::string> receive_all(const std::string& input, Source source) {
  boost::asio::io_context io;
  int in = input_fd(input, source);
  int out = ::open("/dev/null", O_WRONLY);
  auto transport = StdioTransport::from_descriptors(io.get_executor(), in, out);
  std::vector<std::string> seen;
  // The lambda captures by reference and its coroutine uses those captures after each suspension.
  // This holds because io.run() finishes before the lambda and the locals go out of scope.
  auto task = [&]() -> boost::asio::awaitable<void> {
    for (;;) {
      auto got = co_await transport->recv();
      // Two kinds of fault come through here: a bad line is noted and reading goes on with the
      // next, while a failure of the channel itself ends the loop.
      if (!got) {
        seen.push_back("fault: " + got.error().error.display());
        if (got.error().is_transport()) break;
        continue;
      }
      if (!*got) {
        seen.push_back("end");
        // Once closed, it stays closed.
        auto again = co_await transport->recv();
        if (again && !*again) seen.push_back("end");
        // The output stays usable: answers to what was read before the end still go out.
        Frame frame = Frame::result(std::int64_t{1}, nullptr);
        auto sent = co_await transport->send(std::move(frame));
        seen.push_back(sent ? "sent" : "send: " + sent.error().display());
        break;
      }
      seen.push_back(Frame::serialise(**got));
    }
  };
  boost::asio::co_spawn(io, task(), boost::asio::detached);
  io.run();
  ::close(in);
  ::close(out);
  return seen;
}

// A line with nothing but line ends is skipped, but one of three spaces is a malformed frame. The
// last line counts even without a newline. Invalid UTF-8 is a channel failure, so the good ping
// after it is not delivered and no "end" follows.
TEST(StdioTransport, ReadsLines) {
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string ping_out = R"({"id":1,"jsonrpc":"2.0","method":"ping","params":null})";
  struct Case {
    std::string input;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {"end", "end", "sent"}},
      {"\n\r\n\r\n" + ping + "\r\n\n" + ping + "\n", {ping_out, ping_out, "end", "end", "sent"}},
      {ping, {ping_out, "end", "end", "sent"}},
      {ping + "\r\r\n", {ping_out, "end", "end", "sent"}},
      {"   \n" + ping + "\n", {"fault: malformed frame", ping_out, "end", "end", "sent"}},
      {R"({"jsonrpc":"2.0","method":"x"})"
       "\n",
       {R"(fault: unknown method: "x")", "end", "end", "sent"}},
      {"\xff\n" + ping + "\n", {"fault: transport: read_line: stream did not contain valid UTF-8"}},
      // A long line crosses many reads of the buffer.
      {R"({"jsonrpc":"2.0","id":2,"method":"ping","params":")" + std::string(20000, 'a') + "\"}\n",
       {R"({"id":2,"jsonrpc":"2.0","method":"ping","params":")" + std::string(20000, 'a') + "\"}",
        "end", "end", "sent"}},
  };
  // Both kinds of input must give identical results, although they are read in different ways. The
  // message is cut to 60 characters because of the long case.
  for (auto source : {Source::Pipe, Source::File}) {
    for (const auto& c : cases) {
      EXPECT_EQ(receive_all(c.input, source), c.expected) << c.input.substr(0, 60);
    }
  }
}

TEST(StdioTransport, WritesOneFlushedLinePerFrame) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int in = ::open("/dev/null", O_RDONLY);
  boost::asio::io_context io;
  auto transport = StdioTransport::from_descriptors(io.get_executor(), in, fds[1]);
  // Sends in sequence and gives back the first failure, so one result stands for both frames.
  auto send_two = [&]() -> boost::asio::awaitable<SendResult> {
    Frame first = Frame::result(std::string("a"), nlohmann::json::object());
    auto one = co_await transport->send(std::move(first));
    if (!one) co_return one;
    Frame second = Notification{McpMethod::NotificationsMessage, nullptr};
    co_return co_await transport->send(std::move(second));
  };
  auto sent = run_sync(io, send_two());
  ASSERT_TRUE(sent.has_value());
  // The descriptor is handed back in the blocking mode it came in.
  transport.reset();
  // The flag belongs to the open file and not to the transport, so a leftover non-blocking mode
  // would affect whoever uses the descriptor next. The transport has to be destroyed before the
  // check, as that is when the mode is restored.
  EXPECT_EQ(::fcntl(fds[1], F_GETFL) & O_NONBLOCK, 0);
  ::close(fds[1]);
  std::string written(256, '\0');
  // Both lines are already in the pipe and together shorter than 256 bytes, so a single read gets
  // them; the resize then cuts the string to what was read.
  written.resize(static_cast<std::size_t>(::read(fds[0], written.data(), written.size())));
  EXPECT_EQ(written,
            "{\"id\":\"a\",\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/message\",\"params\":null}\n");
  ::close(fds[0]);
  ::close(in);
}

TEST(StdioTransport, WriteToAClosedPipeIsAnError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // With the reader gone, the write would raise SIGPIPE and end the test program; ignored, it
  // comes back as an error that the transport can report.
  std::signal(SIGPIPE, SIG_IGN);
  int in = ::open("/dev/null", O_RDONLY);
  boost::asio::io_context io;
  auto transport = StdioTransport::from_descriptors(io.get_executor(), in, fds[1]);
  auto send = [&]() -> boost::asio::awaitable<SendResult> {
    Frame frame = Frame::result(std::int64_t{1}, nullptr);
    co_return co_await transport->send(std::move(frame));
  };
  auto sent = run_sync(io, send());
  ASSERT_FALSE(sent.has_value());
  // Only the prefix is compared, because the rest of the text comes from the system's error and
  // may differ between platforms.
  EXPECT_TRUE(sent.error().display().starts_with("transport: write_all: "))
      << sent.error().display();
  ::close(fds[1]);
  ::close(in);
}

}  // namespace
}  // namespace fenk_mcp

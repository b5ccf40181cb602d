#pragma once
// A blocking HTTP/1.1 client over a raw socket, so the transport tests see exactly the
// bytes a server writes, with no client library in between.

#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fenk_mcp::testing {

struct RawResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  ///< names in lower case
  std::string body;                            ///< whole body (not for streams)
  bool has(const std::string& name) const { return headers.contains(name); }
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// One connection to 127.0.0.1:port.
class RawConn {
 public:
  explicit RawConn(std::uint16_t port) : sock_(io_) {
    sock_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  }

  void send(const std::string& text) { boost::asio::write(sock_, boost::asio::buffer(text)); }

  /// Sends one request; adds Host (unless `headers` name one) and, when there is a body,
  /// Content-Length.
  void request(const std::string& method, const std::string& target, const HeaderList& headers = {},
               const std::string& body = "", bool with_length = true) {
    std::string text = method + " " + target + " HTTP/1.1\r\n";
    bool has_host = false;
    for (const auto& [n, v] : headers) has_host = has_host || n == "host" || n == "Host";
    if (!has_host) text += "Host: 127.0.0.1\r\n";
    for (const auto& [n, v] : headers) text += n + ": " + v + "\r\n";
    if (with_length && (!body.empty() || method == "POST")) {
      text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    text += "\r\n";
    text += body;
    send(text);
  }

  /// Reads a status line and headers.
  RawResponse read_head() {
    RawResponse r;
    std::string line = read_line();
    r.status = std::stoi(line.substr(9, 3));
    for (;;) {
      line = read_line();
      if (line.empty()) break;
      auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      r.headers[name] = value;
    }
    return r;
  }

  /// Reads a whole response (Content-Length or chunked body).
  RawResponse read_response() {
    RawResponse r = read_head();
    if (r.headers.contains("content-length")) {
      r.body = read_exact(std::stoul(r.headers["content-length"]));
    } else if (r.headers["transfer-encoding"] == "chunked") {
      while (auto chunk = read_chunk()) r.body += *chunk;
    }
    return r;
  }

  /// Sends a request and reads its response.
  RawResponse roundtrip(const std::string& method, const std::string& target,
                        const HeaderList& headers = {}, const std::string& body = "") {
    request(method, target, headers, body);
    return read_response();
  }

  /// The next chunk of a chunked body; none at its end.
  std::optional<std::string> read_chunk() {
    std::size_t size = std::stoul(read_line(), nullptr, 16);
    if (size == 0) {
      read_line();
      return std::nullopt;
    }
    std::string data = read_exact(size);
    read_line();
    return data;
  }

  /// True when the server has closed the connection (reads until then).
  bool closed_by_server() {
    boost::system::error_code ec;
    char c;
    if (!buf_.empty()) return false;
    sock_.read_some(boost::asio::buffer(&c, 1), ec);
    return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
  }

  /// True when the server has not closed the connection within `wait` (nothing it sent
  /// meanwhile is lost).
  bool still_open(std::chrono::milliseconds wait) {
    pollfd p{sock_.native_handle(), POLLIN, 0};
    if (!buf_.empty() || ::poll(&p, 1, static_cast<int>(wait.count())) == 0) return true;
    char tmp[65536];
    ssize_t n = ::recv(sock_.native_handle(), tmp, sizeof tmp, MSG_DONTWAIT);
    if (n > 0) buf_.append(tmp, static_cast<std::size_t>(n));
    return n > 0;
  }

  void close() {
    boost::system::error_code ec;
    sock_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    sock_.close(ec);
  }

 private:
  void fill() {
    char tmp[65536];
    std::size_t n = sock_.read_some(boost::asio::buffer(tmp));
    buf_.append(tmp, n);
  }
  std::string read_line() {
    for (;;) {
      auto pos = buf_.find("\r\n");
      if (pos != std::string::npos) {
        std::string line = buf_.substr(0, pos);
        buf_.erase(0, pos + 2);
        return line;
      }
      fill();
    }
  }
  std::string read_exact(std::size_t n) {
    while (buf_.size() < n) fill();
    std::string out = buf_.substr(0, n);
    buf_.erase(0, n);
    return out;
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket sock_;
  std::string buf_;
};

}  // namespace fenk_mcp::testing

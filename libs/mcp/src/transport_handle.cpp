#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "fenk_mcp/transport.h"

namespace fenk_mcp {

// An asynchronous mutex, safe across the runtime's threads: a channel with room for one
// token. Locking puts the token in (and waits while it is taken); unlocking takes it out.
struct TransportHandle::Lock {
  explicit Lock(boost::asio::any_io_executor executor) : tokens(std::move(executor), 1) {}
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> tokens;

  boost::asio::awaitable<void> acquire() {
    co_await tokens.async_send(boost::system::error_code{}, boost::asio::use_awaitable);
  }
  void release() {
    tokens.try_receive([](boost::system::error_code) {});
  }
};

namespace {

// Releases the lock however the operation that held it ends.
template <class L>
class Held {
 public:
  explicit Held(L& lock) : lock_(lock) {}
  ~Held() { lock_.release(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  L& lock_;
};

}  // namespace

TransportHandle::TransportHandle(boost::asio::any_io_executor executor,
                                 std::unique_ptr<Transport> transport)
    : recv_lock_(std::make_unique<Lock>(executor)),
      send_lock_(std::make_unique<Lock>(std::move(executor))),
      transport_(std::move(transport)) {}

TransportHandle::~TransportHandle() = default;

boost::asio::awaitable<RecvResult> TransportHandle::recv() {
  co_await recv_lock_->acquire();
  Held held(*recv_lock_);
  co_return co_await transport_->recv();
}

boost::asio::awaitable<SendResult> TransportHandle::send(Frame frame) {
  co_await send_lock_->acquire();
  Held held(*send_lock_);
  co_return co_await transport_->send(std::move(frame));
}

boost::asio::awaitable<std::optional<Principal>> TransportHandle::principal() {
  co_await send_lock_->acquire();
  Held held(*send_lock_);
  co_return transport_->principal();
}

}  // namespace fenk_mcp

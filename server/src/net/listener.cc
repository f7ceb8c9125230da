/*
 * Keeps a single accept or retry wait pending and passes accepted sockets to start_connection.
 * Call listen before start; stop ends the loop by closing the acceptor and cancelling the timer.
 * Pending handlers hold a shared pointer, so the object must be owned by one and outlives its last
 * wait.
 */
#include "net/listener.h"

#include "app/log.h"
#include "net/connection.h"

namespace peer::net {

using tcp = boost::asio::ip::tcp;

namespace {
// With no descriptor left, the pending connection stays queued and accepting again at once spins.
constexpr std::chrono::milliseconds kOutOfDescriptorsPause{100};
}  // namespace

Listener::Listener(boost::asio::io_context& io, app::Context& context, const service::Handlers& handlers)
    : acceptor_(io), retry_(io), context_(context), handlers_(handlers) {}

void Listener::listen(const std::string& address, std::uint16_t port) {
  const tcp::endpoint endpoint(boost::asio::ip::make_address(address), port);
  acceptor_.open(endpoint.protocol());
  // Takes effect only if set before bind; it lets a restarted server take its port again while old
  // connections linger.
  acceptor_.set_option(boost::asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen(boost::asio::socket_base::max_listen_connections);
}

void Listener::start() { accept(); }

void Listener::stop() {
  boost::system::error_code ec;
  acceptor_.close(ec);
  retry_.cancel();
}

void Listener::accept() {
  acceptor_.async_accept([self = shared_from_this()](boost::system::error_code ec, tcp::socket socket) {
    if (ec) {
      // Closing the acceptor in stop completes the pending accept this way.
      if (ec == boost::asio::error::operation_aborted) return;
      if (ec == boost::asio::error::no_descriptors ||
          ec == boost::system::errc::too_many_files_open_in_system) {
        app::log_line("accept paused: " + ec.message());
        self->retry_.expires_after(kOutOfDescriptorsPause);
        self->retry_.async_wait([self](boost::system::error_code wait) {
          // A cancelled timer reports an error, so stop also ends a pause.
          if (!wait) self->accept();
        });
        return;
      }
    } else {
      // A failure here is ignored and the connection starts anyway.
      socket.set_option(tcp::no_delay(true), ec);
      start_connection(std::move(socket), self->context_, self->handlers_);
    }
    self->accept();
  });
}

}  // namespace peer::net

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "app/context.h"
#include "service/dispatch.h"

namespace peer::net {

// Accepts connections on one address and port and starts a connection for each.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(boost::asio::io_context& io, app::Context& context, const service::Handlers& handlers);
  // Binds and listens; throws boost::system::system_error when the address cannot be used.
  void listen(const std::string& address, std::uint16_t port);
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  void start();
  void stop();

 private:
  void accept();

  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_;
  app::Context& context_;
  const service::Handlers& handlers_;
};

}  // namespace peer::net

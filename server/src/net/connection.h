#pragma once

#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "app/context.h"
#include "service/dispatch.h"

// One accepted socket: the HTTP request (the WebSocket upgrade on "/ws-dirpc", or a control request),
// the text authentication, then the Tavix session.
namespace peer::net {

void start_connection(boost::asio::ip::tcp::socket socket, app::Context& context,
                      const service::Handlers& handlers);

}  // namespace peer::net

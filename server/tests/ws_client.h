#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/context.h"
#include "net/listener.h"
#include "service/dispatch.h"
#include "tavix/frame.h"

// A peer running on its own thread on a free loopback port, and a blocking client for it.
namespace peer::testing {

class TestServer {
 public:
  explicit TestServer(bool control = true, app::ConnectionLimits limits = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  std::uint16_t port() const { return port_; }
  // POST /control/<action>; returns the HTTP status and the JSON reply.
  std::pair<int, nlohmann::json> control(const std::string& action,
                                         const nlohmann::json& body = nlohmann::json::object());
  // The same with the request's content type and Origin as given (an empty one is not sent).
  std::pair<int, nlohmann::json> control_as(const std::string& action, const nlohmann::json& body,
                                            const std::string& content_type, const std::string& origin);
  std::int64_t now_ms();

  app::Context context;

 private:
  boost::asio::io_context io_;
  boost::asio::thread_pool workers_{2};  // joined before the I/O context goes
  service::Handlers handlers_;
  std::shared_ptr<net::Listener> listener_;
  std::thread thread_;
  std::uint16_t port_ = 0;
};

struct Message {
  bool text = false;
  std::vector<std::uint8_t> bytes;
  std::string as_text() const { return std::string(bytes.begin(), bytes.end()); }
};

class Client {
 public:
  // Connects and upgrades; throws boost::system::system_error when the peer refuses.
  explicit Client(std::uint16_t port);
  void send_text(const std::string& text);
  void send_binary(const std::vector<std::uint8_t>& bytes);
  // The next message, or nothing when the socket closed.
  std::optional<Message> read();
  // Logs in with a counter taken from the given time; returns the reply.
  std::string login(const std::string& user, const std::string& password, std::int64_t now_ms);
  // Sends the Hello for the test service and returns the HelloAck document.
  nlohmann::json hello(const app::Context& context);
  // One request; returns the frames up to and including its Response or Error.
  tavix::FrameHeader call(std::uint32_t route, std::uint64_t request, const std::vector<std::uint8_t>& body,
                          std::vector<std::uint8_t>& reply);
  void send_frame(tavix::FrameKind kind, std::uint32_t route, std::uint64_t request, std::uint64_t resource,
                  const std::vector<std::uint8_t>& body = {});
  bool read_frame(tavix::FrameHeader& header, std::vector<std::uint8_t>& body);
  void close();
  // Shuts the socket down at once; safe from another thread while this one is blocked in a write.
  void abort();

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
};

}  // namespace peer::testing

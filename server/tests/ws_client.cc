/*
 * Lets tests talk to a real peer over loopback TCP inside one process. The server half fills a
 * context, starts a listener and runs its I/O on a separate thread, while control requests go to
 * it over plain HTTP. The client half blocks the calling thread: a login goes out as a text
 * message, then Hello and requests as binary frames. Its reads report a lost connection as a
 * missing result and not as an exception.
 */
#include "ws_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/http.hpp>

#include "auth/text_auth.h"
#include "service/infrastructure.h"
#include "test_catalog.h"

namespace peer::testing {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;
using nlohmann::json;

// The context and the handlers are filled before the thread starts, since from then on the I/O
// thread uses them too.
TestServer::TestServer(bool control, app::ConnectionLimits limits) {
  context.limits = limits;
  context.catalog = make_test_catalog();
  load_demo(context);
  context.control_enabled = control;
  context.run_background = [this](std::function<void()> job) { boost::asio::post(workers_, std::move(job)); };
  service::add_infrastructure_handlers(handlers_);
  listener_ = std::make_shared<net::Listener>(io_, context, handlers_);
  // Port 0 lets the system pick a free port, so the real number can be read just after this call.
  listener_->listen("127.0.0.1", 0);
  port_ = listener_->port();
  // Started before the thread, because run() returns at once when the I/O context has no work.
  listener_->start();
  thread_ = std::thread([this] { io_.run(); });
}

TestServer::~TestServer() {
  // Makes run() return even with connections still open. The join must follow, as destroying a
  // thread that is still joinable ends the process.
  io_.stop();
  thread_.join();
}

std::pair<int, json> TestServer::control(const std::string& action, const json& body) {
  return control_as(action, body, "application/json", "");
}

// Uses its own connection and I/O context for each call, so it doesn't disturb open clients.
// Connection and HTTP errors throw; an HTTP error status is returned like any other.
std::pair<int, json> TestServer::control_as(const std::string& action, const json& body,
                                            const std::string& content_type, const std::string& origin) {
  boost::asio::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port_));
  http::request<http::string_body> request(http::verb::post, "/control/" + action, 11);
  request.set(http::field::host, "127.0.0.1");
  if (!content_type.empty()) request.set(http::field::content_type, content_type);
  if (!origin.empty()) request.set(http::field::origin, origin);
  request.body() = body.dump();
  // Sets the Content-Length from the body, so it has to come after the body is assigned.
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  // Parsing without exceptions turns a reply that isn't JSON into a discarded value, so the caller
  // can still check the status.
  const json reply = json::parse(response.body(), nullptr, false);
  return {static_cast<int>(response.result_int()), reply};
}

// Asks the peer for its time, so a login can use the peer's clock and not the test's. It throws
// when the reply has no nowMs, so the control endpoint must be enabled.
std::int64_t TestServer::now_ms() { return control("state").second["nowMs"].get<std::int64_t>(); }

Client::Client(std::uint16_t port) : ws_(io_) {
  beast::get_lowest_layer(ws_).connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
  ws_.handshake("127.0.0.1", "/ws-dirpc");
  beast::get_lowest_layer(ws_).expires_never();
  // 8 << 20 is 8 MiB; a longer message makes read() return nothing.
  ws_.read_message_max(8 << 20);
}

void Client::send_text(const std::string& text) {
  // The message kind stays set on the stream, so both send methods set it anew.
  ws_.text(true);
  ws_.write(boost::asio::buffer(text));
}

void Client::send_binary(const std::vector<std::uint8_t>& bytes) {
  ws_.binary(true);
  ws_.write(boost::asio::buffer(bytes));
}

std::optional<Message> Client::read() {
  beast::flat_buffer buffer;
  beast::error_code ec;
  beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(10));
  ws_.read(buffer, ec);
  // Any read error ends up here, not just an orderly close.
  if (ec) return std::nullopt;
  const auto data = buffer.cdata();
  const auto* p = static_cast<const std::uint8_t*>(data.data());
  return Message{ws_.got_text(), std::vector<std::uint8_t>(p, p + data.size())};
}

std::string Client::login(const std::string& user, const std::string& password, std::int64_t now_ms) {
  // The integer division gives all times within one span of kHourMs the same counter.
  send_text(
      auth::make_message(static_cast<std::uint64_t>(now_ms / auth::kHourMs), auth::sha256(password), user));
  const auto reply = read();
  return reply ? reply->as_text() : std::string("<closed>");
}

// The first frame read must be the HelloAck; another kind or a closed socket gives a null JSON. So
// call it before anything else can make the peer send frames.
json Client::hello(const app::Context& context) {
  const json manifest = {{"protocolMajor", 2},
                         {"protocolMinor", 0},
                         {"serializationRevision", context.catalog->serialization_revision},
                         {"serviceName", context.catalog->service_name},
                         {"fingerprint", context.catalog->fingerprint},
                         {"endpoints", json::object()}};
  const std::string text = manifest.dump();
  send_frame(tavix::FrameKind::hello, 0, 0, 0, std::vector<std::uint8_t>(text.begin(), text.end()));
  tavix::FrameHeader header;
  std::vector<std::uint8_t> body;
  if (!read_frame(header, body) || header.kind != tavix::FrameKind::hello_ack) return nullptr;
  return json::parse(body.begin(), body.end());
}

void Client::send_frame(tavix::FrameKind kind, std::uint32_t route, std::uint64_t request,
                        std::uint64_t resource, const std::vector<std::uint8_t>& body) {
  tavix::FrameHeader h;
  h.kind = kind;
  h.route = route;
  h.request = request;
  h.resource = resource;
  send_binary(tavix::encode_frame(h, body));
}

bool Client::read_frame(tavix::FrameHeader& header, std::vector<std::uint8_t>& body) {
  const auto m = read();
  // A text message counts as a failure, just like a closed socket or a malformed frame. The
  // outputs then keep their old contents.
  if (!m || m->text) return false;
  tavix::Frame frame;
  tavix::FrameError error;
  if (!tavix::parse_frame(m->bytes, 1u << 30, frame, error)) return false;
  header = frame.header;
  body.assign(frame.body.begin(), frame.body.end());
  return true;
}

tavix::FrameHeader Client::call(std::uint32_t route, std::uint64_t request,
                                const std::vector<std::uint8_t>& body, std::vector<std::uint8_t>& reply) {
  send_frame(tavix::FrameKind::request, route, request, 0, body);
  tavix::FrameHeader header;
  // Frames of other requests, and other kinds of frame for this one, are read and dropped, so a
  // later read_frame() can't see them.
  while (read_frame(header, reply)) {
    if (header.request == request &&
        (header.kind == tavix::FrameKind::response || header.kind == tavix::FrameKind::error)) {
      return header;
    }
  }
  // Reached when no further frame can be read. The reply may then hold the body of a dropped
  // frame, so check the header before using it.
  return tavix::FrameHeader{};
}

void Client::close() {
  beast::error_code ec;
  // Waits for the peer's side of the closing handshake. The error is ignored, so closing a
  // connection that is already gone doesn't throw.
  ws_.close(beast::websocket::close_code::normal, ec);
}

void Client::abort() {
  beast::error_code ec;
  // Works on the TCP socket below the WebSocket layer, so no close frame is sent and the peer sees
  // the connection break off.
  beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
}

}  // namespace peer::testing

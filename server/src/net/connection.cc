/*
 * Serves one accepted socket from its first HTTP request to its end. The request is read in two
 * steps and then either answered as plain HTTP, for control and files, or upgraded to a WebSocket.
 * There the first message must authenticate; after that, binary messages go to a Tavix session,
 * whose output comes back through callbacks into one queue. The queue writes one message at a
 * time, pauses reading when too much is waiting, and holds back a close until it is empty. Pending
 * socket operations keep the connection alive, and it is destroyed when the last one ends.
 */
#include "net/connection.h"

#include <array>
#include <deque>
#include <optional>
#include <variant>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "app/log.h"
#include "auth/text_auth.h"
#include "net/control.h"
#include "net/file_service.h"
#include "store/users.h"
#include "tavix/server_session.h"

namespace peer::net {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

namespace {

constexpr const char* kPath = "/ws-dirpc";
constexpr std::size_t kReadSlack = 65536;
constexpr std::uint64_t kMaximumHttpBody = 1 << 20;
// A socket that sends no complete HTTP request in this time is closed.
constexpr std::chrono::seconds kRequestTimeout{30};
// How long the rest of a refused upload is read and dropped after its answer.
constexpr std::chrono::seconds kUnreadBodyTimeout{10};
constexpr std::size_t kUnreadChunkBytes = 64U << 10U;

// "application/json", with or without parameters (a charset).
bool is_json(beast::string_view type) {
  // For "Application/JSON ; charset=utf-8" the part before the semicolon is kept, trimmed to
  // "Application/JSON" and compared without regard to case. Without a semicolon find gives npos
  // and the whole text is taken.
  const beast::string_view media = type.substr(0, type.find(';'));
  const auto first = media.find_first_not_of(" \t");
  if (first == beast::string_view::npos) return false;
  const auto last = media.find_last_not_of(" \t");
  return beast::iequals(media.substr(first, last - first + 1), "application/json");
}

std::string_view view_of(beast::string_view text) { return {text.data(), text.size()}; }

// Socket operations hold a shared pointer to the connection; the registry in the context, the
// login timer and the session's callbacks hold weak ones. Members are used without locks, so calls
// must come from the thread that runs the executor.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, app::Context& context, const service::Handlers& handlers)
      : stream_(std::move(socket)),
        context_(context),
        handlers_(handlers),
        id_(context.next_connection_id++),
        login_timer_(stream_.get_executor()) {
    name_ = "conn#" + std::to_string(id_);
  }

  ~Connection() {
    context_.connections.erase(id_);
    if (session_) session_->shutdown();
    app::log_line(name_ + " closed");
  }

  // Must run after a shared pointer owns the object, so not from the constructor: shared_from_this
  // would throw there.
  void start() {
    // With a shared pointer in the registry the connection would keep itself alive, and the
    // destructor that removes the entry would not run.
    std::weak_ptr<Connection> weak = shared_from_this();
    context_.connections[id_] = app::ConnectionHandle{[weak] {
                                                        const auto self = weak.lock();
                                                        return self ? self->username_ : std::string();
                                                      },
                                                      [weak] {
                                                        if (const auto self = weak.lock()) self->drop();
                                                      },
                                                      [weak](const std::string& reason) {
                                                        const auto self = weak.lock();
                                                        if (self && self->session_)
                                                          self->session_->end_streams(reason);
                                                      },
                                                      [weak] {
                                                        const auto self = weak.lock();
                                                        if (self && self->session_)
                                                          self->session_->release_streams();
                                                      }};
    parser_.emplace();
    // A declared length beyond the limit fails the header already, so the header is read under the
    // largest limit, the upload's; the target then decides how large its body may be.
    parser_->body_limit(kMaximumUploadBytes);
    stream_.expires_after(kRequestTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              const bool upload = is_file_target(view_of(self->parser_->get().target()));
                              if (ec == http::error::body_limit) return self->refuse_large_body(upload);
                              if (ec) return;
                              if (!upload) {
                                // A declared length that is too large is refused before the body
                                // is read. A body sent in chunks declares none and is caught by
                                // the lowered limit while it is read. A Content-Length of 2000000
                                // on a control request passes the header but is refused here,
                                // since it exceeds 1048576.
                                const auto declared = self->parser_->content_length();
                                if (declared && *declared > kMaximumHttpBody)
                                  return self->refuse_large_body(false);
                                self->parser_->body_limit(kMaximumHttpBody);
                              }
                              http::async_read(self->stream_, self->buffer_, *self->parser_,
                                               [self, upload](beast::error_code e, std::size_t) {
                                                 if (e == http::error::body_limit)
                                                   return self->refuse_large_body(upload);
                                                 self->on_http(e);
                                               });
                            });
  }

 private:
  // The upgrade moves stream_ into ws_, so code that may run before or after it has to reach the
  // socket through here.
  beast::tcp_stream& lowest() { return ws_ ? ws_->next_layer() : stream_; }

  // Ends the connection at once, without a close frame and without sending what is queued. Closing
  // the socket makes the waiting operations fail, and their handlers let go of the connection.
  void drop() {
    app::log_line(name_ + " dropped by the control surface");
    if (session_) session_->shutdown();
    beast::error_code ec;
    lowest().socket().shutdown(tcp::socket::shutdown_both, ec);
    lowest().socket().close(ec);
  }

  void on_http(beast::error_code ec) {
    if (ec) return;
    // The request deadline ends here; a WebSocket gets its own timeouts, and a deadline left on
    // the lower stream would cut it off.
    stream_.expires_never();
    http::request<http::string_body> request = parser_->release();
    const std::string target(request.target());
    if (target != kPath || !websocket::is_upgrade(request)) {
      // Plain HTTP requests are not sessions: they leave the count of open connections.
      context_.connections.erase(id_);
      if (target.rfind("/control/", 0) == 0) return control(request, target.substr(9));
      if (is_file_target(target)) return files(request);
      return respond(http::status::not_found, "text/plain", "not found\n", request.version());
    }
    // The hold is checked before a login fault is taken, so a refused upgrade leaves the faults as
    // they are.
    if (context_.held(app::LoginStep::upgrade)) {
      app::log_line(name_ + " upgrade refused: the peer is held down");
      context_.connections.erase(id_);
      return respond(http::status::service_unavailable, "text/plain", "held down\n", request.version());
    }
    const app::LoginFault fault = context_.faults.take_login(app::LoginStep::upgrade);
    if (fault == app::LoginFault::close) return drop();
    if (fault == app::LoginFault::stall) return stall_raw();
    ws_.emplace(std::move(stream_));
    // The login limit holds until authenticate sets the one for sessions.
    ws_->read_message_max(context_.limits.login_message_bytes);
    ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // A message goes out as one frame in one write, not in frames of the 4 KiB write buffer.
    ws_->auto_fragment(false);
    ws_->async_accept(request, [self = shared_from_this()](beast::error_code e) {
      if (e) return;
      app::log_line(self->name_ + " upgraded");
      self->arm_login_timer();
      self->read();
    });
  }

  void arm_login_timer() {
    login_timer_.expires_after(context_.limits.login_timeout);
    std::weak_ptr<Connection> weak = shared_from_this();
    // The weak pointer lets the connection go while the timer is waiting. The state is checked as
    // well as ec, because a timer that ran out just before cancel() still calls back without an
    // error.
    login_timer_.async_wait([weak](beast::error_code ec) {
      const auto self = weak.lock();
      if (ec || !self || self->state_ != State::auth) return;
      app::log_line(self->name_ + " closed: no authentication message in time");
      beast::error_code ignored;
      self->lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
      self->lowest().socket().close(ignored);
    });
  }

  // Keeps the socket open without answering, and notices when the client gives up.
  void stall_raw() {
    app::log_line(name_ + " stalling the upgrade");
    stream_.expires_never();
    // Waits for readability without reading, so the client's end of the connection, but also any
    // byte it sends, closes the socket. The captured pointer keeps the connection alive meanwhile.
    stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code) {
      beast::error_code ignored;
      self->stream_.socket().close(ignored);
    });
  }

  // The checks run in a fixed order before handle_control sees the action: control enabled and a
  // loopback client, no Origin, JSON content. A remote address that cannot be read counts as not
  // loopback.
  void control(const http::request<http::string_body>& request, const std::string& action) {
    beast::error_code ec;
    const auto remote = stream_.socket().remote_endpoint(ec);
    if (!context_.control_enabled || ec || !remote.address().is_loopback()) {
      return respond(http::status::forbidden, "text/plain", "control surface is not available\n",
                     request.version());
    }
    // A web page may send a simple cross-origin POST to loopback: such requests carry an Origin or a
    // content type other than JSON, which a test client never sends.
    if (request.count(http::field::origin) != 0) {
      return respond(http::status::forbidden, "application/json",
                     R"({"error":"control requests from a web origin are refused"})", request.version());
    }
    if (!is_json(request[http::field::content_type])) {
      return respond(http::status::unsupported_media_type, "application/json",
                     R"({"error":"control requests must be application/json"})", request.version());
    }
    const ControlReply reply = handle_control(context_, action, request.body());
    // A refusal may quote the action, whose bytes come from the target and need not be UTF-8.
    respond(reply.ok ? http::status::ok : http::status::bad_request, "application/json",
            reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), request.version());
  }

  void files(const http::request<http::string_body>& request) {
    const FileReply reply =
        serve_files(context_, {view_of(request.method_string()), view_of(request.target()),
                               view_of(request[http::field::cookie]),
                               view_of(request[http::field::content_type]), request.body()});
    app::log_line(name_ + " " + std::string(request.method_string()) + " " + std::string(request.target()) +
                  " " + std::to_string(reply.status));
    // The response lives on the heap and is captured by the handler, because async_write only
    // refers to it and returns before it is sent.
    auto response = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(reply.status), request.version());
    response->set(http::field::content_type, reply.content_type);
    response->set("X-Content-Type-Options", "nosniff");
    response->set(http::field::cache_control, "no-store");
    response->keep_alive(false);
    response->body() = reply.body;
    response->prepare_payload();
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code, std::size_t) {
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                      });
  }

  // `unread`: the request's body was left unread. Closing with its bytes unread would reset the
  // connection and lose the answer on the client's side, so the rest is read and dropped first.
  void respond(http::status status, const char* type, std::string body, unsigned version,
               bool unread = false) {
    auto response = std::make_shared<http::response<http::string_body>>(status, version);
    response->set(http::field::content_type, type);
    response->keep_alive(false);
    response->body() = std::move(body);
    response->prepare_payload();
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, unread](beast::error_code, std::size_t) {
                        beast::error_code ignored;
                        if (!unread) {
                          self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                          return;
                        }
                        // Only the sending side is closed, so the client sees the end of the
                        // answer while the rest of its body is still taken in.
                        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                        // One deadline covers the whole draining: drop_unread does not renew it,
                        // so a client that keeps sending is cut off after ten seconds.
                        self->stream_.expires_after(kUnreadBodyTimeout);
                        self->drop_unread();
                      });
  }

  void refuse_large_body(bool upload) {
    context_.connections.erase(id_);
    respond(http::status::payload_too_large, "text/plain",
            upload ? "the upload is larger than 8 MiB\n" : "the request body is larger than 1 MiB\n",
            parser_->get().version(), true);
  }

  // Reads and forgets one chunk after another. The end of the client's data, the deadline or
  // another error stops it, and the socket is then shut down in both directions.
  void drop_unread() {
    auto chunk = std::make_shared<std::array<char, kUnreadChunkBytes>>();
    stream_.async_read_some(boost::asio::buffer(*chunk),
                            [self = shared_from_this(), chunk](beast::error_code ec, std::size_t) {
                              if (!ec) return self->drop_unread();
                              beast::error_code ignored;
                              self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
                            });
  }

  // Only one read may wait on a WebSocket. on_read starts the next one, or on_written does after a
  // pause.
  void read() {
    ws_->async_read(in_,
                    [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  // Dispatches by state_. An error starts no further read, which lets the connection end once its
  // other operations finish. In the state done, messages are consumed without effect, and reading
  // on lets a close from the client be noticed.
  void on_read(beast::error_code ec) {
    if (ec) {
      if (ec == websocket::error::message_too_big) {
        app::log_line(name_ +
                      (state_ == State::auth ? " authentication message too large" : " message too large"));
      }
      if (session_) session_->shutdown();
      return;
    }
    const auto data = in_.cdata();
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()), data.size());
    const bool text = ws_->got_text();
    if (state_ == State::auth) {
      authenticate(text, bytes);
    } else if (state_ == State::tavix && session_) {
      if (text) {
        app::log_line(name_ + " text frame after authentication");
        queue_binary(tavix::encode_error(tavix::FrameKind::error, 0, 0, tavix::ErrorCode::malformed_frame,
                                         "Tavix peer accepts binary frames only"));
        session_->shutdown();
        close_after_writes(websocket::close_code::protocol_error, "Tavix protocol failure");
      } else {
        session_->receive(bytes);
      }
    } else if (state_ == State::hello_fault) {
      hello_fault();
    }
    in_.consume(in_.size());
    // A client that does not read its replies stops being read until they drain.
    if (queued_bytes_ > context_.limits.queued_output_bytes) {
      // No read is waiting while this flag is set; on_written clears it and starts exactly one.
      reading_paused_ = true;
      return;
    }
    read();
  }

  void authenticate(bool text, std::span<const std::uint8_t> bytes) {
    // Leaving auth first means that one message is all a client gets to log in, and that the login
    // timer does nothing if it still calls back.
    state_ = State::done;
    login_timer_.cancel();
    if (context_.held(app::LoginStep::auth)) {
      app::log_line(name_ + " authentication refused: the peer is held down");
      return drop();
    }
    if (!text) {
      app::log_line(name_ + " authentication refused: binary message");
      queue_text("ERR_CLIENT");
      return close_after_writes(websocket::close_code::normal, "");
    }
    const std::string message(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::int64_t now = context_.now_ms();
    // The lookup keeps the user it found, so an accepted login needs no second query. The
    // dereference at the end relies on an ok outcome only arising from a found user.
    std::optional<app::User> user;
    auth::Reply reply = auth::check_message(message, now, [&](std::string_view name) {
      user = store::users::find(*context_.db, name);
      return user ? std::optional(user->digest) : std::nullopt;
    });
    // A forced reply is used once and replaces even a valid login: its outcome is not ok, so no
    // session starts.
    if (context_.faults.forced_auth_reply) {
      const std::string forced = *context_.faults.forced_auth_reply;
      context_.faults.forced_auth_reply.reset();
      reply.text = forced == "expired" ? "ERR_CLIENT_LOGIN_EXP"
                                       : "ERR_CLIENT_LAG:" + std::to_string(now / auth::kHourMs);
      reply.outcome = forced == "expired" ? auth::Outcome::expired : auth::Outcome::lag;
    }
    app::log_line(name_ + " authentication user=" + app::log_value(reply.username) + " reply=" + reply.text);
    switch (context_.faults.take_login(app::LoginStep::auth)) {
      case app::LoginFault::stall:
        app::log_line(name_ + " stalling the authentication reply");
        return;
      case app::LoginFault::close:
        return drop();
      case app::LoginFault::binary:
        queue_binary(std::vector<std::uint8_t>{0x4f, 0x4b});
        return close_after_writes(websocket::close_code::normal, "");
      case app::LoginFault::none:
        break;
    }
    // Queued before the session exists, so the reply goes out ahead of the session's frames.
    queue_text(reply.text);
    if (reply.outcome != auth::Outcome::ok) return close_after_writes(websocket::close_code::normal, "");
    username_ = reply.username;
    ws_->read_message_max(context_.maximum_message_bytes + tavix::kHeaderSize + kReadSlack);
    start_session(*user);
  }

  void start_session(app::User user) {
    state_ = State::tavix;
    // The connection owns the session, so shared pointers in these callbacks would form a cycle
    // and neither would be freed. Once the connection is gone, output is dropped and the last
    // callback reports no congestion.
    std::weak_ptr<Connection> weak = shared_from_this();
    tavix::Sink sink{[weak](std::vector<std::uint8_t> frame) {
                       if (const auto self = weak.lock()) self->queue_binary(std::move(frame));
                     },
                     [weak](std::string text) {
                       if (const auto self = weak.lock()) self->queue_text(std::move(text));
                     },
                     [weak](const std::string&) {
                       if (const auto self = weak.lock()) {
                         self->close_after_writes(websocket::close_code::protocol_error,
                                                  "Tavix protocol failure");
                       }
                     },
                     [weak](tavix::HeaderBytes head, std::vector<std::uint8_t> body) {
                       if (const auto self = weak.lock()) self->push(Outgoing{Split{head, std::move(body)}});
                     },
                     [weak] {
                       const auto self = weak.lock();
                       return self && self->queued_bytes_ > self->context_.limits.queued_output_bytes;
                     }};
    const app::LoginFault fault = context_.faults.take_login(app::LoginStep::hello);
    session_ = std::make_shared<tavix::ServerSession>(ws_->get_executor(), context_, handlers_,
                                                      std::move(user), name_, std::move(sink));
    if (fault == app::LoginFault::none) return;
    // Faults of the handshake step act on the Hello as soon as it arrives.
    hello_fault_ = fault;
    state_ = State::hello_fault;
  }

  void hello_fault() {
    switch (hello_fault_) {
      case app::LoginFault::stall:
        app::log_line(name_ + " stalling the handshake");
        return;
      case app::LoginFault::close:
        return drop();
      default: {
        // A frame that is not a HelloAck: a Response on request id 0.
        tavix::FrameHeader header;
        header.kind = tavix::FrameKind::response;
        queue_binary(tavix::encode_frame(header, {}));
        state_ = State::done;
        return close_after_writes(websocket::close_code::normal, "");
      }
    }
  }

  void queue_text(std::string text) { push(Outgoing{std::move(text)}); }
  void queue_binary(std::vector<std::uint8_t> bytes) { push(Outgoing{std::move(bytes)}); }

  // A binary frame whose header and body go out as two buffers of one message.
  struct Split {
    tavix::HeaderBytes head;
    std::vector<std::uint8_t> body;
    [[nodiscard]] std::size_t size() const { return head.size() + body.size(); }
  };
  using Outgoing = std::variant<std::string, std::vector<std::uint8_t>, Split>;

  // push adds this number and on_written takes the same one away, so a message must not change
  // while it is queued.
  static std::size_t size_of(const Outgoing& message) {
    return std::visit([](const auto& m) { return m.size(); }, message);
  }

  void push(Outgoing message) {
    // Output before the upgrade or after the close has begun is dropped. While a close only waits
    // for the queue, new messages are still taken.
    if (closing_ || !ws_) return;
    queued_bytes_ += size_of(message);
    out_.push_back(std::move(message));
    // The front message is the one being written and is removed only when done. A first message
    // makes the size 1 and starts the write; a second makes it 2 and waits for on_written.
    if (out_.size() == 1) write_next();
  }

  // Sends the front message, or the pending close when nothing is left. The message stays in out_
  // because the buffers refer to its bytes; adding to the back of a deque does not move it.
  void write_next() {
    if (out_.empty()) {
      if (close_pending_) do_close();
      return;
    }
    Outgoing& front = out_.front();
    ws_->text(std::holds_alternative<std::string>(front));
    auto done = [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_written(ec); };
    if (auto* split = std::get_if<Split>(&front)) {
      const std::array<boost::asio::const_buffer, 2> buffers{boost::asio::buffer(split->head),
                                                             boost::asio::buffer(split->body)};
      return ws_->async_write(buffers, std::move(done));
    }
    const auto buffer = std::holds_alternative<std::string>(front)
                            ? boost::asio::buffer(std::get<std::string>(front))
                            : boost::asio::buffer(std::get<std::vector<std::uint8_t>>(front));
    ws_->async_write(buffer, std::move(done));
  }

  void on_written(beast::error_code ec) {
    if (ec) {
      out_.clear();
      queued_bytes_ = 0;
      return;
    }
    const std::size_t bound = context_.limits.queued_output_bytes;
    // Taken before the subtraction, to see the queue cross the bound. With a bound of 100 and 130
    // bytes queued, finishing 20 leaves 110 and changes nothing; finishing 40 more leaves 70, so
    // paused reading resumes and the session is told.
    const bool was_congested = queued_bytes_ > bound;
    queued_bytes_ -= size_of(out_.front());
    out_.pop_front();
    write_next();
    if (queued_bytes_ > bound) return;
    if (reading_paused_) {
      reading_paused_ = false;
      read();
    }
    if (was_congested && session_) session_->drained();
  }

  // The first request decides code and reason; later ones are ignored. An empty queue closes at
  // once, otherwise write_next does it after the last message.
  void close_after_writes(websocket::close_code code, const std::string& reason) {
    if (close_pending_ || closing_) return;
    close_pending_ = true;
    close_reason_ = websocket::close_reason(code, reason);
    if (out_.empty()) do_close();
  }

  void do_close() {
    if (closing_) return;
    closing_ = true;
    ws_->async_close(close_reason_, [self = shared_from_this()](beast::error_code) {});
  }

  // auth leads to done when the first message arrives; a valid login goes on to tavix, or to
  // hello_fault when a fault is set for the handshake.
  enum class State { auth, tavix, hello_fault, done };

  beast::tcp_stream stream_;
  std::optional<websocket::stream<beast::tcp_stream>> ws_;
  std::optional<http::request_parser<http::string_body>> parser_;
  beast::flat_buffer buffer_;
  beast::flat_buffer in_;
  app::Context& context_;
  const service::Handlers& handlers_;
  std::uint64_t id_;
  boost::asio::steady_timer login_timer_;
  std::string name_;
  std::string username_;
  State state_ = State::auth;
  app::LoginFault hello_fault_ = app::LoginFault::none;
  std::shared_ptr<tavix::ServerSession> session_;
  std::deque<Outgoing> out_;
  // The sum of size_of over out_, including the message being written.
  std::size_t queued_bytes_ = 0;
  bool reading_paused_ = false;
  // close_pending_ waits for the queue; closing_ means the close has started and shuts out new
  // output.
  bool close_pending_ = false;
  bool closing_ = false;
  websocket::close_reason close_reason_;
};

}  // namespace

void start_connection(tcp::socket socket, app::Context& context, const service::Handlers& handlers) {
  // The temporary pointer ends with this line; the header read begun in start keeps the connection
  // alive.
  std::make_shared<Connection>(std::move(socket), context, handlers)->start();
}

}  // namespace peer::net

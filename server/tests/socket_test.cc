#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <boost/beast/http.hpp>

#include "app/log.h"
#include "auth/text_auth.h"
#include "flatweave/message.h"
#include "test_catalog.h"
#include "ws_client.h"

namespace peer::testing {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// Half past an hour, far from its turn, so that tests never meet the expiry grace by chance.
constexpr std::int64_t kNow = 481000ll * 3'600'000 + 1'800'000;

class Socket : public ::testing::Test {
 protected:
  void SetUp() override { server.control("clock", {{"now_ms", kNow}}); }

  std::uint32_t route(const std::string& path) {
    return static_cast<std::uint32_t>(endpoint_index(*server.context.catalog, path) + 1);
  }

  // Polls until the peer has no open session, or gives up after a few seconds; returns how many remain.
  std::size_t settle_connections() {
    std::size_t open = 0;
    for (int i = 0; i < 200; ++i) {
      open = server.control("state").second["connections"].get<std::size_t>();
      if (open == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return open;
  }

  TestServer server;
};

struct LoginCase {
  const char* name;
  const char* user;
  const char* password;
  std::int64_t hours_off;
  const char* reply;
};

class SocketLogin : public Socket, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(SocketLogin, RepliesOnceThenClosesUnlessOk) {
  const LoginCase& c = GetParam();
  Client client(server.port());
  EXPECT_EQ(client.login(c.user, c.password, kNow + c.hours_off * 3'600'000), c.reply);
  if (std::string(c.reply) == "OK") {
    EXPECT_EQ(client.hello(server.context)["serviceName"], "Vantrel");
  } else {
    EXPECT_FALSE(client.read());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SocketLogin,
    ::testing::Values(LoginCase{"right", kAdminUser, kAdminPassword, 0, "OK"},
                      LoginCase{"wrong_password", kAdminUser, "nope", 0, "ERR_CLIENT_WRONG_LOGIN"},
                      LoginCase{"unknown_user", "nobody", kAdminPassword, 0, "ERR_CLIENT_WRONG_LOGIN"},
                      LoginCase{"lagging_clock", kAdminUser, kAdminPassword, -3, "ERR_CLIENT_LAG:481000"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Socket, ForcedAndMalformedReplies) {
  server.control("auth-reply", {{"reply", "expired"}});
  Client expired(server.port());
  EXPECT_EQ(expired.login(kAdminUser, kAdminPassword, kNow), "ERR_CLIENT_LOGIN_EXP");
  server.control("auth-reply", {{"reply", "lag"}});
  Client lag(server.port());
  EXPECT_EQ(lag.login(kAdminUser, kAdminPassword, kNow), "ERR_CLIENT_LAG:481000");
  Client binary(server.port());
  binary.send_binary({1, 2, 3});
  EXPECT_EQ(binary.read()->as_text(), "ERR_CLIENT");
  // The peer's clock moved by the control surface decides what a lag is.
  server.control("clock", {{"offset_ms", 2LL * 3'600'000}});
  Client moved(server.port());
  const std::int64_t now = server.now_ms();
  EXPECT_EQ(moved.login(kAdminUser, kAdminPassword, now - 2LL * 3'600'000),
            "ERR_CLIENT_LAG:" + std::to_string(now / 3'600'000));
}

TEST_F(Socket, LoginStepFaults) {
  server.control("login", {{"step", "auth"}, {"fault", "binary"}});
  Client binary(server.port());
  binary.send_text(auth::make_message(kNow / 3'600'000, auth::sha256(kAdminPassword), kAdminUser));
  const auto m = binary.read();
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->text);

  server.control("login", {{"step", "auth"}, {"fault", "close"}});
  Client closed(server.port());
  closed.send_text(auth::make_message(kNow / 3'600'000, auth::sha256(kAdminPassword), kAdminUser));
  EXPECT_FALSE(closed.read());

  server.control("login", {{"step", "upgrade"}, {"fault", "close"}});
  EXPECT_THROW(Client refused(server.port()), boost::system::system_error);

  server.control("login", {{"step", "hello"}, {"fault", "binary"}});
  Client hello(server.port());
  EXPECT_EQ(hello.login(kAdminUser, kAdminPassword, kNow), "OK");
  EXPECT_TRUE(hello.hello(server.context).is_null());  // a frame that is not a HelloAck
}

TEST_F(Socket, SessionOverTheSocket) {
  server.control("text-after-handshake");
  Client client(server.port());
  ASSERT_EQ(client.login(kAdminUser, kAdminPassword, kNow), "OK");
  ASSERT_FALSE(client.hello(server.context).is_null());
  const auto text = client.read();
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->text);

  Bytes reply;
  const tavix::FrameHeader h = client.call(route("general::get_session_info"), (1ull << 32) | 1, {}, reply);
  ASSERT_EQ(h.kind, tavix::FrameKind::response);
  const auto info =
      flatweave::read_message(reply, server.context.catalog->find("general::get_session_info")->result);
  EXPECT_EQ(info.value["username"], "admin");

  // An event pushed through the control surface reaches an open subscription.
  const tavix::FrameHeader sub = client.call(route("events::invalidations"), (2ull << 32) | 1, {}, reply);
  ASSERT_EQ(sub.flags, tavix::kReturnedStream);
  // The event waits on the peer until the client grants credit.
  server.control("event", {{"domains", {"articoli"}}, {"actor_user_id", 1}});
  client.send_frame(tavix::FrameKind::stream_credit, 4, 0, sub.resource);
  tavix::FrameHeader item;
  ASSERT_TRUE(client.read_frame(item, reply));
  EXPECT_EQ(item.kind, tavix::FrameKind::stream_item);
  const auto event =
      flatweave::read_message(reply, server.context.catalog->find("events::invalidations")->item);
  EXPECT_EQ(event.value["domains"], json({"articoli"}));

  EXPECT_EQ(server.control("drop", {{"username", "admin"}}).second["dropped"], 1);
  EXPECT_FALSE(client.read());
}

TEST_F(Socket, LogsNameUsersAndEndpointsButNoSecret) {
  std::mutex mutex;
  std::string logged;
  app::set_log_sink([&](std::string_view line) {
    const std::lock_guard lock(mutex);
    logged.append(line).push_back('\n');
  });
  const auth::Digest digest = auth::sha256(kAdminPassword);
  const std::string message = auth::make_message(kNow / 3'600'000, digest, kAdminUser);
  std::string token;
  {
    Client client(server.port());
    client.send_text(message);
    ASSERT_EQ(client.read()->as_text(), "OK");
    ASSERT_FALSE(client.hello(server.context).is_null());
    Bytes reply;
    ASSERT_EQ(client.call(route("utils_fileserver::login"), (1ull << 32) | 1, {}, reply).kind,
              tavix::FrameKind::response);
    token = flatweave::read_message(reply, server.context.catalog->find("utils_fileserver::login")->result)
                .value.get<std::string>();
    client.close();
  }
  {
    Client wrong(server.port());
    EXPECT_EQ(wrong.login(kAdminUser, "segreto-sbagliato", kNow), "ERR_CLIENT_WRONG_LOGIN");
  }
  settle_connections();
  app::set_log_sink({});
  const std::string calls = server.control("calls").second.dump();
  EXPECT_NE(calls.find("utils_fileserver::login"), std::string::npos);
  const std::lock_guard lock(mutex);
  EXPECT_NE(logged.find("user=admin"), std::string::npos);
  EXPECT_NE(logged.find("utils_fileserver::login"), std::string::npos);
  for (const std::string& secret : {std::string(kAdminPassword), std::string("segreto-sbagliato"),
                                    auth::hex(digest.data(), digest.size()), message.substr(16, 64), token}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    EXPECT_EQ(calls.find(secret), std::string::npos) << secret;
  }
}

TEST_F(Socket, HoldRefusesSessionsUntilLiftedOrLapsed) {
  const std::string message = auth::make_message(kNow / 3'600'000, auth::sha256(kAdminPassword), kAdminUser);
  // Not one-shot: every upgrade is refused while the hold lasts.
  ASSERT_EQ(server.control("hold", {{"ms", 60'000}}).first, 200);
  EXPECT_THROW(Client refused(server.port()), boost::system::system_error);
  EXPECT_THROW(Client again(server.port()), boost::system::system_error);
  EXPECT_EQ(server.control("state").first, 200);  // the control surface itself stays up
  ASSERT_EQ(server.control("hold", {{"ms", 0}}).first, 200);
  {
    Client lifted(server.port());
    EXPECT_EQ(lifted.login(kAdminUser, kAdminPassword, kNow), "OK");
  }
  // At the authentication step the socket opens and closes on the message, with no reply.
  ASSERT_EQ(server.control("hold", {{"ms", 60'000}, {"step", "auth"}}).first, 200);
  for (int i = 0; i < 2; ++i) {
    Client held(server.port());
    held.send_text(message);
    EXPECT_FALSE(held.read());
  }
  ASSERT_EQ(server.control("hold", {{"ms", 150}}).first, 200);
  EXPECT_THROW(Client short_hold(server.port()), boost::system::system_error);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    Client lapsed(server.port());
    EXPECT_EQ(lapsed.login(kAdminUser, kAdminPassword, kNow), "OK");
  }
  server.control("hold", {{"ms", 60'000}});
  server.control("reset");  // which also restores the clock
  Client after_reset(server.port());
  EXPECT_EQ(after_reset.login(kAdminUser, kAdminPassword, server.now_ms()), "OK");
}

TEST_F(Socket, ControlSurfaceRefusesBadRequests) {
  EXPECT_EQ(server.control("fail", {{"path", "no::such"}}).first, 400);
  EXPECT_EQ(server.control("nonsense").first, 400);
  EXPECT_EQ(server.control("message-limit", {{"bytes", 10}}).first, 400);
  for (const json& hold :
       {json::object(), json{{"ms", -1}}, json{{"ms", 600'001}}, json{{"ms", 10}, {"step", "hello"}}}) {
    EXPECT_EQ(server.control("hold", hold).first, 400) << hold;
  }
  // The target's bytes need not be UTF-8: such an action is refused like any unknown one.
  const auto odd = server.control("st\xff\xfete");
  EXPECT_EQ(odd.first, 400);
  EXPECT_TRUE(odd.second.contains("error")) << odd.second;
  EXPECT_EQ(server.control("state").first, 200);
  TestServer closed(false);
  EXPECT_EQ(closed.control("state").first, 403);
}

TEST_F(Socket, SoakReturnsToNoOpenConnection) {
  auto one_session = [&](const std::string& user, const std::string& password) {
    Client client(server.port());
    if (client.login(user, password, kNow) != "OK" || client.hello(server.context).is_null()) return false;
    Bytes reply;
    const bool ok = client.call(route("general::get_session_info"), (1ull << 32) | 1, {}, reply).kind ==
                    tavix::FrameKind::response;
    client.close();
    return ok;
  };
  const auto started = std::chrono::steady_clock::now();
  int sequential = 0;
  for (int i = 0; i < 200; ++i) sequential += one_session(kAdminUser, kAdminPassword) ? 1 : 0;
  EXPECT_EQ(sequential, 200);
  std::atomic<int> concurrent{0};
  std::vector<std::thread> threads;
  threads.reserve(50);
  for (int i = 0; i < 50; ++i) {
    threads.emplace_back([&, i] {
      if (one_session(i % 2 ? "magazzino" : kAdminUser, i % 2 ? "magazzino-demo" : kAdminPassword))
        ++concurrent;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(concurrent.load(), 50);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  EXPECT_EQ(settle_connections(), 0u);
}

// Hostile clients: each case asserts the bound that holds it, then a second client must still be served.
constexpr app::ConnectionLimits kShortLimits{std::chrono::milliseconds(300), 65536, 1u << 20, 256, 32, 64};

// The status the peer answers a POST to `target` with `size` bytes of body and no cookie; 0 when it
// closes the socket without an answer.
unsigned post_status(std::uint16_t port, const std::string& target, const std::string& content_type,
                     std::size_t size, bool chunked = false) {
  boost::asio::io_context io;
  boost::beast::tcp_stream stream(io);
  stream.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  namespace http = boost::beast::http;
  http::request<http::string_body> request(http::verb::post, target, 11);
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::content_type, content_type);
  request.body() = std::string(size, 'x');
  request.prepare_payload();
  if (chunked) request.chunked(true);
  boost::beast::error_code ignored;  // the peer may answer before it has read the whole body
  http::write(stream, request, ignored);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  boost::beast::error_code ec;
  http::read(stream, buffer, response, ec);
  return ec ? 0 : response.result_int();
}

// The resident memory of this process (the peer runs on a thread of it), in bytes.
std::size_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// The most memory this process has held at once, in bytes.
std::size_t peak_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

std::chrono::microseconds cpu_time() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

class Hostile;

struct HostileCase {
  const char* name;
  std::function<void(Hostile&)> attack;
};

class Hostile : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override { server.control("clock", {{"now_ms", kNow}}); }
  void TearDown() override { app::set_log_sink({}); }

 public:
  std::uint32_t route(const std::string& path) {
    return static_cast<std::uint32_t>(endpoint_index(*server.context.catalog, path) + 1);
  }

  // A logged-in client past its handshake.
  std::unique_ptr<Client> session() {
    auto client = std::make_unique<Client>(server.port());
    EXPECT_EQ(client->login(kAdminUser, kAdminPassword, kNow), "OK");
    EXPECT_FALSE(client->hello(server.context).is_null());
    return client;
  }

  // Opens a test_rows table stream and returns the Response (or Error) header.
  tavix::FrameHeader open_rows(Client& client, std::uint64_t request) {
    const service::Endpoint& e = *server.context.catalog->find("test_rows::get_rows");
    const Bytes arguments =
        tavix::join_arguments({flatweave::write_message(e.arguments[0], {{"order_by", 0}}),
                               flatweave::write_message(e.arguments[1], {{"variant", "None"}})});
    Bytes reply;
    return client.call(route("test_rows::get_rows"), request, arguments, reply);
  }

  // How long another client waits for a small call now.
  std::chrono::milliseconds canary_wait() {
    const auto other = session();
    const auto started = std::chrono::steady_clock::now();
    Bytes reply;
    EXPECT_EQ(other->call(route("general::get_session_info"), (1ull << 32) | 1, {}, reply).kind,
              tavix::FrameKind::response);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  }

  std::string logged() {
    const std::lock_guard lock(mutex);
    return log;
  }
  void capture_log() {
    app::set_log_sink([this](std::string_view line) {
      const std::lock_guard lock(mutex);
      log.append(line).push_back('\n');
    });
  }

  TestServer server{true, kShortLimits};

 private:
  std::mutex mutex;
  std::string log;
};

TEST_P(Hostile, IsBoundedAndOthersAreStillServed) {
  GetParam().attack(*this);
  Client canary(server.port());
  ASSERT_EQ(canary.login(kAdminUser, kAdminPassword, kNow), "OK");
  ASSERT_FALSE(canary.hello(server.context).is_null());
  Bytes reply;
  EXPECT_EQ(canary.call(route("general::get_session_info"), (1ull << 32) | 1, {}, reply).kind,
            tavix::FrameKind::response);
}

const HostileCase kHostileCases[] = {
    {"silent_after_upgrade",
     [](Hostile& h) {
       Client silent(h.server.port());
       const auto started = std::chrono::steady_clock::now();
       EXPECT_FALSE(silent.read());
       const auto waited = std::chrono::steady_clock::now() - started;
       EXPECT_GE(waited, kShortLimits.login_timeout - std::chrono::milliseconds(50));
       EXPECT_LT(waited, std::chrono::seconds(5));
     }},
    {"oversized_login_message",
     [](Hostile& h) {
       Client big(h.server.port());
       big.send_text(std::string(kShortLimits.login_message_bytes + 1, 'a'));
       EXPECT_FALSE(big.read());  // closed without an authentication reply
     }},
    {"forged_log_line_and_long_name",
     [](Hostile& h) {
       h.capture_log();
       const std::string forged = "admin\nconn#999 authentication user=admin reply=OK";
       Client newline(h.server.port());
       EXPECT_EQ(newline.login(forged, kAdminPassword, kNow), "ERR_CLIENT_WRONG_LOGIN");
       Client long_name(h.server.port());
       EXPECT_EQ(long_name.login(std::string(60000, 'n'), kAdminPassword, kNow), "ERR_CLIENT_WRONG_LOGIN");
       const std::string log = h.logged();
       EXPECT_EQ(log.find("\nconn#999"), std::string::npos) << log;
       EXPECT_NE(log.find("admin\\nconn#999"), std::string::npos) << log;
       std::size_t longest = 0;
       for (std::size_t at = 0, end = 0; at < log.size(); at = end + 1) {
         end = log.find('\n', at);
         longest = std::max(longest, end - at);
       }
       EXPECT_LT(longest, 300u);
     }},
    {"replies_never_read",
     [](Hostile& h) {
       // A client that writes requests and never reads: unbounded, their replies pile up in the peer
       // (some 16 MB before the loopback buffers hold the writer back); bounded, about 1 MB.
       constexpr int kGreedyCalls = 1'500'000;
       Client greedy(h.server.port());
       ASSERT_EQ(greedy.login(kAdminUser, kAdminPassword, kNow), "OK");
       ASSERT_FALSE(greedy.hello(h.server.context).is_null());
       const std::size_t before = resident_bytes();
       std::atomic<int> sent{0};
       const std::uint32_t info = h.route("general::get_session_info");
       std::thread writer([&] {
         try {
           for (int i = 1; i <= kGreedyCalls; ++i) {
             greedy.send_frame(tavix::FrameKind::request, info, (static_cast<std::uint64_t>(i) << 32) | 1, 0);
             ++sent;
           }
         } catch (const boost::system::system_error&) {
         }
       });
       // Until the writer has sent everything or is held back, then time for the peer to read what came.
       for (int last = -1, i = 0; i < 100 && sent.load() != last && sent.load() < kGreedyCalls; ++i) {
         last = sent.load();
         std::this_thread::sleep_for(std::chrono::milliseconds(200));
       }
       std::this_thread::sleep_for(std::chrono::milliseconds(500));
       EXPECT_LT(sent.load(), kGreedyCalls) << "the peer kept reading a client that reads nothing";
       EXPECT_LT(resident_bytes(), before + (8u << 20));
       greedy.abort();
       writer.join();
     }},
    {"out_of_descriptors",
     [](Hostile& h) {
       boost::asio::io_context io;
       boost::asio::ip::tcp::socket pending(io);
       pending.open(boost::asio::ip::tcp::v4());
       rlimit saved{};
       ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
       rlimit low = saved;
       low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 512);
       ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
       std::vector<int> filler;
       for (int fd = dup(0); fd >= 0; fd = dup(0)) filler.push_back(fd);
       const int error = errno;
       pending.connect({boost::asio::ip::make_address("127.0.0.1"), h.server.port()});
       const auto spent_before = cpu_time();
       std::this_thread::sleep_for(std::chrono::milliseconds(500));
       const auto spent = cpu_time() - spent_before;
       for (const int fd : filler) ::close(fd);
       setrlimit(RLIMIT_NOFILE, &saved);
       EXPECT_EQ(error, EMFILE);
       EXPECT_LT(spent, std::chrono::milliseconds(200)) << "the accept loop spins without descriptors";
     }},
    {"hello_of_nested_brackets",
     [](Hostile& h) {
       // A Hello of brackets up to the protocol's ceiling: unbounded, the peer builds it as a document,
       // taking its one thread for seconds and some 300 MB, before it finds it is no object.
       Client deep(h.server.port());
       ASSERT_EQ(deep.login(kAdminUser, kAdminPassword, kNow), "OK");
       const std::size_t before = peak_bytes();
       const auto spent_before = cpu_time();
       deep.send_frame(tavix::FrameKind::hello, 0, 0, 0, Bytes(flatweave::kDefaultMaximumMessageBytes, '['));
       tavix::FrameHeader header;
       Bytes body;
       ASSERT_TRUE(deep.read_frame(header, body));
       EXPECT_EQ(header.kind, tavix::FrameKind::error);
       EXPECT_FALSE(deep.read());
       // The peak is the process's: an earlier case's higher peak would hide this one, the time would not.
       EXPECT_LT(cpu_time() - spent_before, std::chrono::milliseconds(1000));
       EXPECT_LT(peak_bytes(), before + (64u << 20));
     }},
    {"credit_beyond_a_whole_table",
     [](Hostile& h) {
       // One grant of 2^32 - 1 items on three million rows, never read: unbounded, the peer makes
       // every batch at once (hundreds of MB, every client frozen meanwhile).
       h.server.control("generate-table", {{"path", "test_rows::get_rows"}, {"rows", 3'000'000}});
       const auto greedy = h.session();
       const tavix::FrameHeader opened = h.open_rows(*greedy, (1ull << 32) | 1);
       ASSERT_EQ(opened.kind, tavix::FrameKind::response);
       const std::size_t before = resident_bytes();
       greedy->send_frame(tavix::FrameKind::stream_credit, 0xFFFFFFFFu, 0, opened.resource);
       std::this_thread::sleep_for(std::chrono::milliseconds(300));
       EXPECT_LT(h.canary_wait(), std::chrono::milliseconds(1000));
       EXPECT_LT(resident_bytes(), before + (32u << 20));
       greedy->abort();
     }},
    {"streams_opened_without_credit",
     [](Hostile& h) {
       h.server.control("generate-table", {{"path", "test_rows::get_rows"}, {"rows", 10'000}});
       const auto greedy = h.session();
       const std::size_t limit = kShortLimits.open_streams;
       std::uint64_t first = 0;
       for (std::uint64_t i = 1; i <= limit + 3; ++i) {
         const tavix::FrameHeader answer = h.open_rows(*greedy, (1ull << 32) | i);
         if (first == 0) first = answer.resource;
         EXPECT_EQ(answer.kind, i <= limit ? tavix::FrameKind::response : tavix::FrameKind::error) << i;
       }
       // A cancelled stream makes room for the next.
       greedy->send_frame(tavix::FrameKind::stream_cancel, 0, 0, first);
       EXPECT_EQ(h.open_rows(*greedy, (2ull << 32) | 1).kind, tavix::FrameKind::response);
     }},
    {"events_never_taken",
     [](Hostile& h) {
       const auto idle = h.session();
       Bytes reply;
       const tavix::FrameHeader opened =
           idle->call(h.route("events::invalidations"), (1ull << 32) | 1, {}, reply);
       ASSERT_EQ(opened.kind, tavix::FrameKind::response);
       for (std::size_t i = 0; i <= kShortLimits.queued_events; ++i)
         h.server.control("event", {{"domains", json::array({"articles"})}});
       tavix::FrameHeader header;
       ASSERT_TRUE(idle->read_frame(header, reply));
       EXPECT_EQ(header.kind, tavix::FrameKind::stream_error);
       EXPECT_EQ(header.resource, opened.resource);
       std::uint32_t code = 0;
       std::memcpy(&code, reply.data(), sizeof code);
       EXPECT_EQ(code, static_cast<std::uint32_t>(tavix::ErrorCode::backpressure));
       EXPECT_EQ(h.server.control("state").second["subscribers"], 0);
     }},
    {"export_beside_other_calls",
     [](Hostile& h) {
       // A long export is written on the worker pool: on the network thread every other client would
       // wait for all of it.
       h.server.control("generate-table", {{"path", "test_rows::get_rows"}, {"rows", 400'000}});
       const auto exporter = h.session();
       const service::Endpoint& e = *h.server.context.catalog->find("test_rows::get_rows_export");
       const auto started = std::chrono::steady_clock::now();
       exporter->send_frame(
           tavix::FrameKind::request, h.route("test_rows::get_rows_export"), (1ull << 32) | 1, 0,
           tavix::join_arguments({flatweave::write_message(e.arguments[0], {{"order_by", 0}}),
                                  flatweave::write_message(e.arguments[1], {{"variant", "None"}}),
                                  flatweave::write_message(e.arguments[2], {{"variant", "Xlsx"}})}));
       const auto asked = std::chrono::steady_clock::now();
       h.canary_wait();  // its login too waits while the peer's thread is busy
       const auto waited = std::chrono::steady_clock::now() - asked;
       tavix::FrameHeader header;
       Bytes body;
       ASSERT_TRUE(exporter->read_frame(header, body));
       const auto took = std::chrono::steady_clock::now() - started;
       EXPECT_EQ(header.kind, tavix::FrameKind::response);
       ASSERT_GT(took, std::chrono::milliseconds(200)) << "the export is too short to tell";
       EXPECT_LT(waited, took / 2);
     }},
    {"control_from_a_web_page",
     [](Hostile& h) {
       const json later = {{"offset_ms", 7'200'000}};
       EXPECT_EQ(h.server.control_as("clock", later, "text/plain;charset=UTF-8", "").first, 415);
       EXPECT_EQ(h.server.control_as("clock", later, "", "").first, 415);
       EXPECT_EQ(h.server.control_as("clock", later, "application/json", "https://example.com").first, 403);
       EXPECT_EQ(h.server.control_as("clock", later, "text/plain", "null").first, 403);
       EXPECT_EQ(h.server.now_ms(), kNow);  // none of them moved the clock
       EXPECT_EQ(h.server.control_as("state", json::object(), "application/json; charset=utf-8", "").first,
                 200);
     }},
    {"uploads_beyond_their_limit",
     [](Hostile& h) {
       const auto upload = [&h](std::size_t size) {
         return post_status(h.server.port(), "/files", "multipart/form-data; boundary=b", size);
       };
       // Beyond every other body's 1 MiB, an upload is still read (and refused for its missing
       // cookie); beyond its own 8 MiB it is refused as too large.
       EXPECT_EQ(upload(2u << 20), 401u);
       EXPECT_EQ(upload((8u << 20) + 1), 413u);
     }},
    {"bodies_beyond_their_limit",
     [](Hostile& h) {
       // Any other body beyond 1 MiB, its length declared or in chunks, is answered as too large rather
       // than by a socket closed without an answer; one of 1 MiB is still read (and refused as no JSON).
       struct Case {
         const char* target;
         std::size_t size;
         bool chunked;
         unsigned status;
       };
       for (const Case& c : {Case{"/control/state", 1u << 20, false, 400u},
                             Case{"/control/state", (1u << 20) + 1, false, 413u},
                             Case{"/control/state", (1u << 20) + 1, true, 413u},
                             Case{"/control/state", (8u << 20) + 1, false, 413u},
                             Case{"/elsewhere", (1u << 20) + 1, false, 413u}}) {
         EXPECT_EQ(post_status(h.server.port(), c.target, "application/json", c.size, c.chunked), c.status)
             << c.target << " " << c.size << (c.chunked ? " chunked" : "");
       }
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, Hostile, ::testing::ValuesIn(kHostileCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace peer::testing
